#include "edf/edf_signals.h"

#include <algorithm>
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

// The channel's value of digital code `code`.
double value_of_code(const SampledChannel& channel, int code) {
    const double raw = channel.signed_samples ? code : code + 32768;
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
    // The nearest text of each number of decimals, moved one unit of its last decimal when it lies
    // on the wrong side: no quotient of the value by a power of ten, which falls a hair below a
    // whole number on some C libraries (57 as "56.99999").
    for (int decimals = 7; decimals >= 0; --decimals) {
        std::string text = fixed_text(value, decimals);
        const double nearest = std::strtod(text.c_str(), nullptr);
        if (round_up ? nearest < value : nearest > value) {
            const double unit = std::pow(10.0, -decimals);
            text = fixed_text(round_up ? nearest + unit : nearest - unit, decimals);
        }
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
    return edf_signal_range(channel, edf_digital_minimum, edf_digital_maximum).physical;
}

EdfSignalRange edf_signal_range(const SampledChannel& channel, int lowest, int highest) {
    EdfSignalRange range;
    if (highest - lowest < edf_minimum_code_span) {
        lowest = std::max(edf_digital_minimum, (lowest + highest - edf_minimum_code_span) / 2);
        highest = lowest + edf_minimum_code_span;
        if (highest > edf_digital_maximum) {
            highest = edf_digital_maximum;
            lowest = highest - edf_minimum_code_span;
        }
    }
    range.digital_minimum = lowest;
    range.digital_maximum = highest;
    range.physical = {edf_number_field(value_of_code(channel, lowest), false),
                      edf_number_field(value_of_code(channel, highest), true)};
    return range;
}

double edf_scale_error_in_steps(const SampledChannel& channel) {
    long double worst = 0;
    for (int code = edf_digital_minimum; code <= edf_digital_maximum; ++code) {
        const long double raw = channel.signed_samples ? code : code + 32768;
        const long double exact =
            raw * static_cast<long double>(channel.value_scale) + static_cast<long double>(channel.value_offset);
        const double value = value_of_code(channel, code);
        for (const bool up : {false, true}) {
            const long double field = std::strtold(edf_number_field(value, up).c_str(), nullptr);
            worst = std::max(worst, std::fabs(field - exact));
        }
    }
    return static_cast<double>(worst / static_cast<long double>(channel.value_scale));
}

}  // namespace tabulon
