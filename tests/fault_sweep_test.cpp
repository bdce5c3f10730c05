// Every I/O operation of a whole conversion failed once, in turn: the first run fails the first
// operation, the next run the second, and so on until a run meets no fault. Whatever fails, the
// run says so, naming the file, exits with 1, closes every file, leaves the raw inputs as they
// were and leaves every table either as it was, complete, or reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "support/faulty_file_system.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

namespace fs = std::filesystem;
using testing::hxd_bytes;
using testing::info_json;
using testing::wav_bytes;

using Files = std::map<std::string, std::string>;

constexpr std::int64_t dataset_start = 300000000000;
const std::string earlier_table = "earlier\n";

// Two recordings with every kind of input: sampled channels with a quality channel, grouped
// channels, an event stream and an event table.
Files sweep_inputs() {
    Files inputs{{"info.json", info_json(dataset_start)}};
    for (const std::string recording : {"record_1", "record_2"}) {
        const std::int64_t start = dataset_start + (recording == "record_1" ? 0 : 2560);
        inputs[recording + "/info.json"] = info_json(start);
        inputs[recording + "/ECG_I.wav"] = wav_bytes({1, 2, 3});
        inputs[recording + "/heart_rate.wav"] = wav_bytes({60, 61});
        inputs[recording + "/heart_rate_quality.wav"] = wav_bytes({1, 2});
        inputs[recording + "/SPO2.wav"] = wav_bytes({97, 98});
        inputs[recording + "/QRS.hxd"] = hxd_bytes({{256, 1}, {512, 1}});
        inputs[recording + "/RR_interval.csv"] = "0.5,0.78\n1.5,0.8\n";
    }
    return inputs;
}

Files tables_only(Files files, const Files& inputs) {
    for (const auto& [name, bytes] : inputs) files.erase(name);
    return files;
}

struct ToolOutcome {
    int exit_status;
    std::string output;
};

ToolOutcome convert(const fs::path& dataset, const std::vector<std::string>& options) {
    std::vector<std::string> words{"Tabulon", dataset.string()};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    ::testing::internal::CaptureStdout();
    const int status = run_command_line(static_cast<int>(argv.size()), argv.data());
    return {status, ::testing::internal::GetCapturedStdout()};
}

// The table was reported when a message names it, or the input it is made from.
bool reported(const std::string& output, const fs::path& dataset, const std::string& table) {
    if (output.find(dataset.string() + "/" + table) != std::string::npos) return true;  // as the tool composes it
    if (table.ends_with("outputData.csv")) return output.find(".wav cannot be read") != std::string::npos;
    const std::string stem = fs::path(table).stem().string();
    return output.find("/" + stem + ".") != std::string::npos ||
           output.find("/" + stem.substr(0, stem.find("_epoch")) + ".") != std::string::npos;
}

TEST(FaultSweep, EveryOperationFailedOnceIsReportedAndLosesNothing) {
    const Files inputs = sweep_inputs();
    long faults_injected = 0;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"-epoch"}, std::vector<std::string>{"-group"}}) {
        const std::string what = options.empty() ? "no option" : options.front();
        testing::TempDir root;
        const fs::path dataset = root.path() / "data";
        const auto fresh_dataset = [&](const Files& tables) {
            fs::remove_all(dataset);
            for (const auto& [name, bytes] : inputs) testing::write_file(dataset / name, bytes);
            for (const auto& [name, bytes] : tables) testing::write_file(dataset / name, bytes);
        };

        // The run without a fault: its tables, and how many operations it takes.
        fresh_dataset({});
        testing::FaultyFileSystem counting;
        ToolOutcome clean;
        {
            const ScopedFileSystem installed(counting);
            clean = convert(dataset, options);
        }
        ASSERT_EQ(clean.exit_status, 0) << what << clean.output;
        const Files complete = tables_only(testing::snapshot(dataset), inputs);
        ASSERT_FALSE(complete.empty());
        // Every table is there from an earlier run, but the event tables decoded beside their
        // streams, which a rerun would read as inputs.
        Files earlier;
        for (const auto& [name, bytes] : complete) {
            const std::string stream = fs::path(name).replace_extension(".hxd").generic_string();
            if (inputs.count(stream) == 0) earlier[name] = earlier_table;
        }

        for (long n = 1;; ++n) {
            fresh_dataset(earlier);
            testing::FaultyFileSystem faulty;
            faulty.fail_operation(n);
            ToolOutcome run;
            {
                const ScopedFileSystem installed(faulty);
                run = convert(dataset, options);
            }
            if (!faulty.failure_injected()) {
                EXPECT_EQ(run.exit_status, 0) << what;
                EXPECT_EQ(tables_only(testing::snapshot(dataset), inputs), complete) << what;
                break;
            }
            ++faults_injected;
            const std::string at = what + ", operation " + std::to_string(n) + ":\n" + run.output;
            EXPECT_EQ(run.exit_status, 1) << at;
            EXPECT_NE(run.output.find(dataset.string()), std::string::npos) << at;
            EXPECT_EQ(faulty.open_files(), 0) << at;
            const Files after = testing::snapshot(dataset);
            for (const auto& [name, bytes] : inputs) EXPECT_EQ(after.at(name), bytes) << name << " changed; " << at;
            for (const auto& [name, bytes] : tables_only(after, inputs)) {
                EXPECT_EQ(fs::path(name).filename().string().rfind(".tabulon-", 0), std::string::npos)
                    << "temporary file left: " << name << "; " << at;
                const auto whole = complete.find(name);
                const bool kept_or_complete =
                    bytes == earlier_table || (whole != complete.end() && whole->second == bytes);
                EXPECT_TRUE(kept_or_complete || reported(run.output, dataset, name)) << name << "; " << at;
            }
            ASSERT_LT(n, 100000) << "the sweep does not end";
        }
    }
    std::cout << "[ sweep    ] " << faults_injected << " faults injected\n";
}

}  // namespace
}  // namespace tabulon
