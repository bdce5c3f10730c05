// Every entry point opens a dataset the same way: the conversion, -edf, -report and -info refuse
// the same datasets with the same message, before anything is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_fixture.h"

namespace tabulon {
namespace {

// For each broken dataset, a plain conversion run sets the baseline, and the -edf, -report and
// -info runs on the same directory are compared with it. No message text is spelled out here, so
// the wording may change as long as the entry points still agree. Sharing one directory works
// because each run is also expected to leave no tables behind.
TEST(OpeningE2E, EveryEntryPointRefusesTheSameDatasets) {
    struct Case {
        const char* label;
        std::string dataset_info;  // "" for none
        std::string recording_info;
        std::vector<std::string> options;
    };
    // Carries the tool's own version, so the absent start is what sets this file apart from a
    // usable one.
    const std::string no_start = "{\n    \"decoder_version\": \"" + tool_version + "\"\n}\n";
    // The last case has two grounds for refusal at once, so the entry points must also agree on
    // which they report.
    const std::vector<Case> cases = {
        {"newer decoder", info_json(dataset_start, testing::newer_minor_version), info_json(dataset_start), {}},
        {"no information file", "", info_json(dataset_start), {}},
        {"start out of range", info_json(1000), info_json(dataset_start), {}},
        {"dataset without start", no_start, info_json(dataset_start), {}},
        {"recording without start", info_json(dataset_start), no_start, {}},
        // 2007-02-19T09:00:00Z is 600 s after the dataset start: not before -to 100.
        {"window refused once resolved",
         info_json(dataset_start),
         info_json(dataset_start),
         {"-from", "2007-02-19T09:00:00Z", "-to", "100"}},
        {"window and recording both refused",
         info_json(dataset_start),
         no_start,
         {"-from", "2007-02-19T09:00:00Z", "-to", "100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DatasetDir data;
        // An empty string means the file is not created at all, rather than created empty.
        if (!c.dataset_info.empty()) data.input("info.json", c.dataset_info);
        data.input("record_1/info.json", c.recording_info);
        data.input("record_1/heart_rate.wav", wav_bytes({70, 71}));
        const auto run = [&](const std::vector<std::string>& output_options) {
            // The directory has to come first: the tool refuses an option placed before it.
            std::vector<std::string> arguments{data.str()};
            arguments.insert(arguments.end(), output_options.begin(), output_options.end());
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            return data.run(arguments);
        };
        const DatasetDir::Outcome converted = run({});
        EXPECT_EQ(converted.exit_status, 1);
        EXPECT_TRUE(converted.tables.empty());
        for (const std::vector<std::string>& output : {std::vector<std::string>{"-edf"}, {"-report"}}) {
            const DatasetDir::Outcome other = run(output);
            EXPECT_EQ(other.output, converted.output) << output[0];
            EXPECT_EQ(other.exit_status, 1) << output[0];
            EXPECT_TRUE(other.tables.empty()) << output[0];
        }
        // -info shows what it found first, then the same refusal, without a count line.
        std::string refusal = converted.output;
        // "X. Aborted\n0 file converted\n" becomes "X. Aborted\n". Without a count line the text
        // stays whole; the npos check matters because erase(npos) would throw.
        if (const std::size_t count = refusal.rfind("0 file converted\n"); count != std::string::npos)
            refusal.erase(count);
        const DatasetDir::Outcome info = run({"-info"});
        EXPECT_EQ(info.exit_status, 1);
        // Only the end is compared, since the findings printed before it differ by dataset.
        EXPECT_TRUE(info.output.ends_with(refusal)) << info.output << "\n---\n" << refusal;
        EXPECT_TRUE(info.tables.empty());
    }
}

}  // namespace
}  // namespace tabulon
