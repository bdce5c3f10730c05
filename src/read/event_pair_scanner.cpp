#include "read/event_pair_scanner.h"

#include "read/c_locale.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace tabulon {

int StringCharSource::get() {
    if (position_ >= text_.size()) {
        return -1;
    }
    return static_cast<unsigned char>(text_[position_++]);
}

void StringCharSource::unget(int c) {
    if (c >= 0 && position_ > 0) {
        --position_;
    }
}

namespace {

constexpr int end_of_source = -1;

// Character classes of the "C" locale; bytes of 0x80 and above belong to none.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int to_lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Negation flips the sign bit only, also of a NaN.
double with_sign(double magnitude, bool negative) { return negative ? -magnitude : magnitude; }

// Collects the characters of one number as the scanner accepts them and turns
// them into the correctly rounded double. Only the leading significant digits
// are kept, plus a sticky digit standing for any nonzero digit dropped after
// them: every double and every midpoint between two doubles has at most 767
// significant decimal (15 hexadecimal) digits, so the rounding is the same as
// for the whole digit string, however long it is.
class NumberBuilder {
public:
    explicit NumberBuilder(bool negative) : negative_(negative) {}

    void set_hexadecimal() { hexadecimal_ = true; }

    void add_mantissa_digit(int c, bool after_point) {
        const bool zero = c == '0';
        if (digit_count_ == 0 && zero) {
            if (after_point) {
                --digit_shift_;  // a leading zero of the fraction only moves the point
            }
            return;
        }
        if (digit_count_ < digit_limit()) {
            text_[digit_count_++] = static_cast<char>(c);
            if (after_point) {
                --digit_shift_;
            }
            return;
        }
        sticky_ = sticky_ || !zero;
        if (!after_point) {
            ++digit_shift_;
        }
    }

    void set_exponent_negative() { exponent_negative_ = true; }

    void add_exponent_digit(int c) { exponent_ = std::min(exponent_ * 10 + (c - '0'), exponent_cap); }

    // The number's value; called once, after its last character.
    [[nodiscard]] double value() { return with_sign(magnitude(), negative_); }

private:
    static constexpr std::size_t max_decimal_digits = 800;
    static constexpr std::size_t max_hex_digits = 32;
    // Beyond these bounds every result is zero or infinity, whatever the digits.
    static constexpr std::int64_t exponent_cap = 1'000'000'000'000'000;
    static constexpr std::int64_t scale_clamp = 99'999;

    [[nodiscard]] std::size_t digit_limit() const { return hexadecimal_ ? max_hex_digits : max_decimal_digits; }

    [[nodiscard]] double magnitude() {
        if (digit_count_ == 0) {
            return 0.0;
        }
        std::int64_t shift = digit_shift_;
        if (sticky_) {
            text_[digit_count_++] = '1';
            --shift;
        }
        // An exponent marker and sign without digits leave the exponent at 0.
        const std::int64_t exponent = exponent_negative_ ? -exponent_ : exponent_;
        // The scale is the power of ten (or of two) by which the digits, read
        // as a whole number, are multiplied.
        const std::int64_t scale = std::clamp(exponent + (hexadecimal_ ? 4 * shift : shift), -scale_clamp, scale_clamp);

        char* const begin = text_.data();
        char* end = begin + digit_count_;
        *end++ = hexadecimal_ ? 'p' : 'e';
        end = std::to_chars(end, text_.data() + text_.size(), scale).ptr;

        double result = 0.0;
        const auto format = hexadecimal_ ? std::chars_format::hex : std::chars_format::scientific;
        const auto [ptr, error] = std::from_chars(begin, end, result, format);
        static_cast<void>(ptr);
        if (error == std::errc::result_out_of_range) {
            // The kept digits start with a nonzero one, so the scale tells
            // the size: a number of at least one (an eighth, in hexadecimal)
            // has overflowed, a smaller one has underflowed.
            const auto digits = static_cast<std::int64_t>(digit_count_);
            const bool at_least_one = scale + (hexadecimal_ ? 4 * digits : digits) > 0;
            result = at_least_one ? std::numeric_limits<double>::infinity() : 0.0;
        }
        return result;
    }

    std::array<char, max_decimal_digits + 16> text_;  // only the part in use is ever read
    std::size_t digit_count_ = 0;
    // Power of the base that the point lies away from the end of the kept digits.
    std::int64_t digit_shift_ = 0;
    bool sticky_ = false;
    bool negative_ = false;
    bool hexadecimal_ = false;
    bool exponent_negative_ = false;
    std::int64_t exponent_ = 0;
};

enum class NumberScan { converted, mismatch, end_of_input };

// Reads the letters of `rest` case-insensitively. A letter that does not
// match is consumed all the same and the word is refused.
bool read_word_rest(CharSource& source, std::string_view rest) {
    for (const char expected : rest) {
        if (to_lower(source.get()) != expected) {
            return false;
        }
    }
    return true;
}

// "nan" after its first letter; the characters after it stay unread, so a
// "(chars)" suffix is not part of the number.
NumberScan scan_nan(CharSource& source, bool negative, double& result) {
    if (!read_word_rest(source, "an")) {
        return NumberScan::mismatch;
    }
    result = with_sign(std::bit_cast<double>(std::uint64_t{0x7ff8'0000'0000'0000}), negative);
    return NumberScan::converted;
}

// "inf" or "infinity" after the first letter. After "inf" one character is
// looked at: an "i" commits to the whole "infinity".
NumberScan scan_infinity(CharSource& source, bool negative, double& result) {
    if (!read_word_rest(source, "nf")) {
        return NumberScan::mismatch;
    }
    const int c = source.get();
    if (to_lower(c) == 'i') {
        if (!read_word_rest(source, "nity")) {
            return NumberScan::mismatch;
        }
    } else {
        source.unget(c);
    }
    result = with_sign(std::numeric_limits<double>::infinity(), negative);
    return NumberScan::converted;
}

// Decimal or hexadecimal digits with an optional point and exponent. The
// first character that cannot continue the number is pushed back.
NumberScan scan_digits(CharSource& source, int c, bool negative, double& result) {
    NumberBuilder number(negative);
    bool hexadecimal = false;
    bool got_digit = false;
    bool got_point = false;
    bool got_exponent = false;
    bool after_exponent_marker = false;
    bool accepted_after_prefix = false;

    if (c == '0') {
        c = source.get();
        if (to_lower(c) == 'x') {
            hexadecimal = true;
            number.set_hexadecimal();
            c = source.get();
        } else {
            got_digit = true;
        }
    }
    const int exponent_marker = hexadecimal ? int{'p'} : int{'e'};

    while (c != end_of_source) {
        const bool marker_before = after_exponent_marker;
        after_exponent_marker = false;
        if (is_digit(c) || (hexadecimal && !got_exponent && is_hex_digit(c))) {
            if (got_exponent) {
                number.add_exponent_digit(c);
            } else {
                number.add_mantissa_digit(c, got_point);
            }
            got_digit = true;
        } else if (marker_before && (c == '-' || c == '+')) {
            if (c == '-') {
                number.set_exponent_negative();
            }
        } else if (got_digit && !got_exponent && to_lower(c) == exponent_marker) {
            got_exponent = true;
            got_point = true;
            after_exponent_marker = true;
        } else if (!got_point && c == '.') {
            got_point = true;
        } else {
            source.unget(c);
            break;
        }
        accepted_after_prefix = true;
        c = source.get();
    }

    // A lone point, or "0x" with nothing after it, is no number. After
    // "0x." the number is the zero in front of the "x".
    if (hexadecimal ? !accepted_after_prefix : !got_digit) {
        return NumberScan::mismatch;
    }
    result = number.value();
    return NumberScan::converted;
}

// One "%le" conversion.
NumberScan scan_number(CharSource& source, double& result) {
    int c = source.get();
    while (is_c_space(c)) {
        c = source.get();
    }
    if (c == end_of_source) {
        return NumberScan::end_of_input;
    }

    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = source.get();
        if (c == end_of_source) {
            return NumberScan::mismatch;
        }
    }
    switch (to_lower(c)) {
        case 'n':
            return scan_nan(source, negative, result);
        case 'i':
            return scan_infinity(source, negative, result);
        default:
            return scan_digits(source, c, negative, result);
    }
}

}  // namespace

EventPairScan scan_event_pair(CharSource& source) {
    EventPairScan scan;
    switch (scan_number(source, scan.time)) {
        case NumberScan::end_of_input:
            scan.converted = -1;
            return scan;
        case NumberScan::mismatch:
            scan.converted = 0;
            return scan;
        case NumberScan::converted:
            break;
    }
    scan.converted = 1;

    const int c = source.get();
    if (c != ',') {
        source.unget(c);
        return scan;
    }
    if (scan_number(source, scan.value) == NumberScan::converted) {
        scan.converted = 2;
    }
    return scan;
}

}  // namespace tabulon
