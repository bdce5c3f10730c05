// The run plan of two recordings, pass by pass: which passes there are, their header rows and
// time bases, and the mode of a few of their writes. The end-to-end tests see only the tables a
// plan leaves; these pin the plan that -info sizes and the Python module reads.
#include "dataset/run_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_files.h"

namespace tabulon {
namespace {

// One line per pass: its kind and recording, header rows, time base, the group check, then the
// writes of the grouped table, QRS and heart_rate ("-" for a call without a table), with the
// dataset directory `root` shown as "d/".
std::string describe(const RunPlan& plan, const std::string& root) {
    std::string text;
    const auto shown_path = [&](std::string path) {
        return path.starts_with(root) ? "d/" + path.substr(root.size()) : path;
    };
    for (const PlannedPass& pass : plan.passes) {
        static const char* const kinds[] = {"dataset", "merged", "own"};
        static const char* const bases[] = {"zero", "relative", "absolute"};
        text += std::string(kinds[static_cast<int>(pass.kind)]) + " " + shown_path(pass.source_directory) +
                (pass.options.header ? " header " : " no-header ") + bases[static_cast<int>(pass.time_base)] + ":" +
                std::to_string(pass.time_base_ticks) + (pass.checks_groups ? " check" : "");
        for (const PlannedWrite& write : pass.writes) {
            const bool shown =
                write.kind == WriteKind::grouped || (write.event != nullptr && write.event->base_name == "QRS") ||
                (write.kind == WriteKind::sampled && write.columns[0].channel->input_name == "heart_rate");
            if (!shown) continue;
            text += " | " + (write.table ? write.table->file_name : std::string("-"));
            if (write.table) text += write.table->mode == TableMode::create ? " create" : " append";
            for (const SampledColumn& column : write.columns)
                if (column.quality) text += " +" + std::string(column.channel->input_name);
            if (write.kind == WriteKind::grouped) text += " " + std::to_string(write.columns.size()) + " columns";
        }
        text += "\n";
    }
    return text;
}

TEST(RunPlan, PassesOfTwoRecordings) {
    // Each recording holds the raw files of two grouped channels.
    const testing::TempDir root;
    const std::string d = root.slash();
    for (const char* recording : {"record_1", "record_2"})
        for (const char* file : {"heart_rate.wav", "breathing_rate.wav"})
            testing::write_file(root.path() / recording / file, std::string(44, '\0'));
    OpenedDataset two;
    two.slash = d;
    two.dataset_start = 1000;
    two.recordings = {{"record_1", d + "record_1/", 1000, 0}, {"record_2", d + "record_2/", 1512, 512}};
    const OutputTree in_place(std::nullopt, RunOptions{});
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
         "merged d/record_1/ no-header relative:0 | outputData.csv append 2 columns\n"
         "own d/record_1/ no-header zero:0 check | outputData.csv append 2 columns\n"
         "merged d/record_2/ no-header relative:512 | outputData.csv append 2 columns\n"
         "own d/record_2/ no-header zero:0 check | outputData.csv append 2 columns\n"},
        {"-noheader",
         {.header = false},
         "merged d/record_1/ no-header relative:0 | QRS.csv append | QRS.csv append | heart_rate.csv append\n"
         "own d/record_1/ no-header zero:0 | - | QRS.csv create | heart_rate.csv create\n"
         "merged d/record_2/ no-header relative:512 | QRS.csv append | QRS.csv append | heart_rate.csv append\n"
         "own d/record_2/ no-header zero:0 | - | QRS.csv create | heart_rate.csv create\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(plan_run(two, c.options, in_place), d), c.expected) << c.what;

    // Without recordings the dataset directory is converted in place, in epoch time from its start:
    // a grouped table only of the grouped files it holds.
    OpenedDataset flat;
    flat.slash = d + "record_1/";
    flat.dataset_start = 1000;
    EXPECT_EQ(describe(plan_run(flat, {.epoch = true, .group = true}, in_place), d),
              "dataset d/record_1/ header absolute:1000 | outputData.csv create 2 columns\n");
    flat.slash = d;
    EXPECT_EQ(describe(plan_run(flat, {.epoch = true, .group = true}, in_place), d),
              "dataset d/ header absolute:1000\n");
}

}  // namespace
}  // namespace tabulon
