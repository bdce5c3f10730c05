// An event channel file: a binary stream of 16-byte records, or a text event table.
// Events outside [0, limit) ticks are dropped; a disabled sink writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "output_file.h"

namespace synth {

class EventSink {
public:
    enum class Form { none, stream, table };

    // The file of event row `row` in `dir`, in the given form.
    EventSink(const std::filesystem::path& dir, std::size_t row, Form form, std::int64_t limit_ticks);

    // Appends one event; ticks must not decrease from one call to the next.
    void add(std::int64_t tick, std::uint64_t value);

private:
    Form form_;
    std::int64_t limit_;
    std::int64_t last_ = 0;
    std::optional<OutputFile> file_;
};

}  // namespace synth
