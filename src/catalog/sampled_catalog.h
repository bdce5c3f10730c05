// The sampled channels the recorder stores as ".wav" files of 16-bit samples behind a 44-byte
// header, and how each raw sample becomes a table row and an EDF+ signal. Every fact of a
// channel is a field of its row; what several rows share (the grouped table's columns, the
// tables two raw files write to) is computed from the rows.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/file_names.h"

namespace tabulon {

struct SampledChannel {
    std::string_view input_name;    // raw file base name, and the channel name in header cells
    std::string_view output_name;   // table base name
    std::string_view quality_name;  // input name of this channel's quality channel; "" none
    bool is_quality;                // a quality channel, written as a column of its channel's
                                    // table under -addquality
    bool grouped;                   // a column of the grouped table, in catalog order
    std::string_view unit;
    std::string_view edf_label;       // the EDF+ signal's label: at most 16 characters, distinct
    std::string_view edf_transducer;  // what measured it, or "derived"; never blank
    double sample_period;             // seconds between samples
    double first_sample_time;         // seconds added to every sample's time
    double value_scale;
    double value_offset;
    bool signed_samples;  // the 16 bits are a signed sample, else an unsigned one
    int decimals;         // value cells are "%.{decimals}f"
    int datatype;
};

// clang-format off
inline constexpr auto sampled_channels = std::to_array<SampledChannel>({
    // input name              output name               quality name              quality grouped unit     EDF label           transducer            period      first scale          offset  signed decimals datatype
    {"ECG_I",                  "ECG_I",                  "",                       false, false, "mV",      "ECG I",            "ECG electrode",      0.00390625, 0,   0.0064,         -8.704, true,  5, 4113},
    {"ECG_II",                 "ECG_II",                 "",                       false, false, "mV",      "ECG II",           "ECG electrode",      0.00390625, 0,   0.0064,         -8.704, true,  5, 4114},
    {"ECG_III",                "ECG_III",                "",                       false, false, "mV",      "ECG III",          "ECG electrode",      0.00390625, 0,   0.0064,         0,      true,  5, 4115},
    {"respiration_thoracic",   "respiration_thoracic",   "",                       false, false, "na",      "Resp thoracic",    "respiration band",   0.0078125,  0,   1,              0,      false, 5, 4129},
    {"respiration_abdominal",  "respiration_abdominal",  "",                       false, false, "na",      "Resp abdominal",   "respiration band",   0.0078125,  0,   1,              0,      false, 5, 4130},
    {"acceleration_X",         "acceleration_X",         "",                       false, false, "G",       "Accel X",          "accelerometer",      0.015625,   0,   0.00390625,     0,      true,  8, 4145},
    {"acceleration_Y",         "acceleration_Y",         "",                       false, false, "G",       "Accel Y",          "accelerometer",      0.015625,   0,   0.00390625,     0,      true,  8, 4146},
    {"acceleration_Z",         "acceleration_Z",         "",                       false, false, "G",       "Accel Z",          "accelerometer",      0.015625,   0,   0.00390625,     0,      true,  8, 4147},
    {"ppgdo",                  "ppgdo",                  "",                       false, false, "na",      "PPG DO",           "PPG sensor",         0.015625,   0,   1,              0,      false, 5, 64},
    {"ppgDisc",                "ppgDisc",                "",                       false, false, "na",      "PPG disc",         "PPG sensor",         0.015625,   0,   1,              0,      false, 0, 64},
    {"ppgOOT",                 "ppgOOT",                 "",                       false, false, "na",      "PPG OOT",          "PPG sensor",         0.015625,   0,   1,              0,      false, 5, 64},
    {"heart_rate",             "heart_rate",             "heart_rate_quality",     false, true,  "bpm",     "Heart rate",       "derived",            1,          1,   1,              0,      false, 0, 19},
    {"heart_rate_quality",     "heart_rate_quality",     "",                       true,  true,  "na",      "Heart rate qual",  "derived",            1,          1,   1,              0,      false, 0, 1000},
    {"breathing_rate",         "breathing_rate",         "breathing_rate_quality", false, true,  "rpm",     "Breathing rate",   "derived",            1,          1,   1,              0,      false, 0, 33},
    {"breathing_rate_quality", "breathing_rate_quality", "",                       true,  true,  "na",      "Breath rate qual", "derived",            1,          1,   1,              0,      false, 0, 1001},
    {"minute_ventilation",     "minute_ventilation",     "",                       false, false, "ml/min",  "Minute vent",      "derived",            1,          1,   13.28,          0,      false, 5, 36},
    {"tidal_volume",           "tidal_volume",           "",                       false, false, "ml",      "Tidal volume",     "derived",            1,          1,   13.28,          0,      false, 5, 37},
    {"minute_ventilation_cl",  "minute_ventilation",     "",                       false, true,  "ml/min",  "Minute vent cl",   "derived",            1,          1,   10,             0,      false, 5, 36},
    {"tidal_volume_ml",        "tidal_volume",           "",                       false, true,  "ml",      "Tidal volume ml",  "derived",            1,          1,   1,              0,      false, 5, 37},
    {"activity",               "activity",               "",                       false, true,  "G",       "Activity",         "derived",            1,          1,   0.00390625,     0,      true,  8, 49},
    {"cadence",                "cadence",                "",                       false, true,  "spm",     "Cadence",          "derived",            1,          1,   1,              0,      false, 0, 53},
    {"temperature_celcius",    "temperature_celcius",    "",                       false, true,  "Celcius", "Temperature",      "temperature sensor", 1,          1,   0.00390625,     0,      true,  8, 81},
    {"systolic_pressure",      "systolic_pressure",      "",                       false, true,  "mmHg",    "Systolic press",   "derived",            1,          1,   1,              0,      false, 5, 98},
    {"SPO2",                   "SPO2",                   "SPO2_quality",           false, true,  "Percent", "SpO2",             "derived",            1,          1,   1,              0,      false, 0, 66},
    {"SPO2_quality",           "SPO2_quality",           "",                       true,  true,  "na",      "SpO2 quality",     "derived",            1,          1,   1,              0,      false, 0, 1002},
    {"BATT_ST_CHANNEL_CHAR",   "BATT_ST_CHANNEL_CHAR",   "",                       false, true,  "na",      "Battery state",    "device state",       1,          1,   1,              0,      false, 0, 247},
    {"TEMP_ST_CHANNEL_CHAR",   "TEMP_ST_CHANNEL_CHAR",   "",                       false, true,  "na",      "Temp state",       "device state",       1,          1,   1,              0,      false, 0, 246},
    {"HRV_HF",                 "HRV_HF",                 "",                       false, false, "ms^2",    "HRV HF",           "derived",            300,        300, 0.1,            0,      false, 8, 277},
    {"HRV_LF_normalized",      "HRV_LF_normalized",      "",                       false, false, "",        "HRV LF norm",      "derived",            300,        300, 0.01,           0,      false, 8, 273},
    {"HRV_LF",                 "HRV_LF",                 "",                       false, false, "ms^2",    "HRV LF",           "derived",            300,        300, 0.1,            0,      false, 8, 276},
    {"NN_over_RR",             "NN_over_RR",             "",                       false, false, "na",      "NN over RR",       "derived",            300,        300, 0.01,           0,      false, 8, 274},
    {"ANN",                    "ANN",                    "",                       false, false, "s",       "ANN",              "derived",            300,        300, 0.000244140625, 0,      false, 8, 271},
    {"SDNN",                   "SDNN",                   "",                       false, false, "s",       "SDNN",             "derived",            300,        300, 0.000244140625, 0,      false, 8, 272},
    {"HRV_triangular",         "HRV_triangular",         "",                       false, false, "na",      "HRV triangular",   "derived",            300,        300, 0.01,           0,      false, 5, 275},
    {"PPG",                    "PPG",                    "",                       false, false, "na",      "PPG",              "PPG sensor",         0.015625,   0,   1,              0,      false, 5, 64},
});
// clang-format on

inline constexpr int sampled_channel_count = static_cast<int>(sampled_channels.size());

// The catalog row of the channel whose raw file is `input_name`.wav; nullptr when none is.
const SampledChannel* sampled_channel_named(std::string_view input_name);

// "<input name>.wav": the raw sample file of `channel`, or of the channel named `input_name`.
std::string sample_file_name(const SampledChannel& channel);
std::string sample_file_name(std::string_view input_name);

// "<output name>.csv": the table of `channel`.
std::string table_name(const SampledChannel& channel);

// The columns of the grouped table: the rows marked grouped, in catalog order.
inline constexpr std::size_t grouped_channel_count =
    static_cast<std::size_t>(std::ranges::count_if(sampled_channels, &SampledChannel::grouped));
inline constexpr std::array<const SampledChannel*, grouped_channel_count> grouped_channel_rows = [] {
    std::array<const SampledChannel*, grouped_channel_count> rows{};
    std::size_t column = 0;
    for (const SampledChannel& channel : sampled_channels)
        if (channel.grouped) rows[column++] = &channel;
    return rows;
}();
// The grouped columns present are kept as the bits of a 32-bit set.
static_assert(grouped_channel_count <= 32);

// The catalog rows of the grouped channels, in column order.
inline const std::array<const SampledChannel*, grouped_channel_count>& grouped_channels() {
    return grouped_channel_rows;
}

// The row that writes the same table as `channel` and comes before it in the catalog (the two
// raw files then share one table); nullptr when none does.
const SampledChannel* earlier_channel_of_table(const SampledChannel& channel);

}  // namespace tabulon
