// The event channels: one time and one value per event, stored as a ".hxd" stream of 16-byte
// records or as an event ".csv" table.
#pragma once

#include <array>
#include <string_view>

namespace tabulon {

struct EventChannel {
    std::string_view base_name;        // raw files, output table and the header cell's channel name
    std::string_view epoch_base_name;  // table the re-timer writes in epoch time
    std::string_view unit;
    double value_scale;
    double value_offset;
    int decimals;  // value cells are "%.{decimals}f"
    int datatype;
};

inline constexpr int event_channel_count = 12;
extern const std::array<EventChannel, event_channel_count> event_channels;

}  // namespace tabulon
