// The texts of the report page: names, paths and info.json texts escaped for HTML and for the
// JSON the page carries, and the numbers and times it shows, written so that they read back as
// the values they stand for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tabulon::report {

// `text` with every byte that is no well-formed UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// `text` as HTML element text or attribute value: "&<>\"'" as references, bytes that are no
// UTF-8 replaced.
std::string html_text(std::string_view text);

// `text` as a JSON string, quotes included. "<", ">" and "&" are written as \u escapes, so
// that no text closes the script element that holds the JSON.
std::string json_string(std::string_view text);

// The shortest text that reads back as `value` ("null" when it is not finite).
std::string json_number(double value);

// `value` as "%.{decimals}f" prints it, as the tables do ("null" when it is not finite).
std::string fixed_number(double value, int decimals);

// A time cell's value ("%.8f"), or "null" when it is not finite.
std::string time_number(double seconds);

// `seconds` since 1970 in ISO 8601 UTC ("2016-08-31T15:20:00Z", the fraction only when there is
// one, to at most 8 decimals); none when it has no calendar date (not finite, or a year outside
// 0000 to 9999).
std::string iso_time(double seconds);

// The same as a JSON value: a string, or null.
std::string json_time(double seconds);

// A length of time for people: "2 d 03:04:05", "03:04:05".
std::string duration_text(double seconds);

}  // namespace tabulon::report
