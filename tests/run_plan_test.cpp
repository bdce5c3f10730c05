// The run plan of two recordings, pass by pass: which passes there are, their header rows and
// time bases, and the mode of a few of their writes. The end-to-end tests see only the tables a
// plan leaves; these pin the plan that -info sizes and the Python module reads.
#include "dataset/run_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace tabulon {
namespace {

// One line per pass: its kind and recording, header rows, time base, the group check, then the
// writes of the grouped table, QRS and heart_rate ("-" for a call without a table).
std::string describe(const RunPlan& plan) {
    std::string text;
    for (const PlannedPass& pass : plan.passes) {
        static const char* const kinds[] = {"dataset", "merged", "own"};
        static const char* const bases[] = {"zero", "relative", "absolute"};
        text += std::string(kinds[static_cast<int>(pass.kind)]) + " " + pass.source_directory +
                (pass.options.header ? " header " : " no-header ") + bases[static_cast<int>(pass.time_base)] + ":" +
                std::to_string(pass.time_base_ticks) + (pass.checks_groups ? " check" : "");
        for (const PlannedWrite& write : pass.writes) {
            const bool shown = write.kind == WriteKind::grouped ||
                               (write.event != nullptr && write.event->base_name == "QRS") ||
                               (write.sampled != nullptr && write.sampled->input_name == "heart_rate");
            if (!shown) continue;
            text += " | " + write.table.value_or("-");
            if (write.table) text += write.mode == TableMode::create ? " create" : " append";
            if (write.quality != nullptr) text += " +" + std::string(write.quality->input_name);
        }
        text += "\n";
    }
    return text;
}

TEST(RunPlan, PassesOfTwoRecordings) {
    // Relative start keys, as -info discovers them also for -epoch: the epoch base is the start.
    const DatasetRecordings two{1000, {{0, "d/record_1/", 1000}, {512, "d/record_2/", 1512}}};
    struct Case {
        const char* what;
        RunOptions options;
        std::string expected;
    };
    const Case cases[] = {
        {"no options",
         {},
         "merged d/record_1/ header relative:0 | QRS.csv create | QRS.csv create | heart_rate.csv create\n"
         "own d/record_1/ header zero:0 | - | QRS.csv create | heart_rate.csv create\n"
         "merged d/record_2/ no-header relative:512 | QRS.csv append | QRS.csv append | heart_rate.csv append\n"
         "own d/record_2/ header zero:0 | - | QRS.csv create | heart_rate.csv create\n"},
        {"-epoch -addquality",
         {.epoch = true, .add_quality = true},
         "merged d/record_1/ header absolute:1000 | QRS_epoch.csv create | QRS.csv create | heart_rate.csv create "
         "+heart_rate_quality\n"
         "own d/record_1/ header absolute:1000 | QRS_epoch.csv create | QRS.csv create | heart_rate.csv create "
         "+heart_rate_quality\n"
         "merged d/record_2/ no-header absolute:1512 | QRS_epoch.csv append | QRS.csv append | heart_rate.csv append "
         "+heart_rate_quality\n"
         "own d/record_2/ header absolute:1512 | QRS_epoch.csv create | QRS.csv create | heart_rate.csv create "
         "+heart_rate_quality\n"},
        {"-group -noheader",
         {.header = false, .group = true},
         "merged d/record_1/ no-header relative:0 | outputData.csv append\n"
         "own d/record_1/ no-header zero:0 check | outputData.csv append\n"
         "merged d/record_2/ no-header relative:512 | outputData.csv append\n"
         "own d/record_2/ no-header zero:0 check | outputData.csv append\n"},
        {"-noheader",
         {.header = false},
         "merged d/record_1/ no-header relative:0 | QRS.csv append | QRS.csv append | heart_rate.csv append\n"
         "own d/record_1/ no-header zero:0 | - | QRS.csv create | heart_rate.csv create\n"
         "merged d/record_2/ no-header relative:512 | QRS.csv append | QRS.csv append | heart_rate.csv append\n"
         "own d/record_2/ no-header zero:0 | - | QRS.csv create | heart_rate.csv create\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(plan_run(two, "d/", c.options)), c.expected) << c.what;

    // Without recordings the dataset directory is converted in place, in epoch time from its start.
    EXPECT_EQ(describe(plan_run({1000, {}}, "d/", {.epoch = true, .group = true})),
              "dataset d/ header absolute:1000 | outputData.csv create\n");
}

}  // namespace
}  // namespace tabulon
