/*
 * Parses a JSON text into a JsonValue tree, for tests that check JSON. value() looks at the first
 * character and hands over to the method for that kind; array() and object() call value() again
 * for what they contain. The methods share one position that only moves forward, and a false
 * result from any level ends the whole parse. parse_json() also demands that nothing but white
 * space follows the value.
 */
#include "support/json_reader.h"

#include <cstdlib>

namespace tabulon::testing {
namespace {

// Holds a view, so the text must outlive the parser. Strings are copied into the JsonValue, which
// does not depend on the text afterwards.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Expects a freshly made out, because some branches set only part of it: false sets just the
    // type, and null sets nothing.
    bool value(JsonValue& out) {
        skip_space();
        if (at_end()) return false;
        const char c = text_[position_];
        if (c == '{') return object(out);
        if (c == '[') return array(out);
        if (c == '"') {
            out.type = JsonValue::Type::string;
            return string(out.text);
        }
        if (word("true")) {
            out.type = JsonValue::Type::boolean;
            out.boolean = true;
            return true;
        }
        if (word("false")) {
            out.type = JsonValue::Type::boolean;
            return true;
        }
        if (word("null")) return true;
        // Whatever is left must be a number. A stray character, such as the ] after the comma in
        // [1,], fails there because it starts none.
        return number(out);
    }
    bool finished() {
        // White space after the value is allowed, but a second value, as in "1 2", leaves text
        // over and fails the parse.
        skip_space();
        return at_end();
    }

private:
    bool at_end() const { return position_ >= text_.size(); }
    void skip_space() {
        while (!at_end() && (text_[position_] == ' ' || text_[position_] == '\n' || text_[position_] == '\r' ||
                             text_[position_] == '\t'))
            ++position_;
    }
    bool take(char c) {
        // Skipping white space here lets array() and object() look for commas, colons and brackets
        // without doing it themselves.
        skip_space();
        if (at_end() || text_[position_] != c) return false;
        ++position_;
        return true;
    }
    bool word(std::string_view w) {
        // The view's substr() is cut short at the end of the text, so a truncated word compares
        // unequal instead of reading past it.
        if (text_.substr(position_, w.size()) != w) return false;
        position_ += w.size();
        return true;
    }
    bool number(JsonValue& out) {
        const std::size_t begin = position_;
        // Only gathers characters that can occur in a number; whether they form one is left to
        // strtod below.
        while (!at_end() && std::string_view("+-0123456789.eE").find(text_[position_]) != std::string_view::npos)
            ++position_;
        if (position_ == begin) return false;
        out.type = JsonValue::Type::number;
        out.text = std::string(text_.substr(begin, position_ - begin));
        char* end = nullptr;
        out.number = std::strtod(out.text.c_str(), &end);
        // The whole run must have been used: for 1-2 strtod stops at the minus sign, so the text
        // is refused.
        return *end == '\0';
    }
    bool string(std::string& out) {
        // Callers have already checked that a quote stands here.
        ++position_;  // the opening quote
        while (!at_end()) {
            const char c = text_[position_++];
            if (c == '"') return true;
            // Control characters must be escaped inside a string. Without the cast, bytes from
            // 0x80 up would be negative where char is signed and would be refused here too.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (static_cast<unsigned char>(c) >= 0x80) {
                if (!utf8_sequence(out)) return false;
                continue;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_end()) return false;
            const char e = text_[position_++];
            if (e == 'n') out += '\n';
            else if (e == 't') out += '\t';
            else if (e == 'u') {
                if (position_ + 4 > text_.size()) return false;
                out += static_cast<char>(std::strtol(std::string(text_.substr(position_, 4)).c_str(), nullptr, 16));
                position_ += 4;
            } else if (e == '"' || e == '\\' || e == '/') out += e;
            else return false;
        }
        // The text ended before the closing quote.
        return false;
    }
    // The rest of a multi-byte UTF-8 character whose first byte was just taken: false when it
    // is not well-formed (RFC 3629: no overlong form, no surrogate, nothing beyond U+10FFFF).
    bool utf8_sequence(std::string& out) {
        const auto lead = static_cast<unsigned char>(text_[position_ - 1]);
        std::size_t length = 0;
        // The range allowed for the second byte. A few lead bytes narrow it below; later bytes use
        // the full 0x80 to 0xbf.
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        // 0xc0 and 0xc1 could only start overlong forms and lead bytes above 0xf4 lie beyond
        // U+10FFFF, so they are refused with stray continuation bytes.
        if (lead >= 0xc2 && lead <= 0xdf) length = 2;
        else if (lead >= 0xe0 && lead <= 0xef) length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4) length = 4;
        else return false;
        // Lead bytes 0xe0 and 0xf0 raise the lower bound against overlong forms, 0xed lowers the
        // upper one against surrogates, and 0xf4 against values past U+10FFFF. So e0 80 80 fails
        // at its second byte, as 0x80 is below 0xa0.
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
        // The lead byte is already taken, so length - 1 more are needed. Checking here keeps the
        // loop within the text.
        if (position_ + length - 1 > text_.size()) return false;
        for (std::size_t i = 0; i + 1 < length; ++i) {
            const auto next = static_cast<unsigned char>(text_[position_ + i]);
            if (next < (i == 0 ? low : 0x80) || next > (i == 0 ? high : 0xbf)) return false;
        }
        // Copied only once the whole sequence has passed, starting one back to include the lead
        // byte.
        out += text_.substr(position_ - 1, length);
        position_ += length - 1;
        return true;
    }
    bool array(JsonValue& out) {
        ++position_;
        out.type = JsonValue::Type::array;
        // Handles the empty array first, because the loop below requires a value before each comma
        // or bracket.
        if (take(']')) return true;
        do {
            out.items.emplace_back();
            if (!value(out.items.back())) return false;
        } while (take(','));
        return take(']');
    }
    bool object(JsonValue& out) {
        ++position_;
        out.type = JsonValue::Type::object;
        if (take('}')) return true;
        do {
            skip_space();
            std::string key;
            // Checks for the quote itself because string() skips one character unseen. The colon
            // must follow the key, with white space allowed between.
            if (at_end() || text_[position_] != '"' || !string(key) || !take(':')) return false;
            if (out.members.count(key) != 0) return false;  // a key given twice
            // members[key] creates the entry that value() fills, which is why the test for a
            // repeated key has to come before it.
            if (!value(out.members[key])) return false;
            // Recorded separately so that the order of the keys in the text can be checked as
            // well.
            out.member_order.push_back(key);
        } while (take(','));
        return take('}');
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

}  // namespace

// Returns nullopt for empty or malformed text, so a partly filled tree never reaches the caller.
std::optional<JsonValue> parse_json(std::string_view text) {
    Parser parser(text);
    JsonValue value;
    if (!parser.value(value) || !parser.finished()) return std::nullopt;
    return value;
}

}  // namespace tabulon::testing
