// The writes of a run's plan that have something to do, as the Python module builds its frames
// from them: the writes of present raw files only, the merged tables' or a recording's own, the
// refusal of a write that would give up, group mode's check, and one table's writes.
#include "dataset/present_writes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_files.h"

namespace tabulon {
namespace {

// One line per write: its table and mode, its source directory within the dataset directory
// `root` and its raw files, and its refusal.
std::string describe(const std::vector<PresentWrite>& writes, const std::string& root) {
    std::string text;
    for (const PresentWrite& present : writes) {
        const PlannedWrite& write = present.write;
        text += write.table->name() + (write.table->mode == TableMode::create ? " create " : " append ");
        text += write.source_directory.substr(root.size());
        for (const std::string& input : write.inputs) text += " " + input;
        text += present.refusal ? " refused: " + present.refusal->text : "\n";  // a message ends its line
    }
    return text;
}

std::string describe(const Refused<std::vector<PresentWrite>>& writes, const std::string& root) {
    return writes ? describe(*writes, root) : "refused: " + writes.refusal().text;
}

class PresentWrites : public ::testing::Test {
protected:
    // Two recordings, holding the (empty) raw files `first` and `second`.
    void make(const std::vector<std::string>& first, const std::vector<std::string>& second) {
        for (const std::string& file : first) testing::write_file(root_.path() / "record_1" / file, "");
        for (const std::string& file : second) testing::write_file(root_.path() / "record_2" / file, "");
        dataset_.slash = d_;
        dataset_.dataset_start = 1000;
        dataset_.recordings = {{"record_1", d_ + "record_1/", 1000, 0}, {"record_2", d_ + "record_2/", 1512, 512}};
    }
    RunPlan plan(const RunOptions& options) const {
        return plan_run(dataset_, options, OutputTree(std::nullopt, options));
    }

    testing::TempDir root_;
    std::string d_ = root_.slash();
    OpenedDataset dataset_;
};

TEST_F(PresentWrites, PresentRawFilesOnlyWithTheRefusalOfAMissingQualityFile) {
    make({"QRS.csv", "QRS.hxd", "heart_rate.wav", "heart_rate_quality.wav"}, {"QRS.hxd", "heart_rate.wav"});
    const RunPlan with_quality = plan({.add_quality = true});
    const std::string missing = "quality signal file missing. Aborted\n";
    EXPECT_EQ(describe(present_writes(with_quality), d_),
              "QRS create record_1/ QRS.csv\n"
              "QRS create record_1/ QRS.hxd\n"
              "heart_rate create record_1/ heart_rate.wav heart_rate_quality.wav\n"
              "QRS append record_2/ QRS.hxd\n"
              "heart_rate append record_2/ heart_rate.wav heart_rate_quality.wav refused: " +
                  missing);
    // A recording's own: its event table is its own input (no table without -epoch).
    EXPECT_EQ(describe(present_writes(with_quality, &dataset_.recordings[1]), d_),
              "QRS create record_2/ QRS.hxd\n"
              "heart_rate create record_2/ heart_rate.wav heart_rate_quality.wav refused: " +
                  missing);
    EXPECT_EQ(describe(present_writes(plan({}), &dataset_.recordings[0]), d_),
              "QRS create record_1/ QRS.hxd\n"
              "heart_rate create record_1/ heart_rate.wav\n"
              "heart_rate_quality create record_1/ heart_rate_quality.wav\n");

    // The merged QRS table: the stream's table, created anew, drops the re-timed table's rows.
    Refused<std::vector<PresentWrite>> merged = present_writes(with_quality);
    ASSERT_TRUE(merged);
    EXPECT_EQ(describe(writes_of_table(*merged, "QRS"), d_),
              "QRS create record_1/ QRS.hxd\n"
              "QRS append record_2/ QRS.hxd\n");
    EXPECT_EQ(describe(writes_of_table(*merged, "SPO2"), d_), "");
}

TEST_F(PresentWrites, GroupModeRefusesRecordingsOfOtherGroupedChannels) {
    make({"heart_rate.wav", "breathing_rate.wav"}, {"heart_rate.wav"});
    const RunPlan grouped = plan({.group = true});
    const std::string mismatch(grouped_mismatch_message);
    EXPECT_EQ(describe(present_writes(grouped), d_), "refused: " + mismatch);
    // As the conversion, which writes a recording's own table before it checks the recording.
    EXPECT_EQ(describe(present_writes(grouped, &dataset_.recordings[1]), d_),
              "outputData create record_2/ heart_rate.wav\n");
    EXPECT_EQ(describe(present_writes(plan({.group = true, .merged_only = true})), d_), "refused: " + mismatch);
}

}  // namespace
}  // namespace tabulon
