// The channel catalogs, pinned row by row against a table written out here independently: an
// edit to a catalog row must show up as a failure in this one place.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "catalog/ticks.h"
#include "csv/grouped_table.h"
#include "edf/edf_signals.h"

namespace tabulon {
namespace {

// One row as text: every field, so that a difference names the field.
std::string describe(const SampledChannel& c) {
    // A flag that is false adds no word, while the sign of the samples is spelled out either way.
    // Two rows compare as one text, and a failure prints both in full.
    return std::string(c.input_name) + " | " + std::string(c.output_name) + " | quality " +
           std::string(c.quality_name) + (c.is_quality ? " | is quality" : "") + (c.grouped ? " | grouped" : "") +
           " | " + std::string(c.unit) + " | EDF " + std::string(c.edf_label) + " by " + std::string(c.edf_transducer) +
           " | " + ::testing::PrintToString(c.sample_period) + " s from " +
           ::testing::PrintToString(c.first_sample_time) + " s | x " + ::testing::PrintToString(c.value_scale) + " + " +
           ::testing::PrintToString(c.value_offset) + (c.signed_samples ? " | signed" : " | unsigned") + " | %." +
           std::to_string(c.decimals) + "f | " + std::to_string(c.datatype);
}

// The counterpart for event rows, built the same way so that one comparison covers a whole row.
// The QRS row reads "QRS | QRS_epoch | na | per beat | x 1 + 0 | %.0f | 17".
std::string describe(const EventChannel& c) {
    return std::string(c.base_name) + " | " + std::string(c.epoch_base_name) + " | " + std::string(c.unit) +
           (c.interval ? " | interval" : "") + (c.per_beat ? " | per beat" : "") + " | x " +
           ::testing::PrintToString(c.value_scale) + " + " + ::testing::PrintToString(c.value_offset) + " | %." +
           std::to_string(c.decimals) + "f | " + std::to_string(c.datatype);
}

// Compares by position, so moving a row fails here just as changing one does. The expected rows
// are filled in member order: a member added to SampledChannel anywhere but at the end shifts the
// values behind it, and a new member needs its place in describe as well, or a difference in it
// goes unseen. Rows may repeat an output name, as minute_ventilation and minute_ventilation_cl do
// with the scales 13.28 and 10, so the input name tells them apart.
TEST(Catalogs, EverySampledRow) {
    // clang-format off
    const SampledChannel expected[] = {
        {"ECG_I", "ECG_I", "", false, false, "mV", "ECG I", "ECG electrode", 0.00390625, 0, 0.0064, -8.704, true, 5, 4113},
        {"ECG_II", "ECG_II", "", false, false, "mV", "ECG II", "ECG electrode", 0.00390625, 0, 0.0064, -8.704, true, 5, 4114},
        {"ECG_III", "ECG_III", "", false, false, "mV", "ECG III", "ECG electrode", 0.00390625, 0, 0.0064, 0, true, 5, 4115},
        {"respiration_thoracic", "respiration_thoracic", "", false, false, "na", "Resp thoracic", "respiration band", 0.0078125, 0, 1, 0, false, 5, 4129},
        {"respiration_abdominal", "respiration_abdominal", "", false, false, "na", "Resp abdominal", "respiration band", 0.0078125, 0, 1, 0, false, 5, 4130},
        {"acceleration_X", "acceleration_X", "", false, false, "G", "Accel X", "accelerometer", 0.015625, 0, 0.00390625, 0, true, 8, 4145},
        {"acceleration_Y", "acceleration_Y", "", false, false, "G", "Accel Y", "accelerometer", 0.015625, 0, 0.00390625, 0, true, 8, 4146},
        {"acceleration_Z", "acceleration_Z", "", false, false, "G", "Accel Z", "accelerometer", 0.015625, 0, 0.00390625, 0, true, 8, 4147},
        {"ppgdo", "ppgdo", "", false, false, "na", "PPG DO", "PPG sensor", 0.015625, 0, 1, 0, false, 5, 64},
        {"ppgDisc", "ppgDisc", "", false, false, "na", "PPG disc", "PPG sensor", 0.015625, 0, 1, 0, false, 0, 64},
        {"ppgOOT", "ppgOOT", "", false, false, "na", "PPG OOT", "PPG sensor", 0.015625, 0, 1, 0, false, 5, 64},
        {"heart_rate", "heart_rate", "heart_rate_quality", false, true, "bpm", "Heart rate", "derived", 1, 1, 1, 0, false, 0, 19},
        {"heart_rate_quality", "heart_rate_quality", "", true, true, "na", "Heart rate qual", "derived", 1, 1, 1, 0, false, 0, 1000},
        {"breathing_rate", "breathing_rate", "breathing_rate_quality", false, true, "rpm", "Breathing rate", "derived", 1, 1, 1, 0, false, 0, 33},
        {"breathing_rate_quality", "breathing_rate_quality", "", true, true, "na", "Breath rate qual", "derived", 1, 1, 1, 0, false, 0, 1001},
        {"minute_ventilation", "minute_ventilation", "", false, false, "ml/min", "Minute vent", "derived", 1, 1, 13.28, 0, false, 5, 36},
        {"tidal_volume", "tidal_volume", "", false, false, "ml", "Tidal volume", "derived", 1, 1, 13.28, 0, false, 5, 37},
        {"minute_ventilation_cl", "minute_ventilation", "", false, true, "ml/min", "Minute vent cl", "derived", 1, 1, 10, 0, false, 5, 36},
        {"tidal_volume_ml", "tidal_volume", "", false, true, "ml", "Tidal volume ml", "derived", 1, 1, 1, 0, false, 5, 37},
        {"activity", "activity", "", false, true, "G", "Activity", "derived", 1, 1, 0.00390625, 0, true, 8, 49},
        {"cadence", "cadence", "", false, true, "spm", "Cadence", "derived", 1, 1, 1, 0, false, 0, 53},
        {"temperature_celcius", "temperature_celcius", "", false, true, "Celcius", "Temperature", "temperature sensor", 1, 1, 0.00390625, 0, true, 8, 81},
        {"systolic_pressure", "systolic_pressure", "", false, true, "mmHg", "Systolic press", "derived", 1, 1, 1, 0, false, 5, 98},
        {"SPO2", "SPO2", "SPO2_quality", false, true, "Percent", "SpO2", "derived", 1, 1, 1, 0, false, 0, 66},
        {"SPO2_quality", "SPO2_quality", "", true, true, "na", "SpO2 quality", "derived", 1, 1, 1, 0, false, 0, 1002},
        {"BATT_ST_CHANNEL_CHAR", "BATT_ST_CHANNEL_CHAR", "", false, true, "na", "Battery state", "device state", 1, 1, 1, 0, false, 0, 247},
        {"TEMP_ST_CHANNEL_CHAR", "TEMP_ST_CHANNEL_CHAR", "", false, true, "na", "Temp state", "device state", 1, 1, 1, 0, false, 0, 246},
        {"HRV_HF", "HRV_HF", "", false, false, "ms^2", "HRV HF", "derived", 300, 300, 0.1, 0, false, 8, 277},
        {"HRV_LF_normalized", "HRV_LF_normalized", "", false, false, "", "HRV LF norm", "derived", 300, 300, 0.01, 0, false, 8, 273},
        {"HRV_LF", "HRV_LF", "", false, false, "ms^2", "HRV LF", "derived", 300, 300, 0.1, 0, false, 8, 276},
        {"NN_over_RR", "NN_over_RR", "", false, false, "na", "NN over RR", "derived", 300, 300, 0.01, 0, false, 8, 274},
        {"ANN", "ANN", "", false, false, "s", "ANN", "derived", 300, 300, 0.000244140625, 0, false, 8, 271},
        {"SDNN", "SDNN", "", false, false, "s", "SDNN", "derived", 300, 300, 0.000244140625, 0, false, 8, 272},
        {"HRV_triangular", "HRV_triangular", "", false, false, "na", "HRV triangular", "derived", 300, 300, 0.01, 0, false, 5, 275},
        {"PPG", "PPG", "", false, false, "na", "PPG", "PPG sensor", 0.015625, 0, 1, 0, false, 5, 64},
    };
    // clang-format on
    ASSERT_EQ(std::size(expected), sampled_channels.size());
    // The loop runs to the catalog's size but also indexes the expected rows, so the size check
    // above has to end the test on a mismatch instead of letting it read past the array.
    for (std::size_t row = 0; row < sampled_channels.size(); ++row)
        EXPECT_EQ(describe(sampled_channels[row]), describe(expected[row])) << "row " << row;
}

// The same comparison for the event rows, again by position and in member order. The scale
// 0.00390625 is 1/256, which a double holds exactly, so the expected value and the catalog's can
// match without a tolerance.
TEST(Catalogs, EveryEventRow) {
    const EventChannel expected[] = {
        {"QRS", "QRS_epoch", "na", false, true, 1, 0, 0, 17},
        {"RR_interval", "RR_interval_epoch", "s", true, true, 0.00390625, 0, 8, 18},
        {"inspiration", "inspiration_epoch", "na", false, false, 1, 0, 0, 34},
        {"expiration", "expiration_epoch", "", false, false, 1, 0, 0, 35},
        {"step", "step_epoch", "step", false, false, 1, 0, 0, 52},
        {"PTT", "PTT_epoch", "s", true, true, 0.00390625, 0, 8, 97},
        {"device_position", "device_position_epoch", "na", false, false, 1, 0, 0, 269},
        {"sleep_position", "sleep_position_epoch", "na", false, false, 1, 0, 0, 270},
        {"sleep_phase", "sleep_phase_epoch", "ma", false, false, 1, 0, 0, 280},
        {"NN_interval", "NN_interval_epoch", "s", true, true, 0.00390625, 0, 8, 318},
        {"RR_interval_realigned", "RR_interval_realigned_epoch", "s", true, true, 0.00390625, 0, 8, 319},
        {"RR_interval_quality", "RR_interval_quality_epoch", "na", false, true, 1, 0, 0, 1004},
    };
    // Has to be an ASSERT: with a row more in the catalog than here, the loop would read behind
    // the expected rows.
    ASSERT_EQ(std::size(expected), event_channels.size());
    for (std::size_t row = 0; row < event_channels.size(); ++row)
        EXPECT_EQ(describe(event_channels[row]), describe(expected[row])) << "row " << row;
}

// What the code takes from the rows without checking them: names that find one row, labels and
// units that fit EDF+'s fields, and rows that share a table or the grouped table's clock agreeing.
TEST(Catalogs, RowsKeepTheirPromises) {
    // Folding the sampled table names through a set first keeps rows that share a table from
    // failing the duplicate check below. A clash with an event, epoch or grouped table still fails
    // there.
    std::set<std::string> tables;  // rows of raw files may share a table
    for (const SampledChannel& channel : sampled_channels) tables.insert(table_name(channel));
    // A group of names that must be non-empty, distinct among themselves and no longer than the
    // limit. Groups are checked apart, so one name may stand in two of them, as an input name and
    // an EDF label can.
    struct Distinct {
        std::string what;
        std::vector<std::string> names;
        std::size_t longest;  // characters
    };
    // The loops below fill the groups by index, so their order here has to match the indices 0 to
    // 3. The limit of 16 is the width of the label field in an EDF signal header, and "Breath rate
    // qual" already uses all of it.
    std::vector<Distinct> cases{{"sampled input name", {}, 64},
                                {"EDF label", {}, 16},
                                {"event base name", {}, 64},
                                {"table name", {tables.begin(), tables.end()}, 128}};
    for (const SampledChannel& channel : sampled_channels) {
        cases[0].names.emplace_back(channel.input_name);
        cases[1].names.emplace_back(channel.edf_label);
    }
    for (const EventChannel& channel : event_channels) {
        cases[2].names.emplace_back(channel.base_name);
        cases[3].names.push_back(event_table_name(channel));
        cases[3].names.push_back(epoch_table_name(channel));
    }
    // Goes in with the sampled, event and epoch tables, so that a channel whose table took the
    // grouped table's name would fail as a duplicate.
    cases[3].names.emplace_back(grouped_table_name);
    for (Distinct& names : cases) {
        std::set<std::string> seen;
        for (const std::string& name : names.names) {
            EXPECT_FALSE(name.empty()) << names.what;
            EXPECT_LE(name.size(), names.longest) << names.what << " " << name;
            // insert reports false in second when the name is already in the set, which makes the
            // second occurrence the one that fails and is named.
            EXPECT_TRUE(seen.insert(name).second) << names.what << " " << name;
        }
    }

    // Gathers the quality rows that some channel refers to, for the loop at the end of the test.
    std::set<std::string_view> qualities_named;
    for (const SampledChannel& channel : sampled_channels) {
        EXPECT_FALSE(channel.edf_transducer.empty()) << channel.input_name;
        // An EDF signal header gives the transducer 80 characters and the physical dimension 8.
        EXPECT_LE(channel.edf_transducer.size(), 80U) << channel.input_name;
        EXPECT_LE(edf_dimension(channel).size(), 8U) << channel.input_name;
        if (!channel.quality_name.empty()) {
            const SampledChannel* quality = sampled_channel_named(channel.quality_name);
            // Ends the test on a name that finds no row, since the checks after it dereference the
            // pointer.
            ASSERT_NE(quality, nullptr) << channel.input_name;
            EXPECT_TRUE(quality->is_quality) << channel.input_name;
            // With quality added to a table, both values stand on one line, as in
            // "1.00000000,72,3". That needs one sample period for the two rows, and both in or
            // both out of the grouped table.
            EXPECT_EQ(quality->grouped, channel.grouped) << channel.input_name;
            EXPECT_EQ(quality->sample_period, channel.sample_period) << channel.input_name;
            qualities_named.insert(quality->input_name);
        }
        // One table, one header and one clock: the rows that share it agree on them.
        if (const SampledChannel* earlier = earlier_channel_of_table(channel)) {
            // tidal_volume and tidal_volume_ml show what may differ: both are in ml with datatype
            // 37 and start at 1 s with a period of 1 s, but their scales are 13.28 and 1. The
            // scale belongs to the row and is therefore not compared.
            EXPECT_EQ(earlier->unit, channel.unit) << channel.input_name;
            EXPECT_EQ(earlier->datatype, channel.datatype) << channel.input_name;
            EXPECT_EQ(earlier->sample_period, channel.sample_period) << channel.input_name;
            EXPECT_EQ(earlier->first_sample_time, channel.first_sample_time) << channel.input_name;
        }
        // The grouped table times every row by its first column's clock.
        if (channel.grouped) {
            // Comparing with the first column is enough, since two channels that agree with it
            // agree with each other. The grouped rows expected above have a period of 1 s and
            // their first sample at 1 s.
            EXPECT_EQ(channel.sample_period, grouped_channels().front()->sample_period) << channel.input_name;
            EXPECT_EQ(channel.first_sample_time, grouped_channels().front()->first_sample_time) << channel.input_name;
        }
    }
    // Needs the complete set, so it cannot be merged into the loop above, where a quality row may
    // come up before a later channel names it. It adds the reverse check: a row marked as quality
    // that no channel refers to fails.
    for (const SampledChannel& channel : sampled_channels)
        EXPECT_EQ(channel.is_quality, qualities_named.contains(channel.input_name)) << channel.input_name;
}

// Dates of -info, EDF+ headers and the EDF+ year check: the calendar against std::chrono's.
TEST(Ticks, UtcTimeIsTheCalendarsTime) {
    using namespace std::chrono;
    // A count is whole seconds times 256 plus the ticks into that second, so the 128 in the leap
    // day case is half a second. For negative counts the second is rounded down: -1 is second -1
    // with tick 255, and the last case is second -5000000001 with tick 253.
    const std::int64_t cases[] = {0,                               // 1970-01-01
                                  -1,                              // the tick before, in 1969
                                  951825600LL * 256 + 128,         // 2000-02-29 12:00:00.5
                                  473385600LL * 256,               // 1985-01-01, the first EDF+ year
                                  3629145599LL * 256 + 255,        // 2084-12-31 23:59:59, the last
                                  std::int64_t{0x7FFFFFFF} * 256,  // 2038-01-19 03:14:07
                                  -5000000000LL * 256 - 3};        // 1811
    for (const std::int64_t ticks : cases) {
        const UtcTime time = utc_time(ticks);
        // The reference takes its seconds from whole_seconds_of, so a mistake there could reach
        // both sides of the comparison. The next test checks that function against plain division.
        const sys_seconds seconds{std::chrono::seconds(whole_seconds_of(ticks))};
        // floor rounds toward the past, where a plain duration_cast would round toward 1970.
        // Second -1 thus falls on 1969-12-31 with 86399 seconds left over, which is 23:59:59, and
        // the time of day stays non-negative.
        const sys_days day = floor<days>(seconds);
        const year_month_day date(day);
        const hh_mm_ss<std::chrono::seconds> clock(seconds - day);
        EXPECT_EQ(time.year, static_cast<int>(date.year())) << ticks;
        // A chrono month or day converts explicitly to unsigned and not to int, hence the two
        // casts.
        EXPECT_EQ(time.month, static_cast<int>(static_cast<unsigned>(date.month()))) << ticks;
        EXPECT_EQ(time.day, static_cast<int>(static_cast<unsigned>(date.day()))) << ticks;
        EXPECT_EQ(time.hour, clock.hours().count()) << ticks;
        EXPECT_EQ(time.minute, clock.minutes().count()) << ticks;
        EXPECT_EQ(time.second, clock.seconds().count()) << ticks;
        EXPECT_EQ(time.tick, static_cast<int>(ticks - whole_seconds_of(ticks) * ticks_per_second)) << ticks;
        EXPECT_GE(time.tick, 0) << ticks;
    }
}

// Every tick count has a date: at the ends of the range the fields stay in theirs, and the date
// counts back to the same tick (days from the civil date, H. Hinnant's days_from_civil).
TEST(Ticks, UtcTimeOfEveryTickCount) {
    // INT64_MIN and INT64_MAX - 255 are multiples of 256, so the counts cover the first and last
    // tick of the first second and of the last one. These dates lie more than a billion years from
    // 1970, beyond the years std::chrono::year can hold, so the check counts the days itself.
    for (const std::int64_t ticks : {INT64_MIN, INT64_MIN + 1, INT64_MIN + 255, INT64_MAX - 255, INT64_MAX}) {
        const UtcTime time = utc_time(ticks);
        // The ranges need checks of their own, because the sum below would not notice fields that
        // cancel out, such as a minute too many with 60 seconds too few.
        EXPECT_TRUE(time.month >= 1 && time.month <= 12 && time.day >= 1 && time.day <= 31) << ticks;
        EXPECT_TRUE(time.hour >= 0 && time.hour <= 23 && time.minute >= 0 && time.minute <= 59) << ticks;
        EXPECT_TRUE(time.second >= 0 && time.second <= 59 && time.tick >= 0 && time.tick <= 255) << ticks;
        // Years are counted from March, which puts the leap day at the end, so January and
        // February belong to the year before.
        const std::int64_t year = time.year - (time.month <= 2 ? 1 : 0);
        // Division truncates toward zero, so negative years are shifted by 399 to round down: year
        // -1 gives era -1, and its year of the era is 399, not -1.
        const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
        const std::int64_t year_of_era = year - era * 400;
        // The five months from March to July have 153 days, and so do the next five. The rounded
        // division gives the days before each month: 0 for March, 31 for April, 337 for February.
        const std::int64_t day_of_year =
            (153 * (time.month > 2 ? time.month - 3 : time.month + 9) + 2) / 5 + time.day - 1;
        // No term for the 400-year rule is needed: that leap day is the last day of the era, day
        // 146096, and comes in through day_of_year.
        const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
        // An era has 146097 days, and 719468 is the number of days from 0000-03-01 to 1970-01-01.
        // For 1970-01-01 the year is 1969, the era 4 and the year of the era 369. Day 306 of that
        // year is day 135080 of the era, and 4 * 146097 + 135080 - 719468 is 0.
        const std::int64_t days = era * 146097 + day_of_era - 719468;
        const std::int64_t seconds = days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
        EXPECT_EQ(seconds, whole_seconds_of(ticks)) << ticks;
        // Rounds down by hand: the quotient drops by one when the remainder is negative. INT64_MIN
        // leaves no remainder and keeps its quotient, while INT64_MIN + 1 leaves -255 and is taken
        // down to the same second.
        EXPECT_EQ(whole_seconds_of(ticks), ticks / 256 - (ticks % 256 < 0 ? 1 : 0)) << ticks;
    }
}

}  // namespace
}  // namespace tabulon
