#include "info/info_line_scanner.h"

#include "read/c_locale.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace tabulon {
namespace {

// Value of c as a digit, or 36 (no digit in any base used here) when it is none.
unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<unsigned>(c - 'a') + 10U;
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<unsigned>(c - 'A') + 10U;
    }
    return 36U;
}

// Base of an integer conversion: 0 takes the base from the number's prefix ("%i"),
// 10 reads decimal only ("%lld").
constexpr unsigned any_base = 0U;
constexpr unsigned decimal = 10U;

// Walks a pattern over one input line piece by piece, as the GNU C library's formatted
// input does: a blank of the pattern only marks that white space may follow, and that
// white space is skipped when the next literal character is matched; a number
// conversion skips white space itself. The first mismatch or failed conversion stops
// the scan; the input ending before a literal or a conversion stops it too, and then
// counts as "end of input" when nothing had converted yet.
class LineScanner {
public:
    explicit LineScanner(std::string_view line) : input_(line.substr(0, line.find('\0'))) {}

    // Matches a pattern fragment without conversions; a blank in it matches any run of
    // white space, including none.
    LineScanner& pattern(std::string_view fragment) {
        for (const char expected : fragment) {
            if (stopped_) {
                break;
            }
            if (is_c_space(static_cast<unsigned char>(expected))) {
                skip_space_ = true;
            } else {
                match_literal(expected);
            }
        }
        return *this;
    }

    // An integer conversion into value (left untouched when it fails).
    LineScanner& integer(unsigned base, std::int64_t& value) {
        if (stopped_) {
            return *this;
        }
        skip_white_space();
        skip_space_ = false;
        if (at_end()) {
            stop_at_end_of_input();
            return *this;
        }
        if (read_integer(base, value)) {
            ++converted_;
        } else {
            stopped_ = true;
        }
        return *this;
    }

    // The number of conversions, or -1 when the input ended before the first one.
    [[nodiscard]] int result() const { return ended_early_ ? -1 : converted_; }

private:
    [[nodiscard]] bool at_end() const { return pos_ >= input_.size(); }

    void skip_white_space() {
        while (!at_end() && is_c_space(static_cast<unsigned char>(input_[pos_]))) {
            ++pos_;
        }
    }

    void stop_at_end_of_input() {
        stopped_ = true;
        ended_early_ = converted_ == 0;
    }

    void match_literal(char expected) {
        if (skip_space_) {
            skip_white_space();
            skip_space_ = false;
        }
        if (at_end()) {
            stop_at_end_of_input();
        } else if (input_[pos_] != expected) {
            stopped_ = true;
        } else {
            ++pos_;
        }
    }

    // Reads an optionally signed integer at the current position. With any_base, a leading
    // "0x" or "0X" selects hexadecimal even when no hexadecimal digit follows it (the
    // number is then the 0 and the "x" is consumed), and a leading 0 selects octal.
    // Overflow saturates, as strtoll does. Returns false when no digit was read.
    bool read_integer(unsigned base, std::int64_t& value) {
        bool negative = false;
        if (input_[pos_] == '+' || input_[pos_] == '-') {
            negative = input_[pos_] == '-';
            ++pos_;
        }
        bool any_digit = false;
        if (!at_end() && input_[pos_] == '0') {
            any_digit = true;
            ++pos_;
            if (base == any_base && !at_end() && (input_[pos_] == 'x' || input_[pos_] == 'X')) {
                base = 16U;
                ++pos_;
            } else if (base == any_base) {
                base = 8U;
            }
        }
        if (base == any_base) {
            base = 10U;
        }

        constexpr std::uint64_t max_positive = std::numeric_limits<std::int64_t>::max();
        const std::uint64_t limit = negative ? max_positive + 1U : max_positive;
        std::uint64_t magnitude = 0U;
        bool overflow = false;
        while (!at_end()) {
            const unsigned digit = digit_value(input_[pos_]);
            if (digit >= base) {
                break;
            }
            any_digit = true;
            if (!overflow && magnitude > (limit - digit) / base) {
                overflow = true;
            } else if (!overflow) {
                magnitude = magnitude * base + digit;
            }
            ++pos_;
        }
        if (!any_digit) {
            return false;
        }
        if (overflow) {
            value = negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        } else if (negative) {
            // Negating in unsigned arithmetic also covers the magnitude 2^63.
            value = static_cast<std::int64_t>(0U - magnitude);
        } else {
            value = static_cast<std::int64_t>(magnitude);
        }
        return true;
    }

    std::string_view input_;
    std::size_t pos_ = 0;
    int converted_ = 0;
    bool skip_space_ = false;
    bool stopped_ = false;
    bool ended_early_ = false;
};

}  // namespace

VersionLineScan scan_version_line(std::string_view line) {
    VersionLineScan scan{0, 0, 0, 0};
    LineScanner scanner(line);
    scanner.pattern("    \"decoder_version\": \"")
        .integer(any_base, scan.major)
        .pattern(".")
        .integer(any_base, scan.minor)
        .pattern(".")
        .integer(any_base, scan.patch);
    scan.converted = scanner.result();
    return scan;
}

std::optional<std::int64_t> scan_start_line(std::string_view line, std::string_view key) {
    std::int64_t value = 0;
    LineScanner scanner(line);
    scanner.pattern("    \"").pattern(key).pattern("\": ").integer(decimal, value);
    if (scanner.result() != 1) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tabulon
