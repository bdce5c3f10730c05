// The dataset conversion called directly opens the dataset as the command line does: the version
// gate comes first, also for a caller that is not the command line.
#include "dataset/dataset_conversion.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

TEST(DatasetConversion, MissingInformationFileIsRefused) {
    testing::TempDir dir;
    ::testing::internal::CaptureStdout();
    const DatasetResult result = convert_dataset(dir.str(), RunOptions{});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              dir.str() + "/info.json. is missing, Please redownload. Aborted.");
    EXPECT_TRUE(result.failed);
    EXPECT_FALSE(result.counted);
    EXPECT_TRUE(testing::snapshot(dir.path()).empty());
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// A listing whose system fails after the first entry.
class FailingListing final : public FileSystem {
public:
    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
        return stdio_file_system().open(path, mode);
    }
    bool next_entry_fails() override { return true; }
};

// Discovery that cannot read the dataset directory to its end stops before any table.
TEST(DatasetConversion, ListingThatFailsMidwayIsReported) {
    testing::TempDir dir;
    testing::write_file(dir.path() / "info.json", testing::info_json(300000000000));
    testing::write_file(dir.path() / "record_1" / "info.json", testing::info_json(300000000000));
    testing::write_file(dir.path() / "record_1" / "heart_rate.wav", testing::wav_bytes({72}));
    const auto before = testing::snapshot(dir.path());
    FailingListing failing;
    const ScopedFileSystem installed(failing);
    ::testing::internal::CaptureStdout();
    const DatasetResult result = convert_dataset(dir.str(), RunOptions{});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), dir.str() + " cannot be read. Aborted\n");
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.converted_files, 0);
    EXPECT_EQ(testing::snapshot(dir.path()), before);
}

}  // namespace
}  // namespace tabulon
