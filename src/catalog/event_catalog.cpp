#include "catalog/event_catalog.h"

namespace tabulon {

// clang-format off
const std::array<EventChannel, event_channel_count> event_channels = {{
    // base name                epoch base name                unit    scale       offset decimals  datatype
    {"QRS",                   "QRS_epoch",                   "na",   1,          0,     0,        17},
    {"RR_interval",           "RR_interval_epoch",           "s",    0.00390625, 0,     8,        18},
    {"inspiration",           "inspiration_epoch",           "na",   1,          0,     0,        34},
    {"expiration",            "expiration_epoch",            "",     1,          0,     0,        35},
    {"step",                  "step_epoch",                  "step", 1,          0,     0,        52},
    {"PTT",                   "PTT_epoch",                   "s",    0.00390625, 0,     8,        97},
    {"device_position",       "device_position_epoch",       "na",   1,          0,     0,        269},
    {"sleep_position",        "sleep_position_epoch",        "na",   1,          0,     0,        270},
    {"sleep_phase",           "sleep_phase_epoch",           "ma",   1,          0,     0,        280},
    {"NN_interval",           "NN_interval_epoch",           "s",    0.00390625, 0,     8,        318},
    {"RR_interval_realigned", "RR_interval_realigned_epoch", "s",    0.00390625, 0,     8,        319},
    {"RR_interval_quality",   "RR_interval_quality_epoch",   "na",   1,          0,     0,        1004},
}};
// clang-format on

}  // namespace tabulon
