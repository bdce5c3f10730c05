/*
 * Walks a JSON text once with a cursor and collects the string and number members of its outermost
 * object. The cursor's readers skip leading space, move past what they accept and report failure
 * with an empty or false result. After a failure the position is not restored, so info_fields
 * stops there and returns what it has. Nested values are walked only to find where they end.
 * Nothing after the closing brace is looked at.
 */
#include "report/info_fields.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "report/report_text.h"

namespace tabulon::report {
namespace {

// A reading position in a text it does not own: the text must outlive the cursor. `at_` only grows
// and stays at most text_.size().
class JsonCursor {
public:
    explicit JsonCursor(std::string_view text) : text_(text) {}

    void skip_space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool take(char c) {
        skip_space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // '\0' stands for the end of the text; no JSON value begins with it, so callers need no
    // separate test.
    char peek() {
        skip_space();
        return at_ < text_.size() ? text_[at_] : '\0';
    }

    // A string, its escapes resolved (into UTF-8).
    std::optional<std::string> string() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return out;
            // JSON allows control characters in a string only as escapes.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return std::nullopt;
            const char e = text_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::optional<std::uint32_t> code = hex4();
                    if (!code) return std::nullopt;
                    if (*code >= 0xD800 && *code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
                        at_ += 2;
                        const std::optional<std::uint32_t> low = hex4();
                        if (!low) return std::nullopt;
                        if (*low >= 0xDC00 && *low < 0xE000)
                            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                        else *code = 0xFFFD;
                    }
                    // A half left alone has no UTF-8 form and is replaced too.
                    if (*code >= 0xD800 && *code < 0xE000) *code = 0xFFFD;
                    append_utf8(out, *code);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // A number's text, as JSON writes numbers.
    std::optional<std::string> number() {
        skip_space();
        const std::size_t begin = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        // A leading zero stands alone: of "012" only "0" is taken, and info_fields then ends at
        // the "1".
        if (at_ < text_.size() && text_[at_] == '0') ++at_;
        else if (!digits()) return std::nullopt;
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digits()) return std::nullopt;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!digits()) return std::nullopt;
        }
        return std::string(text_.substr(begin, at_ - begin));
    }

    // Passes over any value; false when it is none.
    bool skip_value(int depth = 0) {
        const char c = peek();
        if (c == '"') return string().has_value();
        if (c == '-' || (c >= '0' && c <= '9')) return number().has_value();
        // peek has already moved to the value's first character, so the words can be compared in
        // place.
        for (const std::string_view word : {"true", "false", "null"}) {
            if (text_.substr(at_, word.size()) == word) {
                at_ += word.size();
                return true;
            }
        }
        // Each level is a recursive call; the depth limit keeps a deeply nested text from using up
        // the stack.
        if ((c != '{' && c != '[') || depth > 64) return false;
        const char close = c == '{' ? '}' : ']';
        ++at_;
        if (take(close)) return true;
        do {
            // In an array the key part is skipped; in an object a trailing comma fails here, as a
            // key must follow.
            if (c == '{' && (!string() || !take(':'))) return false;
            if (!skip_value(depth + 1)) return false;
        } while (take(','));
        return take(close);
    }

private:
    bool digits() {
        const std::size_t begin = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > begin;
    }
    std::optional<std::uint32_t> hex4() {
        if (at_ + 4 > text_.size()) return std::nullopt;
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            code <<= 4;
            if (h >= '0' && h <= '9') code |= static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') code |= static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') code |= static_cast<std::uint32_t>(h - 'A' + 10);
            else return std::nullopt;
        }
        return code;
    }
    // The lead byte tells the length, each further byte carries 6 bits: E9 becomes C3 A9. The
    // caller has replaced surrogates before.
    static void append_utf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::vector<InfoField> info_fields(std::string_view text) {
    std::vector<InfoField> fields;
    JsonCursor json(text);
    if (!json.take('{') || json.take('}')) return fields;
    do {
        const std::optional<std::string> key = json.string();
        if (!key || !json.take(':')) break;
        const char c = json.peek();
        // Stays empty for a value that is passed over, which then adds nothing.
        std::optional<InfoField> field;
        if (c == '"') {
            const std::optional<std::string> value = json.string();
            if (!value) break;
            // Encoded anew from the resolved text, so the JSON form does not depend on how the
            // file escaped it.
            field = InfoField{*key, json_string(*value), *value};
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::optional<std::string> value = json.number();
            if (!value) break;
            // A number keeps the file's own digits in both forms: 1.50 stays 1.50.
            field = InfoField{*key, *value, *value};
        } else if (!json.skip_value()) {
            break;
        }
        // A value is whole only when the object goes on or ends after it.
        if (const char next = json.peek(); next != ',' && next != '}') break;
        // Checked only after the whole member was read, so a repeated key still moves the cursor
        // on.
        const bool known = std::ranges::any_of(fields, [&](const InfoField& f) { return f.key == *key; });
        if (field && !known) fields.push_back(std::move(*field));
    } while (json.take(','));
    return fields;
}

}  // namespace tabulon::report
