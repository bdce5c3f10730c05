#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Matching of single lines of a dataset information file ("info.json") against the
// line patterns that the tool looks for:
//
//   "    \"decoder_version\": \"%i.%i.%i"
//   "    \"start\": %lld"
//   "    \"start_timestamp\": %lld"
//
// The lines are not parsed as JSON: they are scanned with the formatted-input rules of
// the GNU C library, leniencies included, and the result is the same on every platform.
// A blank in a pattern matches any run of white space (including none), other pattern
// characters must match exactly, a number conversion first skips white space, and
// whatever follows the last number is ignored. The input ends at its first NUL byte.
namespace tabulon {

// Result of matching one line against the version pattern: how many of the three
// numbers converted (0 to 3; -1 when the input ended before the first conversion), and
// the numbers as a 64-bit "%li" conversion reads them: optional sign, hexadecimal after
// "0x" or "0X" (also with no hexadecimal digit after it, which reads as 0), octal after
// a leading 0, decimal otherwise; saturated at INT64_MIN / INT64_MAX on overflow.
// Numbers that did not convert are 0.
struct VersionLineScan {
    int converted;
    std::int64_t major;
    std::int64_t minor;
    std::int64_t patch;
};

VersionLineScan scan_version_line(std::string_view line);

// Matches one line against "    \"<key>\": %lld" for key "start" or "start_timestamp".
// Returns the value (optionally signed decimal, saturated at INT64_MIN / INT64_MAX on
// overflow) when it converted, nullopt otherwise.
std::optional<std::int64_t> scan_start_line(std::string_view line, std::string_view key);

}  // namespace tabulon
