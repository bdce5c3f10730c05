// -channels, -from and -to against their definitions, on a synthesized dataset: a run with a
// window holds exactly the rows of the full run whose time since the dataset start lies in
// [from, to), and a run with -channels is the full run on a copy that holds only the listed
// channels' raw files (and every info.json). Everything else (stdout, status, which tables
// exist, header rows) is the full run's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "support/standard_error.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr double tick = 1.0 / 256;
constexpr std::int64_t dataset_start = 377000000000;  // the synthesizer's default: 2016-08-31T15:10:50Z

// Two recordings of 40 s, 5 s apart (the second at 45 s), with event tables beside the streams.
const Files& synthesized() {
    static const Files files = [] {
        testing::TempDir dir;
        const fs::path dataset = dir.path() / "data";
        const testing::ToolRun made =
            testing::run_program(TABULON_SYNTH_BINARY, {"--out", dataset.string(), "--duration", "40", "--recordings",
                                                        "2", "--gap", "5", "--seed", "3", "--event-tables"});
        EXPECT_EQ(made.exit_status, 0);
        Files prefixed;
        for (const auto& [path, bytes] : testing::snapshot(dataset)) prefixed["data/" + path] = bytes;
        return prefixed;
    }();
    return files;
}

std::int64_t start_in(const std::string& info) {
    const std::size_t at = info.find("\"start\"");
    return std::strtoll(info.c_str() + info.find(':', at) + 1, nullptr, 10);
}

// The raw files (base names) a copy holds for `-channels list`.
std::set<std::string> raw_names_for(const std::vector<std::string>& names, bool add_quality) {
    std::set<std::string> raw;
    for (const std::string& name : names) {
        for (const SampledChannel& channel : sampled_channels) {
            if (channel.output_name != name) continue;
            raw.insert(std::string(channel.input_name) + ".wav");
            if (add_quality && !channel.quality_name.empty()) raw.insert(std::string(channel.quality_name) + ".wav");
        }
        for (const EventChannel& channel : event_channels) {
            if (channel.base_name != name) continue;
            raw.insert(std::string(channel.base_name) + ".hxd");
            raw.insert(std::string(channel.base_name) + ".csv");
        }
    }
    return raw;
}

testing::DatasetDir::Outcome run_on(const Files& inputs, const std::vector<std::string>& options,
                                    testing::DatasetDir& dir) {
    for (const auto& [path, bytes] : inputs) dir.input(path, bytes);
    std::vector<std::string> arguments{dir.str() + "/data"};
    for (const std::string& option : options) arguments.push_back(option == "OUT" ? dir.str() + "/out" : option);
    return dir.run(arguments);
}

// The full run's tables cut by the definition: each data row's time cell (read as strtod does),
// plus the recording's offset for a recording's own table, or minus the dataset start in epoch
// time, must lie in [from, to).
Files cut(const Files& tables, const Files& inputs, bool epoch, std::optional<double> from, std::optional<double> to) {
    Files kept;
    for (const auto& [path, bytes] : tables) {
        double shift = epoch ? -(static_cast<double>(dataset_start) * tick) : 0.0;
        const std::size_t record = path.find("/record_");
        if (!epoch && record != std::string::npos) {
            const std::string directory = path.substr(record + 1, path.find('/', record + 1) - record - 1);
            shift = static_cast<double>(start_in(inputs.at("data/" + directory + "/info.json")) - dataset_start) * tick;
        }
        std::string rows;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t end = std::min(bytes.find('\n', at), bytes.size() - 1) + 1;
            const std::string line = bytes.substr(at, end - at);
            at = end;
            char* parsed = nullptr;
            const double time = std::strtod(line.c_str(), &parsed);
            if (parsed == line.c_str()) {  // a header row
                rows += line;
                continue;
            }
            const double key = time + shift;
            if ((!from || key >= *from) && (!to || key < *to)) rows += line;
        }
        kept[path] = rows;
    }
    return kept;
}

struct SelectionCase {
    const char* label;
    std::vector<std::string> options;   // "OUT": the -output directory
    std::vector<std::string> channels;  // none: every channel
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<double> from_seconds;  // the bounds as seconds since the dataset start
    std::optional<double> to_seconds;
};

TEST(SelectionE2E, EverySelectionIsTheFullRunCut) {
    const std::vector<SelectionCase> cases = {
        {"channels", {"-output", "OUT"}, {"ECG_I", "minute_ventilation", "QRS", "device_position"}, {}, {}, {}, {}},
        {"inside a recording", {"-output", "OUT"}, {}, "10.5", "20.25", 10.5, 20.25},
        {"on sample times", {"-output", "OUT"}, {}, "12.00390625", "12.5", 12.00390625, 12.5},
        {"across recordings", {"-output", "OUT"}, {}, "30", "50", 30.0, 50.0},
        {"before the first row", {"-output", "OUT"}, {}, "-100", "0", -100.0, 0.0},
        {"after the last row", {"-output", "OUT"}, {}, "1000", {}, 1000.0, {}},
        {"to alone", {"-output", "OUT"}, {}, {}, "0.5", {}, 0.5},
        {"UTC bounds", {"-output", "OUT"}, {}, "2016-08-31T15:11:00.5Z", "2016-08-31T15:11:40Z", 10.5, 50.0},
        {"UTC offsets, no seconds",
         {"-output", "OUT"},
         {},
         "2016-08-31 17:11+02:00",
         "2016-08-31T10:41:40.25-0430",
         10.0,
         50.25},
        {"epoch", {"-epoch", "-output", "OUT"}, {}, "12", "47", 12.0, 47.0},
        {"quality, no header", {"-addquality", "-noheader", "-output", "OUT"}, {"heart_rate", "QRS"}, "5", {}, 5.0, {}},
        {"in place", {}, {"breathing_rate", "device_position", "RR_interval"}, "20", "60", 20.0, 60.0},
        // The event table device_position.csv is re-timed into device_position_epoch.csv, still
        // selected as device_position.
        {"epoch in place", {"-epoch"}, {"device_position", "QRS"}, "3", "50", 3.0, 50.0},
        {"grouped", {"-group", "-output", "OUT"}, {}, "39", "46", 39.0, 46.0},
    };
    const Files& inputs = synthesized();
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.label);
        const bool add_quality = std::find(c.options.begin(), c.options.end(), "-addquality") != c.options.end();
        const bool epoch = std::find(c.options.begin(), c.options.end(), "-epoch") != c.options.end();
        Files reference_inputs;
        std::string list;
        const std::set<std::string> raw = raw_names_for(c.channels, add_quality);
        for (const auto& [path, bytes] : inputs) {
            const std::string name = fs::path(path).filename().string();
            if (c.channels.empty() || name == "info.json" || raw.contains(name)) reference_inputs[path] = bytes;
        }
        for (const std::string& name : c.channels) list += (list.empty() ? "" : ",") + name;

        testing::DatasetDir full_dir;
        const auto full = run_on(reference_inputs, c.options, full_dir);
        ASSERT_EQ(full.exit_status, 0) << full.output;

        std::vector<std::string> options = c.options;
        if (!c.channels.empty()) options.insert(options.end(), {"-channels", list});
        if (c.from) options.insert(options.end(), {"-from", *c.from});
        if (c.to) options.insert(options.end(), {"-to", *c.to});
        testing::DatasetDir selected_dir;
        const auto selected = run_on(inputs, options, selected_dir);

        EXPECT_EQ(selected.exit_status, full.exit_status);
        EXPECT_EQ(selected.output, full.output);
        const Files expected = cut(full.tables, inputs, epoch, c.from_seconds, c.to_seconds);
        EXPECT_EQ(selected.tables.size(), expected.size());
        for (const auto& [path, bytes] : expected) {
            const auto found = selected.tables.find(path);
            ASSERT_NE(found, selected.tables.end()) << path;
            EXPECT_EQ(found->second, bytes) << path;
        }
    }
}

TEST(SelectionE2E, RefusalsNameTheirArgumentAndWriteNothing) {
    const struct {
        std::vector<std::string> options;
        const char* output;
    } cases[] = {
        {{"-channels", "ECG_I,nope"}, "Unknown channel nope. Aborted\n"},
        {{"-channels", "ECG_I,,QRS"}, "Unknown channel . Aborted\n"},
        {{"-channels", "heart_rate.csv"}, "Unknown channel heart_rate.csv. Aborted\n"},
        {{"-channels"}, "Invalid option selected: -channels. Aborted\n"},
        {{"-to"}, "Invalid option selected: -to. Aborted\n"},
        {{"-channels", "QRS", "-group"}, "Cannot have simultanously options -channels and -group. Aborted\n"},
        {{"-group", "-channels", "QRS"}, "Cannot have simultanously options -channels and -group. Aborted\n"},
        {{"-from", "abc"}, "Invalid time abc. Aborted\n"},
        {{"-from", "1e3"}, "Invalid time 1e3. Aborted\n"},
        {{"-to", "2016-02-30T00:00:00Z"}, "Invalid time 2016-02-30T00:00:00Z. Aborted\n"},
        {{"-to", "2016-08-31T15:20:00"}, "Invalid time 2016-08-31T15:20:00. Aborted\n"},
        {{"-from", "10", "-to", "10"}, "Invalid time 10. Aborted\n"},
        {{"-from", "20", "-to", "10.5"}, "Invalid time 10.5. Aborted\n"},
        // A UTC bound is compared once the dataset start is known: 10 s in, after the -to.
        {{"-from", "2016-08-31T15:11:00Z", "-to", "5"}, "Invalid time 5. Aborted\n"},
        {{"-to", "2016-08-31T15:10:50Z", "-from", "0"}, "Invalid time 2016-08-31T15:10:50Z. Aborted\n"},
    };
    const Files& inputs = synthesized();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        for (const bool to_output : {false, true}) {
            if (to_output && c.options.size() == 1) continue;  // -output would be the missing argument
            std::vector<std::string> options = c.options;
            if (to_output) options.insert(options.end(), {"-output", "OUT"});
            testing::DatasetDir dir;
            const auto run = run_on(inputs, options, dir);
            EXPECT_EQ(run.exit_status, 1);
            EXPECT_EQ(run.output, c.output);
            EXPECT_TRUE(run.tables.empty());
        }
    }
}

// A bound that is no time is followed, on standard error, by the one line that lists the forms a
// time may take; a bound that is a time in the wrong place is not.
TEST(SelectionE2E, TimeRefusalsListTheAcceptedForms) {
#ifdef _WIN32
    GTEST_SKIP() << "captures standard error through POSIX pipes";
#else
    const std::string forms =
        "Accepted times: seconds since the dataset start (1800.5, -20), or a UTC time "
        "YYYY-MM-DDTHH:MM[:SS[.fraction]] (a space for T) ending in Z, +hh:mm, -hh:mm, +hhmm or -hhmm "
        "(2016-08-31T15:11:00Z, 2016-08-31 17:11+02:00)\n";
    const struct {
        std::vector<std::string> options;
        std::string output;
        std::string error;
    } cases[] = {
        {{"-from", "2016-08-31T15:20:00"}, "Invalid time 2016-08-31T15:20:00. Aborted\n", forms},
        {{"-to", "2016-12-31T23:59:60Z"}, "Invalid time 2016-12-31T23:59:60Z. Aborted\n", forms},
        {{"-from", "0", "-to", "soon"}, "Invalid time soon. Aborted\n", forms},
        {{"-from", "20", "-to", "10"}, "Invalid time 10. Aborted\n", ""},
        {{"-from", "2016-08-31T14:11:00-01:00", "-to", "5"}, "Invalid time 5. Aborted\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        testing::DatasetDir dir;
        for (const auto& [path, bytes] : synthesized()) dir.input(path, bytes);
        std::vector<std::string> arguments{dir.str() + "/data"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const testing::ToolRunWithError run = testing::run_with_standard_error(TABULON_BINARY, arguments);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.error, c.error);
        EXPECT_TRUE(dir.tables_now().empty());
    }
    // Both streams into one file: the line follows the message there too.
    testing::DatasetDir dir;
    dir.input("data/info.json", synthesized().at("data/info.json"));
    const testing::ToolRun both = testing::run_program(
        "/bin/sh", {"-c", "\"$0\" \"$1\" -from 2016-08-31T15:20:00 2>&1", TABULON_BINARY, dir.str() + "/data"});
    EXPECT_EQ(both.exit_status, 1);
    EXPECT_EQ(both.output, "Invalid time 2016-08-31T15:20:00. Aborted\n" + forms);
#endif
}

}  // namespace
}  // namespace tabulon
