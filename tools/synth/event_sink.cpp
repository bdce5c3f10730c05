/*
 * Writes timed events to one channel file, as binary records or text lines. The constructor opens
 * the file and, for a table, writes the header; add() then filters, checks order and appends. With
 * form none no file is opened, and add() returns before touching it.
 */
#include "event_sink.h"

#include <cstdio>
#include <string>

#include "channel_catalog.h"
#include "fail.h"
#include "little_endian.h"
#include "units.h"

namespace synth {

EventSink::EventSink(const std::filesystem::path& dir, std::size_t row, Form form, std::int64_t limit_ticks)
    : form_(form), limit_(limit_ticks) {
    const EventRow& event = kEvents[row];
    if (form_ == Form::stream) {
        file_.emplace(dir / (std::string(event.name) + ".hxd"));
    } else if (form_ == Form::table) {
        file_.emplace(dir / (std::string(event.name) + ".csv"));
        char header[160];
        std::snprintf(header, sizeof header, "time [s],%s [%s] (/api/datatype/%d/),\n", event.name, event.unit,
                      event.datatype);
        file_->write_text(header);
    }
}

void EventSink::add(std::int64_t tick, std::uint64_t value) {
    // Range is tested before order, so a dropped event neither fails nor moves last_. Equal ticks
    // are accepted.
    if (form_ == Form::none || tick < 0 || tick >= limit_) {
        return;
    }
    if (tick < last_) {
        fail("internal error: events out of order in " + file_->path().string());
    }
    last_ = tick;
    if (form_ == Form::stream) {
        unsigned char record[16];
        put_le64(record, static_cast<std::uint64_t>(tick));
        put_le64(record + 8, value);
        file_->write(record, sizeof record);
    } else {
        char line[64];
        // Eight decimals hold a tick of 1/256 s exactly: tick 1 prints as 0.00390625.
        std::snprintf(line, sizeof line, "%.8f,%llu\n", static_cast<double>(tick) * kTickSeconds,
                      static_cast<unsigned long long>(value));
        file_->write_text(line);
    }
}

}  // namespace synth
