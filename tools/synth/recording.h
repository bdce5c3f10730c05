// One recording as the channel writers see it: where it goes, its seed and length, and
// which event files to write.
#pragma once

#include <cstdint>
#include <filesystem>

#include "event_sink.h"
#include "subject.h"

namespace synth {

struct Recording {
    std::filesystem::path dir;
    int index = 0;                 // 1-based
    std::uint64_t seed = 0;        // seed of this recording's model
    std::int64_t start = 0;        // ticks since 1970
    std::int64_t total_ticks = 0;  // length in ticks
    double elapsed_before = 0.0;   // seconds from the dataset start to this recording's start
};

struct Context {
    const Recording& rec;
    const Subject& subject;
    bool events = true;
    bool event_tables = false;
};

inline EventSink::Form stream_form(const Context& ctx) {
    return ctx.events ? EventSink::Form::stream : EventSink::Form::none;
}

// Event channels that --event-tables writes as text tables instead of streams.
inline EventSink::Form position_form(const Context& ctx) {
    if (!ctx.events) {
        return EventSink::Form::none;
    }
    return ctx.event_tables ? EventSink::Form::table : EventSink::Form::stream;
}

}  // namespace synth
