// The event channels: one time and one value per event, stored as a ".hxd" stream of 16-byte
// records or as an event ".csv" table.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "catalog/file_names.h"

namespace tabulon {

struct EventChannel {
    std::string_view base_name;        // raw files, output table and the header cell's channel name
    std::string_view epoch_base_name;  // table the re-timer writes in epoch time
    std::string_view unit;
    bool interval;  // its values are durations, which EDF+ annotations carry as their duration
    bool per_beat;  // one event per heartbeat: -edf writes these into "<recording>_beats.edf"
    double value_scale;
    double value_offset;
    int decimals;  // value cells are "%.{decimals}f"
    int datatype;
};

// clang-format off
inline constexpr auto event_channels = std::to_array<EventChannel>({
    // base name              epoch base name                unit    interval per beat scale  offset decimals datatype
    {"QRS",                   "QRS_epoch",                   "na",   false, true,  1,          0, 0, 17},
    {"RR_interval",           "RR_interval_epoch",           "s",    true,  true,  0.00390625, 0, 8, 18},
    {"inspiration",           "inspiration_epoch",           "na",   false, false, 1,          0, 0, 34},
    {"expiration",            "expiration_epoch",            "",     false, false, 1,          0, 0, 35},
    {"step",                  "step_epoch",                  "step", false, false, 1,          0, 0, 52},
    {"PTT",                   "PTT_epoch",                   "s",    true,  true,  0.00390625, 0, 8, 97},
    {"device_position",       "device_position_epoch",       "na",   false, false, 1,          0, 0, 269},
    {"sleep_position",        "sleep_position_epoch",        "na",   false, false, 1,          0, 0, 270},
    {"sleep_phase",           "sleep_phase_epoch",           "ma",   false, false, 1,          0, 0, 280},
    {"NN_interval",           "NN_interval_epoch",           "s",    true,  true,  0.00390625, 0, 8, 318},
    {"RR_interval_realigned", "RR_interval_realigned_epoch", "s",    true,  true,  0.00390625, 0, 8, 319},
    {"RR_interval_quality",   "RR_interval_quality_epoch",   "na",   false, true,  1,          0, 0, 1004},
});
// clang-format on

inline constexpr int event_channel_count = static_cast<int>(event_channels.size());

// "<base name>.hxd": the event stream of `channel`.
std::string event_stream_name(const EventChannel& channel);

// "<base name>.csv": the event table of `channel`, which is also the table the event stream is
// converted into.
std::string event_table_name(const EventChannel& channel);

// "<epoch base name>.csv": the table of `channel` re-timed into epoch time.
std::string epoch_table_name(const EventChannel& channel);

}  // namespace tabulon
