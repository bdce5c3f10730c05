// An event ".csv" table as the pair scanner reads it: its first line is skipped when it is a
// header line (it begins with "t"), and read again otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/buffered_reader.h"
#include "read/event_pair_scanner.h"

namespace tabulon {

// The first line is read into a 128-byte buffer: at most 127 characters of it.
inline constexpr std::size_t event_first_line_capacity = 127;

// The event table as the pair scanner sees it: the first line, when it is no header line, is
// read again from the buffer it was read into, then the rest of the file follows.
class EventTableSource final : public CharSource {
public:
    explicit EventTableSource(BufferedReader& reader) : reader_(reader) {}

    // Reads the first line as fgets would; keeps it for reading again unless it begins with "t".
    void skip_header_line() {
        line_length_ = reader_.read_line(first_line_.data(), first_line_.size());
        if (line_length_ > 0 && first_line_[0] == 't') line_position_ = line_length_;
    }

    // The first line as read (its line end included), header line or not.
    std::string_view first_line() const { return {first_line_.data(), line_length_}; }

    int get() override {
        if (pushed_back_ >= 0) {
            const int c = pushed_back_;
            pushed_back_ = -1;
            return c;
        }
        if (line_position_ < line_length_) return static_cast<unsigned char>(first_line_[line_position_++]);
        return reader_.get();
    }
    void unget(int c) override {
        if (c >= 0) pushed_back_ = c;
    }

private:
    BufferedReader& reader_;
    std::array<char, event_first_line_capacity> first_line_{};
    std::size_t line_length_ = 0;
    std::size_t line_position_ = 0;
    int pushed_back_ = -1;
};

}  // namespace tabulon
