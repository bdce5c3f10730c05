#include "channels/sampled_catalog.h"

namespace tabulon {

// clang-format off
const std::array<SampledChannel, sampled_channel_count> sampled_channels = {{
    // input name               output name                 quality name              unit       period      first  scale           offset  signed precision datatype
    {"ECG_I",                  "ECG_I",                  "",                       "mV",      0.00390625, 0,     0.0064,         -8.704, 1, 5, 4113},
    {"ECG_II",                 "ECG_II",                 "",                       "mV",      0.00390625, 0,     0.0064,         -8.704, 1, 5, 4114},
    {"ECG_III",                "ECG_III",                "",                       "mV",      0.00390625, 0,     0.0064,         0,      1, 5, 4115},
    {"respiration_thoracic",   "respiration_thoracic",   "",                       "na",      0.0078125,  0,     1,              0,      0, 5, 4129},
    {"respiration_abdominal",  "respiration_abdominal",  "",                       "na",      0.0078125,  0,     1,              0,      0, 5, 4130},
    {"acceleration_X",         "acceleration_X",         "",                       "G",       0.015625,   0,     0.00390625,     0,      1, 8, 4145},
    {"acceleration_Y",         "acceleration_Y",         "",                       "G",       0.015625,   0,     0.00390625,     0,      1, 8, 4146},
    {"acceleration_Z",         "acceleration_Z",         "",                       "G",       0.015625,   0,     0.00390625,     0,      1, 8, 4147},
    {"ppgdo",                  "ppgdo",                  "",                       "na",      0.015625,   0,     1,              0,      0, 5, 64},
    {"ppgDisc",                "ppgDisc",                "",                       "na",      0.015625,   0,     1,              0,      0, 0, 64},
    {"ppgOOT",                 "ppgOOT",                 "",                       "na",      0.015625,   0,     1,              0,      0, 5, 64},
    {"heart_rate",             "heart_rate",             "heart_rate_quality",     "bpm",     1,          1,     1,              0,      0, 0, 19},
    {"heart_rate_quality",     "heart_rate_quality",     "NONE",                   "na",      1,          1,     1,              0,      0, 0, 1000},
    {"breathing_rate",         "breathing_rate",         "breathing_rate_quality", "rpm",     1,          1,     1,              0,      0, 0, 33},
    {"breathing_rate_quality", "breathing_rate_quality", "NONE",                   "na",      1,          1,     1,              0,      0, 0, 1001},
    {"minute_ventilation",     "minute_ventilation",     "",                       "ml/min",  1,          1,     13.28,          0,      0, 5, 36},
    {"tidal_volume",           "tidal_volume",           "",                       "ml",      1,          1,     13.28,          0,      0, 5, 37},
    {"minute_ventilation_cl",  "minute_ventilation",     "",                       "ml/min",  1,          1,     10,             0,      0, 5, 36},
    {"tidal_volume_ml",        "tidal_volume",           "",                       "ml",      1,          1,     1,              0,      0, 5, 37},
    {"activity",               "activity",               "",                       "G",       1,          1,     0.00390625,     0,      1, 8, 49},
    {"cadence",                "cadence",                "",                       "spm",     1,          1,     1,              0,      0, 0, 53},
    {"temperature_celcius",    "temperature_celcius",    "",                       "Celcius", 1,          1,     0.00390625,     0,      1, 8, 81},
    {"systolic_pressure",      "systolic_pressure",      "",                       "mmHg",    1,          1,     1,              0,      0, 5, 98},
    {"SPO2",                   "SPO2",                   "SPO2_quality",           "Percent", 1,          1,     1,              0,      0, 0, 66},
    {"SPO2_quality",           "SPO2_quality",           "NONE",                   "na",      1,          1,     1,              0,      0, 0, 1002},
    {"BATT_ST_CHANNEL_CHAR",   "BATT_ST_CHANNEL_CHAR",   "",                       "na",      1,          1,     1,              0,      0, 0, 247},
    {"TEMP_ST_CHANNEL_CHAR",   "TEMP_ST_CHANNEL_CHAR",   "",                       "na",      1,          1,     1,              0,      0, 0, 246},
    {"HRV_HF",                 "HRV_HF",                 "",                       "ms^2",    300,        300,   0.1,            0,      0, 8, 277},
    {"HRV_LF_normalized",      "HRV_LF_normalized",      "",                       "",        300,        300,   0.01,           0,      0, 8, 273},
    {"HRV_LF",                 "HRV_LF",                 "",                       "ms^2",    300,        300,   0.1,            0,      0, 8, 276},
    {"NN_over_RR",             "NN_over_RR",             "",                       "na",      300,        300,   0.01,           0,      0, 8, 274},
    {"ANN",                    "ANN",                    "",                       "s",       300,        300,   0.000244140625, 0,      0, 8, 271},
    {"SDNN",                   "SDNN",                   "",                       "s",       300,        300,   0.000244140625, 0,      0, 8, 272},
    {"HRV_triangular",         "HRV_triangular",         "",                       "na",      300,        300,   0.01,           0,      0, 5, 275},
    {"PPG",                    "PPG",                    "",                       "na",      0.015625,   0,     1,              0,      0, 5, 64},
}};
// clang-format on

}  // namespace tabulon
