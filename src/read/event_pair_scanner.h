#pragma once

#include <cstddef>
#include <string_view>

namespace tabulon {

// A byte source with one character of pushback, as a C stream offers.
class CharSource {
public:
    CharSource() = default;
    CharSource(const CharSource&) = delete;
    CharSource& operator=(const CharSource&) = delete;
    virtual ~CharSource() = default;

    // The next byte as an unsigned char value, or -1 at the end (or on a read error).
    virtual int get() = 0;
    // Pushes back the byte just read (at most one); -1 is ignored.
    virtual void unget(int c) = 0;
};

// A CharSource over bytes held in memory; the bytes must outlive it.
class StringCharSource final : public CharSource {
public:
    explicit StringCharSource(std::string_view text) noexcept : text_(text) {}

    int get() override;
    void unget(int c) override;

    // Number of bytes consumed so far (pushed-back bytes not counted).
    [[nodiscard]] std::size_t position() const noexcept { return position_; }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// The outcome of one scan of "%le,%le".
// converted: -1 when the input ended before anything was converted, else the
// number of values converted (0, 1 or 2). A value that was not converted is 0.
struct EventPairScan {
    int converted = -1;
    double time = 0.0;
    double value = 0.0;
};

// Reads one (time, value) pair exactly as the GNU C library's
// fscanf(stream, "%le,%le", &time, &value) does: white space is skipped
// before each number, the comma must follow the time directly, and the
// source is left where that fscanf would leave its stream, including the
// characters that it consumes and cannot give back.
EventPairScan scan_event_pair(CharSource& source);

}  // namespace tabulon
