// The synthesizer's own channel catalogs: the file names and the raw sample coding of the
// recorder's channels.
//
// These tables are written out here on purpose rather than taken from the tool's catalogs in
// src/catalog. The datasets are the input of the end-to-end and reference tests, so they must
// be made from an independent copy of the channel facts: if the two shared one table, an error
// in it (a wrong scale, period, signedness or name) would be written into the data and read
// back the same way, and no test could catch it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "units.h"

namespace synth {

struct SampledRow {
    const char* name;           // input base name: the file is name + ".wav"
    std::int64_t period_ticks;  // sample period in ticks (1/256 s)
    double scale;               // physical = raw * scale + offset
    double offset;
    bool is_signed;  // raw samples are two's complement 16-bit integers
};

inline constexpr std::array<SampledRow, 35> kSampled{{
    {"ECG_I", 1, 0.0064, -8.704, true},
    {"ECG_II", 1, 0.0064, -8.704, true},
    {"ECG_III", 1, 0.0064, 0.0, true},
    {"respiration_thoracic", 2, 1.0, 0.0, false},
    {"respiration_abdominal", 2, 1.0, 0.0, false},
    {"acceleration_X", 4, 0.00390625, 0.0, true},
    {"acceleration_Y", 4, 0.00390625, 0.0, true},
    {"acceleration_Z", 4, 0.00390625, 0.0, true},
    {"ppgdo", 4, 1.0, 0.0, false},
    {"ppgDisc", 4, 1.0, 0.0, false},
    {"ppgOOT", 4, 1.0, 0.0, false},
    {"heart_rate", 256, 1.0, 0.0, false},
    {"heart_rate_quality", 256, 1.0, 0.0, false},
    {"breathing_rate", 256, 1.0, 0.0, false},
    {"breathing_rate_quality", 256, 1.0, 0.0, false},
    {"minute_ventilation", 256, 13.28, 0.0, false},
    {"tidal_volume", 256, 13.28, 0.0, false},
    {"minute_ventilation_cl", 256, 10.0, 0.0, false},
    {"tidal_volume_ml", 256, 1.0, 0.0, false},
    {"activity", 256, 0.00390625, 0.0, true},
    {"cadence", 256, 1.0, 0.0, false},
    {"temperature_celcius", 256, 0.00390625, 0.0, true},
    {"systolic_pressure", 256, 1.0, 0.0, false},
    {"SPO2", 256, 1.0, 0.0, false},
    {"SPO2_quality", 256, 1.0, 0.0, false},
    {"BATT_ST_CHANNEL_CHAR", 256, 1.0, 0.0, false},
    {"TEMP_ST_CHANNEL_CHAR", 256, 1.0, 0.0, false},
    {"HRV_HF", kFiveMinutes, 0.1, 0.0, false},
    {"HRV_LF_normalized", kFiveMinutes, 0.01, 0.0, false},
    {"HRV_LF", kFiveMinutes, 0.1, 0.0, false},
    {"NN_over_RR", kFiveMinutes, 0.01, 0.0, false},
    {"ANN", kFiveMinutes, 0.000244140625, 0.0, false},
    {"SDNN", kFiveMinutes, 0.000244140625, 0.0, false},
    {"HRV_triangular", kFiveMinutes, 0.01, 0.0, false},
    {"PPG", 4, 1.0, 0.0, false},
}};

// Sampled rows by name.
constexpr std::size_t kEcgI = 0;
constexpr std::size_t kEcgII = 1;
constexpr std::size_t kEcgIII = 2;
constexpr std::size_t kRespThoracic = 3;
constexpr std::size_t kRespAbdominal = 4;
constexpr std::size_t kAccelX = 5;
constexpr std::size_t kAccelY = 6;
constexpr std::size_t kAccelZ = 7;
constexpr std::size_t kPpgDo = 8;
constexpr std::size_t kPpgDisc = 9;
constexpr std::size_t kPpgOot = 10;
constexpr std::size_t kHeartRate = 11;
constexpr std::size_t kHeartRateQuality = 12;
constexpr std::size_t kBreathingRate = 13;
constexpr std::size_t kBreathingRateQuality = 14;
constexpr std::size_t kMinuteVentilation = 15;
constexpr std::size_t kTidalVolume = 16;
constexpr std::size_t kMinuteVentilationCl = 17;
constexpr std::size_t kTidalVolumeMl = 18;
constexpr std::size_t kActivity = 19;
constexpr std::size_t kCadence = 20;
constexpr std::size_t kTemperature = 21;
constexpr std::size_t kSystolic = 22;
constexpr std::size_t kSpo2 = 23;
constexpr std::size_t kSpo2Quality = 24;
constexpr std::size_t kBatteryStatus = 25;
constexpr std::size_t kTemperatureStatus = 26;
constexpr std::size_t kHrvHf = 27;
constexpr std::size_t kHrvLfNormalized = 28;
constexpr std::size_t kHrvLf = 29;
constexpr std::size_t kNnOverRr = 30;
constexpr std::size_t kAnn = 31;
constexpr std::size_t kSdnn = 32;
constexpr std::size_t kHrvTriangular = 33;
constexpr std::size_t kPpg = 34;

struct EventRow {
    const char* name;  // the stream is name + ".hxd", the table name + ".csv"
    const char* unit;
    int datatype;
};

inline constexpr std::array<EventRow, 12> kEvents{{
    {"QRS", "na", 17},
    {"RR_interval", "s", 18},
    {"inspiration", "na", 34},
    {"expiration", "", 35},
    {"step", "step", 52},
    {"PTT", "s", 97},
    {"device_position", "na", 269},
    {"sleep_position", "na", 270},
    {"sleep_phase", "ma", 280},
    {"NN_interval", "s", 318},
    {"RR_interval_realigned", "s", 319},
    {"RR_interval_quality", "na", 1004},
}};

// Event rows by name.
constexpr std::size_t kQrs = 0;
constexpr std::size_t kRrInterval = 1;
constexpr std::size_t kInspiration = 2;
constexpr std::size_t kExpiration = 3;
constexpr std::size_t kStep = 4;
constexpr std::size_t kPtt = 5;
constexpr std::size_t kDevicePosition = 6;
constexpr std::size_t kSleepPosition = 7;
constexpr std::size_t kSleepPhase = 8;
constexpr std::size_t kNnInterval = 9;
constexpr std::size_t kRrRealigned = 10;
constexpr std::size_t kRrQuality = 11;

}  // namespace synth
