/*
 * Turns raw texts, numbers and times into characters that can stand in HTML or JSON as they are.
 * Both escapers pass their input through valid_utf8 first, so they can work byte by byte and copy
 * bytes from 0x80 up unchanged. Times rest on fixed_number with 8 decimals, and json_time turns
 * the empty result of iso_time into null. Nothing is kept between calls.
 */
#include "report/report_text.h"

#include <array>
#include <charconv>
#include <cmath>

#include "catalog/ticks.h"
#include "csv/number_format.h"
#include "platform/utf8.h"

namespace tabulon::report {

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        // A length of 0 skips a single byte, so reading resumes right behind it: "a\xFFb" gives a,
        // U+FFFD, b.
        const std::size_t length = utf8_sequence_length(text);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

std::string html_text(std::string_view text) {
    std::string out;
    for (const char c : valid_utf8(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string json_string(std::string_view text) {
    static constexpr std::string_view hex = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : valid_utf8(text)) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15U];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json_number(double value) {
    if (!std::isfinite(value)) return "null";
    std::array<char, 64> text{};
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // the error code needs no check.
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

std::string fixed_number(double value, int decimals) {
    if (!std::isfinite(value)) return "null";
    std::array<char, max_number_length> text{};
    return std::string(text.data(), append_fixed(text.data(), value, decimals));
}

std::string time_number(double seconds) { return fixed_number(seconds, 8); }

std::string iso_time(double seconds) {
    // Years 0000 to 9999 of the proleptic Gregorian calendar.
    if (!std::isfinite(seconds) || seconds < -62167219200.0 || seconds >= 253402300800.0) return {};
    // Rounding down, not toward zero, keeps the fraction from going negative before 1970: -0.25 is
    // second -1 plus 0.75, written 1969-12-31T23:59:59.75Z.
    double whole = std::floor(seconds);
    // The fraction to 8 decimals, as a time cell rounds it; one that rounds up to a whole second
    // is the next second.
    std::string fraction = fixed_number(seconds - whole, 8);  // "0.xxxxxxxx" or "1.00000000"
    if (fraction.starts_with("1")) {
        whole += 1;
        fraction.clear();
    }
    while (!fraction.empty() && (fraction.back() == '0' || fraction.back() == '.')) fraction.pop_back();
    if (whole >= 253402300800.0) return {};
    const UtcTime utc = utc_time(static_cast<std::int64_t>(whole) * ticks_per_second);
    std::array<char, 48> text{};
    char* out = text.data();
    const auto two = [&out](int value) {
        *out++ = static_cast<char>('0' + value / 10);
        *out++ = static_cast<char>('0' + value % 10);
    };
    two(static_cast<int>(utc.year / 100));
    two(static_cast<int>(utc.year % 100));
    *out++ = '-';
    two(utc.month);
    *out++ = '-';
    two(utc.day);
    *out++ = 'T';
    two(utc.hour);
    *out++ = ':';
    two(utc.minute);
    *out++ = ':';
    two(utc.second);
    std::string iso(text.data(), out);
    // Trimming has turned "0.50000000" into "0.5", which adds ".5", and "0.00000000" into an empty
    // text, which adds nothing.
    if (fraction.size() > 1) iso += fraction.substr(1);  // ".xxx"
    return iso + "Z";
}

std::string json_time(double seconds) {
    const std::string iso = iso_time(seconds);
    return iso.empty() ? "null" : "\"" + iso + "\"";
}

std::string duration_text(double seconds) {
    if (!std::isfinite(seconds)) return "unknown";
    std::string sign;
    if (seconds < 0) {
        sign = "-";
        seconds = -seconds;
    }
    // The bound keeps llround within its range. Rounding comes before the split into fields, so
    // 59.6 becomes 60 and prints 00:01:00, not a seconds field of 60.
    const auto total = static_cast<std::uint64_t>(std::llround(std::min(seconds, 9.0e15)));
    const std::uint64_t days = total / 86400;
    std::array<char, 16> clock{};
    const auto two = [](char* at, std::uint64_t value) {
        at[0] = static_cast<char>('0' + value / 10);
        at[1] = static_cast<char>('0' + value % 10);
    };
    two(clock.data(), total / 3600 % 24);
    clock[2] = ':';
    two(clock.data() + 3, total / 60 % 60);
    clock[5] = ':';
    two(clock.data() + 6, total % 60);
    const std::string time(clock.data(), 8);
    return sign + (days > 0 ? std::to_string(days) + " d " : std::string()) + time;
}

}  // namespace tabulon::report
