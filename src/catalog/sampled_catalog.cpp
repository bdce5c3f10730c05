#include "catalog/sampled_catalog.h"

namespace tabulon {

// clang-format off
const std::array<SampledChannel, sampled_channel_count> sampled_channels = {{
    // input name            output name              quality name              quality unit       period      first  scale           offset  signed decimals datatype
    {"ECG_I",                 "ECG_I",                 "",                       false, "mV",      0.00390625, 0,     0.0064,         -8.704, true,  5, 4113},
    {"ECG_II",                "ECG_II",                "",                       false, "mV",      0.00390625, 0,     0.0064,         -8.704, true,  5, 4114},
    {"ECG_III",               "ECG_III",               "",                       false, "mV",      0.00390625, 0,     0.0064,         0,      true,  5, 4115},
    {"respiration_thoracic",  "respiration_thoracic",  "",                       false, "na",      0.0078125,  0,     1,              0,      false, 5, 4129},
    {"respiration_abdominal", "respiration_abdominal", "",                       false, "na",      0.0078125,  0,     1,              0,      false, 5, 4130},
    {"acceleration_X",        "acceleration_X",        "",                       false, "G",       0.015625,   0,     0.00390625,     0,      true,  8, 4145},
    {"acceleration_Y",        "acceleration_Y",        "",                       false, "G",       0.015625,   0,     0.00390625,     0,      true,  8, 4146},
    {"acceleration_Z",        "acceleration_Z",        "",                       false, "G",       0.015625,   0,     0.00390625,     0,      true,  8, 4147},
    {"ppgdo",                 "ppgdo",                 "",                       false, "na",      0.015625,   0,     1,              0,      false, 5, 64},
    {"ppgDisc",               "ppgDisc",               "",                       false, "na",      0.015625,   0,     1,              0,      false, 0, 64},
    {"ppgOOT",                "ppgOOT",                "",                       false, "na",      0.015625,   0,     1,              0,      false, 5, 64},
    {"heart_rate",            "heart_rate",            "heart_rate_quality",     false, "bpm",     1,          1,     1,              0,      false, 0, 19},
    {"heart_rate_quality",    "heart_rate_quality",    "",                       true,  "na",      1,          1,     1,              0,      false, 0, 1000},
    {"breathing_rate",        "breathing_rate",        "breathing_rate_quality", false, "rpm",     1,          1,     1,              0,      false, 0, 33},
    {"breathing_rate_quality", "breathing_rate_quality", "",                       true,  "na",      1,          1,     1,              0,      false, 0, 1001},
    {"minute_ventilation",    "minute_ventilation",    "",                       false, "ml/min",  1,          1,     13.28,          0,      false, 5, 36},
    {"tidal_volume",          "tidal_volume",          "",                       false, "ml",      1,          1,     13.28,          0,      false, 5, 37},
    {"minute_ventilation_cl", "minute_ventilation",    "",                       false, "ml/min",  1,          1,     10,             0,      false, 5, 36},
    {"tidal_volume_ml",       "tidal_volume",          "",                       false, "ml",      1,          1,     1,              0,      false, 5, 37},
    {"activity",              "activity",              "",                       false, "G",       1,          1,     0.00390625,     0,      true,  8, 49},
    {"cadence",               "cadence",               "",                       false, "spm",     1,          1,     1,              0,      false, 0, 53},
    {"temperature_celcius",   "temperature_celcius",   "",                       false, "Celcius", 1,          1,     0.00390625,     0,      true,  8, 81},
    {"systolic_pressure",     "systolic_pressure",     "",                       false, "mmHg",    1,          1,     1,              0,      false, 5, 98},
    {"SPO2",                  "SPO2",                  "SPO2_quality",           false, "Percent", 1,          1,     1,              0,      false, 0, 66},
    {"SPO2_quality",          "SPO2_quality",          "",                       true,  "na",      1,          1,     1,              0,      false, 0, 1002},
    {"BATT_ST_CHANNEL_CHAR",  "BATT_ST_CHANNEL_CHAR",  "",                       false, "na",      1,          1,     1,              0,      false, 0, 247},
    {"TEMP_ST_CHANNEL_CHAR",  "TEMP_ST_CHANNEL_CHAR",  "",                       false, "na",      1,          1,     1,              0,      false, 0, 246},
    {"HRV_HF",                "HRV_HF",                "",                       false, "ms^2",    300,        300,   0.1,            0,      false, 8, 277},
    {"HRV_LF_normalized",     "HRV_LF_normalized",     "",                       false, "",        300,        300,   0.01,           0,      false, 8, 273},
    {"HRV_LF",                "HRV_LF",                "",                       false, "ms^2",    300,        300,   0.1,            0,      false, 8, 276},
    {"NN_over_RR",            "NN_over_RR",            "",                       false, "na",      300,        300,   0.01,           0,      false, 8, 274},
    {"ANN",                   "ANN",                   "",                       false, "s",       300,        300,   0.000244140625, 0,      false, 8, 271},
    {"SDNN",                  "SDNN",                  "",                       false, "s",       300,        300,   0.000244140625, 0,      false, 8, 272},
    {"HRV_triangular",        "HRV_triangular",        "",                       false, "na",      300,        300,   0.01,           0,      false, 5, 275},
    {"PPG",                   "PPG",                   "",                       false, "na",      0.015625,   0,     1,              0,      false, 5, 64},
}};
// clang-format on

const SampledChannel* sampled_channel_named(std::string_view input_name) {
    for (const SampledChannel& channel : sampled_channels) {
        if (channel.input_name == input_name) return &channel;
    }
    return nullptr;
}

}  // namespace tabulon
