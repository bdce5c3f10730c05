#include "edf/edf_signals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tabulon {

namespace {

constexpr std::size_t field_width = 8;

// The channel's value of the lowest and highest digital code, with the noise of the double
// product removed: the catalog's scales and offsets are short decimals.
double clean(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.12g", value);
    return std::strtod(text, nullptr);
}

double lowest_value(const SampledChannel& channel) {
    const double raw = channel.signed_samples ? -32768.0 : 0.0;
    return clean(raw * channel.value_scale + channel.value_offset);
}

double highest_value(const SampledChannel& channel) {
    const double raw = channel.signed_samples ? 32767.0 : 65535.0;
    return clean(raw * channel.value_scale + channel.value_offset);
}

// "%.{decimals}f" of `value` without trailing zeros after the point (nor a bare point).
std::string fixed_text(double value, int decimals) {
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string result(text);
    if (result.find('.') != std::string::npos) {
        while (result.back() == '0') result.pop_back();
        if (result.back() == '.') result.pop_back();
    }
    if (result == "-0") result = "0";
    return result;
}

}  // namespace

std::string edf_number_field(double value, bool round_up) {
    for (int decimals = 7; decimals >= 0; --decimals) {
        const double unit = std::pow(10.0, -decimals);
        double rounded = round_up ? std::ceil(value / unit - 1e-9) * unit : std::floor(value / unit + 1e-9) * unit;
        std::string text = fixed_text(rounded, decimals);
        if (text.size() <= field_width) return text;
    }
    return round_up ? "99999999" : "-9999999";
}

std::string_view edf_dimension(const SampledChannel& channel) {
    struct Dimension {
        std::string_view unit;  // as the catalog gives it
        std::string_view edf;
    };
    static constexpr Dimension dimensions[] = {
        {"na", ""}, {"G", "g"}, {"Celcius", "degC"}, {"Percent", "%"}, {"spm", "/min"},
    };
    for (const Dimension& dimension : dimensions)
        if (channel.unit == dimension.unit) return dimension.edf;
    return channel.unit;
}

EdfPhysicalRange edf_physical_range(const SampledChannel& channel) {
    return {edf_number_field(lowest_value(channel), false), edf_number_field(highest_value(channel), true)};
}

double edf_scale_error_in_steps(const SampledChannel& channel) {
    const EdfPhysicalRange range = edf_physical_range(channel);
    const long double minimum = std::strtold(range.minimum.c_str(), nullptr);
    const long double maximum = std::strtold(range.maximum.c_str(), nullptr);
    const long double gain = (maximum - minimum) / (edf_digital_maximum - edf_digital_minimum);
    long double worst = 0;
    for (int code = edf_digital_minimum; code <= edf_digital_maximum; ++code) {
        const long double read = minimum + gain * (code - edf_digital_minimum);
        const long double raw = channel.signed_samples ? code : code + 32768;
        const long double exact =
            raw * static_cast<long double>(channel.value_scale) + static_cast<long double>(channel.value_offset);
        worst = std::max(worst, std::fabs(read - exact));
    }
    return static_cast<double>(worst / static_cast<long double>(channel.value_scale));
}

}  // namespace tabulon
