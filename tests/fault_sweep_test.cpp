// Every I/O operation of a whole run failed once, in turn: the first run fails the first
// operation, the next run the second, and so on until a run meets no fault. Whatever fails, the
// run closes every file and leaves the raw inputs as they were; it either goes on as if nothing
// had failed, or says so, naming the file, exits with 1 and leaves every table and EDF+ file
// either as it was, complete, or reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "platform/compression.h"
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
// channels, an event stream and an event table. The dataset is "data" in the run's directory.
Files sweep_inputs() {
    Files inputs{{"data/info.json", info_json(dataset_start)}};
    for (const std::string recording : {"data/record_1", "data/record_2"}) {
        const std::int64_t start = dataset_start + (recording == "data/record_1" ? 0 : 2560);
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

// -info's output without the free space, which other processes change between runs (a free
// space that cannot be told is shown as unknown, which is all there is to say).
std::string without_free_space(std::string output) {
    const std::size_t line = output.find("\nFree space in ");
    if (line == std::string::npos) return output;
    const std::size_t value = output.find(": ", line) + 2;
    return output.replace(value, output.find('\n', value) - value, "...");
}

// Runs the command line on `dataset` with `options`, where "{out}" stands for `out`.
ToolOutcome run_tool(const fs::path& dataset, const fs::path& out, const std::vector<std::string>& options) {
    std::vector<std::string> words{"Tabulon", dataset.string()};
    for (const std::string& option : options) words.push_back(option == "{out}" ? out.string() : option);
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    ::testing::internal::CaptureStdout();
    const int status = run_command_line(static_cast<int>(argv.size()), argv.data());
    return {status, without_free_space(::testing::internal::GetCapturedStdout())};
}

// The file was reported when a message names it, or the input it is made from.
bool reported(const std::string& output, const fs::path& root, const std::string& file) {
    if (output.find((root / file).string()) != std::string::npos) return true;  // as the tool composes it
    if (file.ends_with("outputData.csv")) return output.find(".wav cannot be read") != std::string::npos;
    // An EDF+ file is made from every raw file of its recording.
    if (file.ends_with(".edf")) {
        std::string recording = fs::path(file).stem().string();
        if (recording.ends_with("_5min")) recording.resize(recording.size() - 5);
        if (recording.ends_with("_beats")) recording.resize(recording.size() - 6);
        return output.find("/" + recording + "/") != std::string::npos;
    }
    // A compressed table is made from the inputs of its plain name.
    std::string plain = file;
    for (const std::string suffix : {".gz", ".zst"})
        if (plain.ends_with(".csv" + suffix)) plain.resize(plain.size() - suffix.size());
    const std::string stem = fs::path(plain).stem().string();
    return output.find("/" + stem + ".") != std::string::npos ||
           output.find("/" + stem.substr(0, stem.find("_epoch")) + ".") != std::string::npos;
}

// The lines of `run` that `clean` does not have, for a failure's message.
std::string new_lines(const std::string& clean, const std::string& run) {
    std::istringstream lines(run);
    std::string differing;
    for (std::string line; std::getline(lines, line);)
        if (clean.find(line + "\n") == std::string::npos) differing += line + "\n";
    return differing;
}

struct SweptRun {
    std::string what;
    std::vector<std::string> options;
};

// Every way of running the tool over a whole dataset: the conversions in place and into a
// directory of their own, the EDF+ export, -info, which writes nothing, and selections.
const SweptRun swept_runs[] = {
    {"no option", {}},
    {"-epoch", {"-epoch"}},
    {"-group", {"-group"}},
    {"-output DIR", {"-output", "{out}"}},
    {"-group -output DIR", {"-group", "-output", "{out}"}},
    {"-edf", {"-edf"}},
    {"-edf -output DIR", {"-edf", "-output", "{out}"}},
    {"-info", {"-info"}},
    {"-info -output DIR", {"-info", "-output", "{out}"}},
    // A selection: the kept samples sought past the first one, events filtered.
    {"-channels -from -to -output DIR",
     {"-channels", "ECG_I,heart_rate,QRS,RR_interval", "-from", "0.00390625", "-to", "1.5", "-output", "{out}"}},
    {"-edf -channels -from", {"-edf", "-channels", "ECG_I,QRS,RR_interval", "-from", "0.00390625"}},
    // Compressed tables (the merged ones continued by each later recording's frame or member);
    // only the merged tables.
    {"-compress gz", {"-compress", "gz"}},
    {"-compress zst -output DIR", {"-compress", "zst", "-output", "{out}"}},
    {"-merged -output DIR", {"-merged", "-output", "{out}"}},
    {"-report", {"-report"}},
    {"-report -channels -from -output DIR",
     {"-report", "-channels", "ECG_I,heart_rate,QRS,RR_interval", "-from", "0.5", "-output", "{out}"}},
};

// One test per way of running, so that the runs are swept side by side.
class FaultSweep : public ::testing::TestWithParam<SweptRun> {};

TEST_P(FaultSweep, EveryOperationFailedOnceIsReportedAndLosesNothing) {
    const Files inputs = sweep_inputs();
    long faults_injected = 0;
    long faults_tolerated = 0;
    const SweptRun& swept = GetParam();
    const std::string& what = swept.what;
    if (std::ranges::find(swept.options, "-compress") != swept.options.end() && !compression_built_in())
        GTEST_SKIP() << "built without compression";
    const bool writes = std::ranges::find(swept.options, "-info") == swept.options.end();
    testing::TempDir root;
    const fs::path dataset = root.path() / "data";
    const fs::path out = root.path() / "out";
    const auto fresh_tree = [&](const Files& tables) {
        fs::remove_all(dataset);
        fs::remove_all(out);
        for (const auto& [name, bytes] : inputs) testing::write_file(root.path() / name, bytes);
        for (const auto& [name, bytes] : tables) testing::write_file(root.path() / name, bytes);
    };

    // The run without a fault: its files, its output, and how many operations it takes.
    // -info reads the tables of an earlier run too.
    const Files info_earlier{{"data/ECG_I.csv", earlier_table}};
    fresh_tree(writes ? Files{} : info_earlier);
    testing::FaultyFileSystem counting;
    ToolOutcome clean;
    {
        const ScopedFileSystem installed(counting);
        clean = run_tool(dataset, out, swept.options);
    }
    ASSERT_EQ(clean.exit_status, 0) << what << clean.output;
    const Files complete = tables_only(testing::snapshot(root.path()), inputs);
    if (writes) ASSERT_FALSE(complete.empty()) << what;
    else ASSERT_EQ(complete, info_earlier) << what;
    // Every file is there from an earlier run, but the event tables decoded beside their
    // streams, which a rerun would read as inputs.
    Files earlier;
    for (const auto& [name, bytes] : complete) {
        const std::string stream = fs::path(name).replace_extension(".hxd").generic_string();
        if (inputs.count(stream) == 0) earlier[name] = earlier_table;
    }

    for (long n = 1;; ++n) {
        fresh_tree(earlier);
        testing::FaultyFileSystem faulty;
        faulty.fail_operation(n);
        ToolOutcome run;
        {
            const ScopedFileSystem installed(faulty);
            run = run_tool(dataset, out, swept.options);
        }
        const Files after = testing::snapshot(root.path());
        if (!faulty.failure_injected()) {
            EXPECT_EQ(run.exit_status, 0) << what;
            EXPECT_EQ(run.output, clean.output) << what;
            EXPECT_EQ(tables_only(after, inputs), complete) << what;
            break;
        }
        ++faults_injected;
        const std::string at = what + ", operation " + std::to_string(n) + ", status " +
                               std::to_string(run.exit_status) + ":\n" + new_lines(clean.output, run.output);
        EXPECT_EQ(faulty.open_files(), 0) << at;
        for (const auto& [name, bytes] : inputs) EXPECT_EQ(after.at(name), bytes) << name << " changed; " << at;
        // A fault that changes nothing (a size asked only for the progress line) may pass
        // unnoticed; any other is reported, naming the file, and the run fails.
        if (run.exit_status == 0 && run.output == clean.output && tables_only(after, inputs) == complete) {
            ++faults_tolerated;
            continue;
        }
        EXPECT_EQ(run.exit_status, 1) << at;
        EXPECT_NE(run.output.find(root.path().string()), std::string::npos) << at;
        for (const auto& [name, bytes] : tables_only(after, inputs)) {
            EXPECT_EQ(fs::path(name).filename().string().rfind(".tabulon-", 0), std::string::npos)
                << "temporary file left: " << name << "; " << at;
            const auto whole = complete.find(name);
            const bool kept_or_complete = bytes == earlier_table || (whole != complete.end() && whole->second == bytes);
            EXPECT_TRUE(kept_or_complete || reported(run.output, root.path(), name)) << name << "; " << at;
        }
        ASSERT_LT(n, 100000) << "the sweep does not end";
    }
    std::cout << "[ sweep    ] " << faults_injected << " faults injected, " << faults_tolerated << " without effect\n";
}

// Shown as the run it sweeps, which ctest then names the test by ("Runs/FaultSweep.../-edf").
void PrintTo(const SweptRun& swept, std::ostream* out) { *out << swept.what; }

INSTANTIATE_TEST_SUITE_P(Runs, FaultSweep, ::testing::ValuesIn(swept_runs));

}  // namespace
}  // namespace tabulon
