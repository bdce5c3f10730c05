/*
 * Checks that scan_event_pair reads "number,number" text as fscanf does with "%le,%le", down to
 * the last bit of each value and the place where reading stops. scan_all runs the scanner over a
 * text and records one Step per scan; on glibc, scan_all_with_fscanf does the same through a real
 * stream, and the tests demand equal lists. Both loops end on the first scan that converts nothing
 * and keep that scan as the last step. The table of hand-written inputs needs no reference, while
 * the random tests do and are compiled only with glibc.
 */
#include "read/event_pair_scanner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#ifdef __GLIBC__
#include <cmath>
#include <random>
#endif

namespace tabulon {
namespace {

// The result of one scan and where the source stood after it. Values that
// were not converted are kept as 0 so that steps compare bit for bit.
struct Step {
    // -1 stands for input that ended before any number, 0 for text that is no number, 1 for a time
    // alone and 2 for a full pair.
    int converted = -1;
    std::uint64_t time_bits = 0;
    std::uint64_t value_bits = 0;
    // Counted in characters from the start of the text. Two scanners can agree on a number and
    // still leave a different rest for the next scan, so the position is compared too.
    std::size_t position = 0;

    // Compares integers, not doubles: as doubles, a NaN would differ from itself and -0.0 would
    // equal 0.0, hiding a lost sign.
    friend bool operator==(const Step&, const Step&) = default;
};

// Drops what the scan did not convert: with converted 1 the value's bits become 0 whatever is
// passed, and with 0 or -1 both do. Expected and actual steps are both built here, so leftovers in
// unconverted variables cannot make them differ.
Step make_step(int converted, double time, double value, std::size_t position) {
    return Step{converted, converted >= 1 ? std::bit_cast<std::uint64_t>(time) : 0,
                converted == 2 ? std::bit_cast<std::uint64_t>(value) : 0, position};
}

// These shorthands build the expected lists; the last argument is the position after the scan. In
// "0.5,3\n1.25,4\n" the first pair ends at 5, before the line end, which the next scan skips as
// blank space.
Step pair(double time, double value, std::size_t position) { return make_step(2, time, value, position); }
Step lone(double time, std::size_t position) { return make_step(1, time, 0.0, position); }
Step none(std::size_t position) { return make_step(0, 0.0, 0.0, position); }
Step end(std::size_t position) { return make_step(-1, 0.0, 0.0, position); }

// Makes an input readable in a failure message, where a NUL or a line end would garble it. The
// backslash is escaped too, so a printed backslash can only come from an escape.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        // Plain char may be signed, and a negative byte would give a negative index below. 0xe9
        // splits into 14 and 9 and is printed as \xe9.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7f && ch != '\\') {
            out += ch;
        } else {
            static constexpr char hex_digits[] = "0123456789abcdef";
            out += "\\x";
            out += hex_digits[byte >> 4U];
            out += hex_digits[byte & 0xfU];
        }
    }
    return out;
}

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison. The bits
// stand beside the doubles because two neighbouring doubles can look alike in decimal. std::dec
// comes before the position, which would otherwise be printed in hexadecimal.
void PrintTo(const Step& step, std::ostream* os) {
    *os << "{" << step.converted << ", " << std::bit_cast<double>(step.time_bits) << " (0x" << std::hex
        << step.time_bits << "), " << std::bit_cast<double>(step.value_bits) << " (0x" << step.value_bits << std::dec
        << "), at " << step.position << "}";
}

// Scans the way the event-table reader does: until a scan converts nothing.
std::vector<Step> scan_all(std::string_view text) {
    StringCharSource source(text);
    std::vector<Step> steps;
    // A number takes at least one character, so n characters allow at most n successful scans and
    // a final one. The limit of n + 2 rounds keeps a scanner that stops advancing from looping
    // forever; its list then lacks the final step and the comparison fails.
    for (std::size_t guard = 0; guard <= text.size() + 1; ++guard) {
        const EventPairScan scan = scan_event_pair(source);
        steps.push_back(make_step(scan.converted, scan.time, scan.value, source.position()));
        if (scan.converted < 1) {
            break;
        }
    }
    return steps;
}

#ifdef __GLIBC__
// The same scanning loop through the C library's own fscanf on a real stream.
std::vector<Step> scan_all_with_fscanf(const std::string& text) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        ADD_FAILURE() << "tmpfile() failed";
        return {};
    }
    std::fwrite(text.data(), 1, text.size(), file);
    // The stream is open for both writing and reading, and C requires a repositioning between the
    // two. This one also starts the reading at the first byte.
    std::rewind(file);
    std::vector<Step> steps;
    for (;;) {
        double time = 0.0;
        double value = 0.0;
        // %le skips leading blanks and line ends, but the comma in the format skips none: "1 ,2"
        // converts 1 and stops at the blank. The next call skips that blank, meets the comma and
        // converts nothing.
        const int converted = std::fscanf(file, "%le,%le", &time, &value);
        // Recorded before the check below, so that the final call and the position it leaves are
        // part of the list.
        steps.push_back(make_step(converted, time, value, static_cast<std::size_t>(std::ftell(file))));
        if (converted < 1) {
            break;
        }
    }
    std::fclose(file);
    return steps;
}
#endif

struct ScanCase {
    std::string name;
    std::string input;
    std::vector<Step> expected;
};

void PrintTo(const ScanCase& scan_case, std::ostream* os) { *os << scan_case.name; }

// Becomes part of the test's name, so the names in the table must be unique and made of letters,
// digits and underscores.
std::string case_name(const testing::TestParamInfo<ScanCase>& param_info) { return param_info.param.name; }

// Each expected list ends with none() where text stops the scan or with end() where the input runs
// out. Characters of a rejected number are not given back: "-,1" stops at 1, behind the sign, and
// "0x,1" at 2, behind the prefix.
std::vector<ScanCase> hand_written_cases() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Built from its bits so that the sign is known: negating it flips the sign bit, which the
    // bitwise comparison then checks for "-nan".
    const double quiet_nan = std::bit_cast<double>(std::uint64_t{0x7ff8'0000'0000'0000});
    const std::string far_zeros(2000, '0');
    // Both numbers are halfway cases but for a 1 behind 2000 zeros. 0x1.00000000000008 is 1 +
    // 2^-53, midway between 1 and 1 + 2^-52, and the late digit must tip it upwards. A scanner
    // that keeps a limited number of digits has to remember that a dropped one was not zero.
    const std::string far_digit = "9007199254740993." + far_zeros + "1,0x1.00000000000008" + far_zeros + "1p0";
    // The first number is 25 * 10^-2002 * 10^2001 = 2.5, the second 10^2000 * 10^-2000 = 1.
    // Judging the digits or the exponent alone would give an overflow or an underflow.
    const std::string zero_runs = "0." + far_zeros + "25e2001,1" + far_zeros + "e-2000";
    return {
        {"HeaderlessTwoLines", "0.5,3\n1.25,4\n", {pair(0.5, 3, 5), pair(1.25, 4, 12), end(13)}},
        {"LastLineWithoutNewline", "0.5,3\n1.25,4", {pair(0.5, 3, 5), pair(1.25, 4, 12), end(12)}},
        {"LoneNumberBetweenGoodLines", "1,2\n5\n3,4\n", {pair(1, 2, 3), lone(5, 5), pair(3, 4, 9), end(10)}},
        {"ThreeNumbersStopTheScan", "1,2,3\n4,5\n", {pair(1, 2, 3), none(3)}},
        {"BlankBeforeCommaStops", "1 ,2\n", {lone(1, 1), none(2)}},
        {"BlanksAndLineEndsBeforeNumbers", " \t1,\r\n 2\r\n3,4", {pair(1, 2, 8), pair(3, 4, 13), end(13)}},
        {"EmptyInput", "", {end(0)}},
        {"OnlyBlanks", " \n\t", {end(3)}},
        {"TimeThenEnd", "7,", {lone(7, 2), end(2)}},
        {"TextIsNoNumber", "time [s],x\n", {none(0)}},
        {"BareExponentMarkerIsDropped", "1e,5", {pair(1, 5, 4), end(4)}},
        {"ExponentSignWithoutDigits", "1e+,2", {pair(1, 2, 5), end(5)}},
        {"SecondPointStartsNextScan", "1.2.3,4", {lone(1.2, 3), pair(0.3, 4, 7), end(7)}},
        {"DoubleExponentSignStartsNextScan", "1e+-5,2", {lone(1, 3), pair(-5, 2, 7), end(7)}},
        {"LonePointIsConsumed", ".,1", {none(1)}},
        {"LoneSignIsConsumed", "-,1", {none(1)}},
        {"SignAndPointAreConsumed", "+.,1", {none(2)}},
        {"HexFloats", "-0x1.8P3,\t+0X.4p-1", {pair(-12, 0.125, 18), end(18)}},
        {"HexPrefixAloneIsNoNumber", "0x,1", {none(2)}},
        {"HexPrefixAndPointIsZero", "-0x.,1", {pair(-0.0, 1, 6), end(6)}},
        {"ZeroBeforeSecondX", "00x1,2", {lone(0, 2), none(2)}},
        {"Infinity", "inf,-INFINITY", {pair(inf, -inf, 13), end(13)}},
        {"InfFollowedByText", "infx,2", {lone(inf, 3), none(3)}},
        {"BrokenInfinityEatsNextChar", "infin,2", {none(6)}},
        {"NanKeepsSignAndLeavesParenthesis", "-nan,nan(abc)", {pair(-quiet_nan, quiet_nan, 8), none(8)}},
        {"OverflowAndUnderflow", "1e99999,-1e-400", {pair(inf, -0.0, 15), end(15)}},
        {"SmallestSubnormal",
         "4.9406564584124654e-324,0x1p-1074",
         {pair(std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min(), 33), end(33)}},
        // 2^53 + 1 lies halfway between two doubles: ties go to even, any
        // later nonzero digit rounds up.
        {"HalfwayRoundsToEven", "9007199254740993,0x1.00000000000008p0", {pair(9007199254740992.0, 1.0, 37), end(37)}},
        {"DigitFarBehindHalfwayRoundsUp",
         far_digit,
         {pair(9007199254740994.0, 1.0 + 0x1p-52, far_digit.size()), end(far_digit.size())}},
        {"LongZeroRunsMoveThePoint", zero_runs, {pair(2.5, 1.0, zero_runs.size()), end(zero_runs.size())}},
    };
}

class HandWrittenScan : public testing::TestWithParam<ScanCase> {};

TEST_P(HandWrittenScan, ReadsPairsAndStopsWhereFscanfWould) {
    const ScanCase& scan_case = GetParam();
    EXPECT_EQ(scan_all(scan_case.input), scan_case.expected) << "input: " << escaped(scan_case.input);
#ifdef __GLIBC__
    // Holds the table itself to the reference: a wrong expectation shows up here even if the
    // scanner shares the mistake.
    EXPECT_EQ(scan_all_with_fscanf(scan_case.input), scan_case.expected) << "the C library disagrees";
#endif
}

INSTANTIATE_TEST_SUITE_P(EventPairScanner, HandWrittenScan, testing::ValuesIn(hand_written_cases()), case_name);

#ifdef __GLIBC__

class DifferentialScan : public testing::Test {
protected:
    // Returns false after the first disagreement, which is reported.
    static bool agrees(const std::string& text) {
        const std::vector<Step> expected = scan_all_with_fscanf(text);
        const std::vector<Step> actual = scan_all(text);
        // A failed EXPECT_EQ does not end the test, so the result is also returned and the
        // callers' loops stop by it.
        EXPECT_EQ(actual, expected) << "input: \"" << escaped(text) << "\"";
        return actual == expected;
    }

    // GoogleTest makes a new fixture object for each test, so each starts from this same seed
    // whichever tests ran before it.
    std::mt19937_64 random_{20240611};

    // Yields 0 to count - 1. The count must be at least 1, since 0 would wrap round to the largest
    // size.
    std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }

    // A double drawn from all finite bit patterns.
    double any_finite() {
        // Patterns with all exponent bits set, 1 in 2048, are infinities or NaNs and are drawn
        // again. Uniform bits spread the values over the whole exponent range and both signs.
        for (;;) {
            const double d = std::bit_cast<double>(random_());
            if (std::isfinite(d)) {
                return d;
            }
        }
    }
};

TEST_F(DifferentialScan, RandomTokenSoupMatchesGlibc) {
    // Repeated tokens are drawn more often: four commas make pairs likelier. Fragments such as
    // "e+", "infin" and "nan(" break off inside a number. The NUL is built by count because the
    // literal "\0" would become an empty string.
    const std::vector<std::string> tokens = {"-",
                                             "+",
                                             "0",
                                             "1",
                                             "7",
                                             "9",
                                             "00",
                                             "123",
                                             "0.5",
                                             ".",
                                             ".",
                                             "e",
                                             "E",
                                             "e+",
                                             "e-",
                                             "E-",
                                             "0x",
                                             "0X",
                                             "a",
                                             "F",
                                             "c",
                                             "p",
                                             "P",
                                             "p+",
                                             "p-",
                                             "inf",
                                             "INF",
                                             "infinity",
                                             "Infinity",
                                             "infin",
                                             "i",
                                             "in",
                                             "n",
                                             "na",
                                             "nan",
                                             "NaN",
                                             "nan(",
                                             ")",
                                             "x",
                                             ",",
                                             ",",
                                             ",",
                                             ",",
                                             " ",
                                             "\t",
                                             "\n",
                                             "\r\n",
                                             "\v",
                                             "\f",
                                             std::string(1, '\0'),
                                             "\x80",
                                             "\xff",
                                             "\xe9",
                                             "e400",
                                             "e-400",
                                             "e99999",
                                             "e-99999999999999999999",
                                             "e308",
                                             "e-324",
                                             "p1024",
                                             "p-1075",
                                             "p-1074",
                                             "99999999999999999999",
                                             "1,2\n",
                                             "0x1.8p3,",
                                             std::string(300, '9'),
                                             std::string(900, '0'),
                                             "0." + std::string(400, '0'),
                                             std::string(40, 'f')};
    for (int round = 0; round < 30000; ++round) {
        std::string text;
        const std::size_t length = 1 + pick(12);
        for (std::size_t i = 0; i < length; ++i) {
            text += tokens[pick(tokens.size())];
        }
        if (!agrees(text)) {
            return;
        }
    }
}

TEST_F(DifferentialScan, WellFormedNumbersMatchGlibc) {
    // The longest text is "%.3f" of a number near the largest double: a sign, 309 digits, the
    // point, 3 decimals and the closing NUL, 315 characters.
    char buffer[400];
    for (int round = 0; round < 5000; ++round) {
        const double d = any_finite();
        const std::size_t style = pick(4);
        std::string text;
        for (const double number : {d, -d / 3}) {
            switch (style) {
                case 0:
                    std::snprintf(buffer, sizeof buffer, "%.17g", number);
                    break;
                case 1:
                    std::snprintf(buffer, sizeof buffer, "%.6e", number);
                    break;
                case 2:
                    std::snprintf(buffer, sizeof buffer, "%a", number);
                    break;
                default:
                    // Small magnitudes come out as 0.000 or -0.000 here, so the sign of a zero is
                    // tested as well.
                    std::snprintf(buffer, sizeof buffer, "%.3f", number);
                    break;
            }
            text += buffer;
            text += ',';
        }
        // Turns the comma after the second number into the line end.
        text.back() = '\n';
        if (!agrees(text)) {
            return;
        }
    }
}

// The exact midpoint between two neighbouring doubles, written out in full
// (decimal or hexadecimal), then nudged just below or above by its last digits.
TEST_F(DifferentialScan, MidpointsBetweenDoublesRoundLikeGlibc) {
    // A midpoint needs one bit more than the 53 of a double.
    if (std::numeric_limits<long double>::digits < 54) {
        GTEST_SKIP() << "long double cannot hold a midpoint between doubles exactly";
    }
    std::vector<char> buffer(2000);
    for (int round = 0; round < 3000; ++round) {
        const double low = std::fabs(any_finite());
        const double high = std::nextafter(low, std::numeric_limits<double>::infinity());
        // Exact in long double: for low = 1 the sum 2 + 2^-52 halves to 1 + 2^-53, which a double
        // cannot hold.
        const long double midpoint = (static_cast<long double>(low) + static_cast<long double>(high)) / 2;
        const bool hexadecimal = pick(2) == 0;
        if (hexadecimal) {
            std::snprintf(buffer.data(), buffer.size(), "%La", midpoint);
        } else {
            // 800 decimals are more than the longest such midpoint has, so the text is the exact
            // value and not a rounded one.
            std::snprintf(buffer.data(), buffer.size(), "%.800Le", midpoint);
        }
        std::string number = buffer.data();
        // A hexadecimal mantissa can contain the digit e, so there the exponent has to be found by
        // its p.
        const std::size_t exponent_at = number.find(hexadecimal ? 'p' : 'e');
        std::string mantissa = number.substr(0, exponent_at);
        // The padding zeros must go first: removing one of them would leave the value on the
        // midpoint instead of below it.
        while (mantissa.back() == '0') {
            mantissa.pop_back();
        }
        switch (pick(3)) {
            case 0:
                break;
            case 1:
                mantissa.pop_back();
                break;  // truncated below the midpoint
            default:
                // Up to 899 zeros and then a 1 put the value just above the midpoint, so the
                // deciding digit can lie far behind the others.
                mantissa += std::string(pick(900), '0') + "1";
                break;
        }
        // The second field also shows whether the scanner stopped in the right place after the
        // long number.
        if (!agrees(mantissa + number.substr(exponent_at) + ",1\n")) {
            return;
        }
    }
}

#endif  // __GLIBC__

}  // namespace
}  // namespace tabulon
