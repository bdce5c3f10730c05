// A small JSON reader for the tests that parse the tool's JSON output back: objects, arrays,
// strings (well-formed UTF-8, with \" \\ \/ \n \t \uXXXX escapes of ASCII), numbers, true, false
// and null. Anything else (a bare inf or nan, a byte that is not UTF-8) is no JSON.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon::testing {

struct JsonValue {
    enum class Type { null, boolean, number, string, array, object } type = Type::null;
    bool boolean = false;
    double number = 0;
    std::string text;  // a string, or a number as written
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;
    std::vector<std::string> member_order;  // the object's keys as written

    const JsonValue& operator[](const std::string& key) const { return members.at(key); }
    const JsonValue& operator[](std::size_t index) const { return items.at(index); }
};

// The document, or none when `text` is not one JSON value (white space around it allowed).
std::optional<JsonValue> parse_json(std::string_view text);

}  // namespace tabulon::testing
