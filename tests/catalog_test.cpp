// The channel catalogs, pinned row by row against a table written out here independently: an
// edit to a catalog row must show up as a failure in this one place.
#include <gtest/gtest.h>

#include <string>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "csv/grouped_table.h"

namespace tabulon {
namespace {

// One row as text: every field, so that a difference names the field.
std::string describe(const SampledChannel& c) {
    return std::string(c.input_name) + " | " + std::string(c.output_name) + " | quality " +
           std::string(c.quality_name) + (c.is_quality ? " | is quality" : "") + " | " + std::string(c.unit) + " | " +
           ::testing::PrintToString(c.sample_period) + " s from " + ::testing::PrintToString(c.first_sample_time) +
           " s | x " + ::testing::PrintToString(c.value_scale) + " + " + ::testing::PrintToString(c.value_offset) +
           (c.signed_samples ? " | signed" : " | unsigned") + " | %." + std::to_string(c.decimals) + "f | " +
           std::to_string(c.datatype);
}

std::string describe(const EventChannel& c) {
    return std::string(c.base_name) + " | " + std::string(c.epoch_base_name) + " | " + std::string(c.unit) + " | x " +
           ::testing::PrintToString(c.value_scale) + " + " + ::testing::PrintToString(c.value_offset) + " | %." +
           std::to_string(c.decimals) + "f | " + std::to_string(c.datatype);
}

TEST(Catalogs, EverySampledRow) {
    const SampledChannel expected[] = {
        {"ECG_I", "ECG_I", "", false, "mV", 0.00390625, 0, 0.0064, -8.704, true, 5, 4113},
        {"ECG_II", "ECG_II", "", false, "mV", 0.00390625, 0, 0.0064, -8.704, true, 5, 4114},
        {"ECG_III", "ECG_III", "", false, "mV", 0.00390625, 0, 0.0064, 0, true, 5, 4115},
        {"respiration_thoracic", "respiration_thoracic", "", false, "na", 0.0078125, 0, 1, 0, false, 5, 4129},
        {"respiration_abdominal", "respiration_abdominal", "", false, "na", 0.0078125, 0, 1, 0, false, 5, 4130},
        {"acceleration_X", "acceleration_X", "", false, "G", 0.015625, 0, 0.00390625, 0, true, 8, 4145},
        {"acceleration_Y", "acceleration_Y", "", false, "G", 0.015625, 0, 0.00390625, 0, true, 8, 4146},
        {"acceleration_Z", "acceleration_Z", "", false, "G", 0.015625, 0, 0.00390625, 0, true, 8, 4147},
        {"ppgdo", "ppgdo", "", false, "na", 0.015625, 0, 1, 0, false, 5, 64},
        {"ppgDisc", "ppgDisc", "", false, "na", 0.015625, 0, 1, 0, false, 0, 64},
        {"ppgOOT", "ppgOOT", "", false, "na", 0.015625, 0, 1, 0, false, 5, 64},
        {"heart_rate", "heart_rate", "heart_rate_quality", false, "bpm", 1, 1, 1, 0, false, 0, 19},
        {"heart_rate_quality", "heart_rate_quality", "", true, "na", 1, 1, 1, 0, false, 0, 1000},
        {"breathing_rate", "breathing_rate", "breathing_rate_quality", false, "rpm", 1, 1, 1, 0, false, 0, 33},
        {"breathing_rate_quality", "breathing_rate_quality", "", true, "na", 1, 1, 1, 0, false, 0, 1001},
        {"minute_ventilation", "minute_ventilation", "", false, "ml/min", 1, 1, 13.28, 0, false, 5, 36},
        {"tidal_volume", "tidal_volume", "", false, "ml", 1, 1, 13.28, 0, false, 5, 37},
        {"minute_ventilation_cl", "minute_ventilation", "", false, "ml/min", 1, 1, 10, 0, false, 5, 36},
        {"tidal_volume_ml", "tidal_volume", "", false, "ml", 1, 1, 1, 0, false, 5, 37},
        {"activity", "activity", "", false, "G", 1, 1, 0.00390625, 0, true, 8, 49},
        {"cadence", "cadence", "", false, "spm", 1, 1, 1, 0, false, 0, 53},
        {"temperature_celcius", "temperature_celcius", "", false, "Celcius", 1, 1, 0.00390625, 0, true, 8, 81},
        {"systolic_pressure", "systolic_pressure", "", false, "mmHg", 1, 1, 1, 0, false, 5, 98},
        {"SPO2", "SPO2", "SPO2_quality", false, "Percent", 1, 1, 1, 0, false, 0, 66},
        {"SPO2_quality", "SPO2_quality", "", true, "na", 1, 1, 1, 0, false, 0, 1002},
        {"BATT_ST_CHANNEL_CHAR", "BATT_ST_CHANNEL_CHAR", "", false, "na", 1, 1, 1, 0, false, 0, 247},
        {"TEMP_ST_CHANNEL_CHAR", "TEMP_ST_CHANNEL_CHAR", "", false, "na", 1, 1, 1, 0, false, 0, 246},
        {"HRV_HF", "HRV_HF", "", false, "ms^2", 300, 300, 0.1, 0, false, 8, 277},
        {"HRV_LF_normalized", "HRV_LF_normalized", "", false, "", 300, 300, 0.01, 0, false, 8, 273},
        {"HRV_LF", "HRV_LF", "", false, "ms^2", 300, 300, 0.1, 0, false, 8, 276},
        {"NN_over_RR", "NN_over_RR", "", false, "na", 300, 300, 0.01, 0, false, 8, 274},
        {"ANN", "ANN", "", false, "s", 300, 300, 0.000244140625, 0, false, 8, 271},
        {"SDNN", "SDNN", "", false, "s", 300, 300, 0.000244140625, 0, false, 8, 272},
        {"HRV_triangular", "HRV_triangular", "", false, "na", 300, 300, 0.01, 0, false, 5, 275},
        {"PPG", "PPG", "", false, "na", 0.015625, 0, 1, 0, false, 5, 64},
    };
    ASSERT_EQ(std::size(expected), sampled_channels.size());
    for (std::size_t row = 0; row < sampled_channels.size(); ++row)
        EXPECT_EQ(describe(sampled_channels[row]), describe(expected[row])) << "row " << row;
}

TEST(Catalogs, EveryEventRow) {
    const EventChannel expected[] = {
        {"QRS", "QRS_epoch", "na", 1, 0, 0, 17},
        {"RR_interval", "RR_interval_epoch", "s", 0.00390625, 0, 8, 18},
        {"inspiration", "inspiration_epoch", "na", 1, 0, 0, 34},
        {"expiration", "expiration_epoch", "", 1, 0, 0, 35},
        {"step", "step_epoch", "step", 1, 0, 0, 52},
        {"PTT", "PTT_epoch", "s", 0.00390625, 0, 8, 97},
        {"device_position", "device_position_epoch", "na", 1, 0, 0, 269},
        {"sleep_position", "sleep_position_epoch", "na", 1, 0, 0, 270},
        {"sleep_phase", "sleep_phase_epoch", "ma", 1, 0, 0, 280},
        {"NN_interval", "NN_interval_epoch", "s", 0.00390625, 0, 8, 318},
        {"RR_interval_realigned", "RR_interval_realigned_epoch", "s", 0.00390625, 0, 8, 319},
        {"RR_interval_quality", "RR_interval_quality_epoch", "na", 1, 0, 0, 1004},
    };
    ASSERT_EQ(std::size(expected), event_channels.size());
    for (std::size_t row = 0; row < event_channels.size(); ++row)
        EXPECT_EQ(describe(event_channels[row]), describe(expected[row])) << "row " << row;
}

// Names that rows refer to by name must name rows: quality channels and grouped columns.
TEST(Catalogs, NamedRowsExist) {
    for (const SampledChannel& channel : sampled_channels) {
        if (channel.quality_name.empty()) continue;
        const SampledChannel* quality = sampled_channel_named(channel.quality_name);
        ASSERT_NE(quality, nullptr) << channel.input_name;
        EXPECT_TRUE(quality->is_quality) << channel.input_name;
    }
    for (std::size_t column = 0; column < grouped_channel_names.size(); ++column) {
        ASSERT_NE(grouped_channels()[column], nullptr) << grouped_channel_names[column];
        EXPECT_EQ(grouped_channels()[column]->sample_period, 1.0) << grouped_channel_names[column];
    }
}

}  // namespace
}  // namespace tabulon
