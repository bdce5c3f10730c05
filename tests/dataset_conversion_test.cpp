// The dataset conversion called directly: the refusal that the run never reaches through the
// command line, since the version gate opens the same information file first.
#include "dataset/dataset_conversion.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace tabulon {
namespace {

TEST(DatasetConversion, MissingInformationFileIsRefused) {
    testing::TempDir dir;
    std::int32_t counter = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(convert_dataset(dir.str(), 4, counter), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), dir.str() + "/info.json is missing. Please redownload. Aborted.");
    EXPECT_EQ(counter, 0);
    EXPECT_TRUE(testing::snapshot(dir.path()).empty());
}

}  // namespace
}  // namespace tabulon
