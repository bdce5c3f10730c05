// End-to-end runs of "-info": the summary as text and as JSON, one warning per trap, the
// conversion's refusals, the estimated bytes against real conversions, and the dataset left as
// it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/system.h"
#include "support/e2e_fixture.h"
#include "support/json_reader.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

using testing::JsonValue;

// The output with the dataset's path and the free space, which vary from run to run, replaced.
std::string masked(std::string output, const std::string& dataset) {
    // The search resumes at the start of the text just put in, not after it, so the loop ends only
    // because "DIR" does not itself contain the path. The path must not be empty: an empty string
    // is found at every position and the loop would not end.
    for (std::size_t at = 0; (at = output.find(dataset, at)) != std::string::npos;)
        output.replace(at, dataset.size(), "DIR");
    // This must come after the path is masked, because the pattern looks for "DIR" and not for the
    // real path.
    return std::regex_replace(output, std::regex("Free space in DIR: [0-9]+ bytes"), "Free space in DIR: N bytes");
}

// The bytes of tables of `lines` lines that take `bytes` with "\n" line ends, on this system.
std::string table_bytes(std::size_t bytes, std::size_t lines) {
    // The size of one line end on this system, less the single byte already counted in `bytes`, is
    // the extra for a line: 0 for "\n", 1 for "\r\n". So table_bytes(548, 23) is "548" in the
    // first case and "571" in the second.
    return std::to_string(bytes + lines * (testing::expected_table("\n").size() - 1));
}

// A recording with a one-hertz channel and its quality, and an event stream.
void add_small_dataset(DatasetDir& data) {
    data.input("info.json", info_json(dataset_start));
    // There are 256 ticks in a second, so this recording starts one second after the dataset and
    // has the start key 256.
    data.input("record_1/info.json", info_json(dataset_start + 256));
    // The first sample of a one-hertz file is timed one second after its recording's start: 256 /
    // 256 + 1 gives 2.0, and the second sample 3.0.
    data.input("record_1/heart_rate.wav", wav_bytes({72, 175}));
    data.input("record_1/heart_rate_quality.wav", wav_bytes({3, 2}));
    // Event ticks count from the recording's start and get no extra second: 256 / 256 + 512 / 256
    // gives 3.0, and 640 ticks gives 3.5. The half second between them is shown in the text as a
    // duration of 0:00:00.
    data.input("record_1/QRS.hxd", hxd_bytes({{512, 1}, {640, 1}}));
}

// One dataset is described twice, as text and as JSON, and both are held to the same figures. The
// text is compared whole, so a change of wording, spacing or order anywhere in the summary shows
// up here.
TEST(InfoE2E, SummaryAsTextAndJson) {
    DatasetDir data;
    add_small_dataset(data);
    // Half a second after the dataset start: the key is 128 ticks and the one sample falls at 128
    // / 256 + 1 = 1.5. SPO2 exists only in this recording and heart_rate only in the other, which
    // is what brings the -group warning and marks that estimate as failing.
    data.input("record_0/info.json", info_json(dataset_start + 128));
    data.input("record_0/SPO2.wav", wav_bytes({97}));
    data.input("record_0/SPO2_quality.wav", wav_bytes({1}));

    const DatasetDir::Outcome text = data.run({data.str(), "-info"});
    EXPECT_EQ(text.exit_status, 0);
    EXPECT_EQ(text.tables, (std::map<std::string, std::string>{}));  // nothing written, inputs unchanged
    // The expected 10 tables match five channel files, each with a table in its recording's folder
    // and a merged one. With -addquality the two quality files have no tables of their own, which
    // leaves three channels and 6 tables. The line counts 23, 14 and 9 matter only where a line
    // end takes two bytes.
    EXPECT_EQ(masked(text.output, data.str()),
              "Dataset DIR\n"
              "Decoder version " +
                  tool_version +
                  "\n"
                  "Start 300000000000 ticks, 2007-02-19T08:50:00Z\n"
                  "Recordings in conversion order: 2\n"
                  "  record_0/  start 2007-02-19T08:50:00.5Z  start key 128 ticks\n"
                  "    SPO2.wav  sampled  1 Hz  1 samples  0:00:01  times 1.50000000 to 1.50000000\n"
                  "    SPO2_quality.wav  sampled  1 Hz  1 samples  0:00:01  times 1.50000000 to 1.50000000\n"
                  "  record_1/  start 2007-02-19T08:50:01Z  start key 256 ticks\n"
                  "    QRS.hxd  event stream  2 events  0:00:00  times 3.00000000 to 3.50000000\n"
                  "    heart_rate.wav  sampled  1 Hz  2 samples  0:00:02  times 2.00000000 to 3.00000000\n"
                  "    heart_rate_quality.wav  sampled  1 Hz  2 samples  0:00:02  times 2.00000000 to 3.00000000\n"
                  "Tables a conversion would write, estimated:\n"
                  "  none         10 tables, " +
                  table_bytes(548, 23) + " bytes\n" + "  -epoch       10 tables, " + table_bytes(692, 23) + " bytes\n" +
                  "  -addquality  6 tables, " + table_bytes(452, 14) + " bytes\n" + "  -group       3 tables, " +
                  table_bytes(361, 9) +
                  " bytes (the conversion fails: see the warnings)\n"
                  "Free space in DIR: N bytes\n"
                  "Warnings: 1\n"
                  "  the recordings hold different sets of one-hertz channels: -group refuses them\n");

    const DatasetDir::Outcome json_run = data.run({data.str(), "-info", "-json"});
    EXPECT_EQ(json_run.exit_status, 0);
    EXPECT_EQ(json_run.tables, (std::map<std::string, std::string>{}));
    const auto json = testing::parse_json(json_run.output);
    // The checks below dereference the document, so the test has to stop here if the output did
    // not parse. The raw output is printed to show why.
    ASSERT_TRUE(json.has_value()) << json_run.output;
    // The field names are part of the interface: scripts rely on them.
    EXPECT_EQ(json->member_order, (std::vector<std::string>{"dataset", "decoder_version", "start_ticks", "start_utc",
                                                            "recordings_in_dataset", "recordings", "estimates",
                                                            "destination", "free_bytes", "warnings"}));
    EXPECT_EQ((*json)["dataset"].text, data.str());
    EXPECT_EQ((*json)["decoder_version"].text, tool_version);
    // The text of a JSON number is its spelling in the document, so this comparison does not go
    // through a double and also catches a change to exponent form.
    EXPECT_EQ((*json)["start_ticks"].text, "300000000000");
    EXPECT_EQ((*json)["start_utc"].text, "2007-02-19T08:50:00Z");
    EXPECT_FALSE((*json)["recordings_in_dataset"].boolean);
    // Recordings are listed in conversion order, so index 1 is record_1, as in the text summary.
    const JsonValue& recording = (*json)["recordings"][1];
    EXPECT_EQ(recording.member_order,
              (std::vector<std::string>{"directory", "start_ticks", "start_utc", "start_key_ticks", "files"}));
    EXPECT_EQ(recording["directory"].text, "record_1");
    EXPECT_EQ(recording["start_key_ticks"].number, 256);
    // Files keep the order of the text summary too, where QRS.hxd comes before heart_rate.wav.
    const JsonValue& stream = recording["files"][0];
    EXPECT_EQ(stream.member_order, (std::vector<std::string>{"file", "channel", "kind", "bytes", "rate_hz", "count",
                                                             "duration_s", "first_time_s", "last_time_s"}));
    EXPECT_EQ(stream["file"].text, "QRS.hxd");
    EXPECT_EQ(stream["channel"].text, "QRS");
    EXPECT_EQ(stream["kind"].text, "event_stream");
    // The file size, not an estimate: two events of 16 bytes.
    EXPECT_EQ(stream["bytes"].number, 32);
    // The field is present with null, not left out, so the member order checked above holds for
    // both kinds of file.
    EXPECT_EQ(stream["rate_hz"].type, JsonValue::Type::null);
    EXPECT_EQ(stream["count"].number, 2);
    EXPECT_EQ(stream["first_time_s"].number, 3.0);
    EXPECT_EQ(stream["last_time_s"].number, 3.5);
    const JsonValue& sampled = recording["files"][1];
    EXPECT_EQ(sampled["kind"].text, "sampled");
    EXPECT_EQ(sampled["rate_hz"].number, 1);
    EXPECT_EQ(sampled["duration_s"].number, 2);
    // The estimates come in the fixed order none, -epoch, -addquality, -group, so index 2 is
    // -addquality and index 3, used below, is -group.
    const JsonValue& estimate = (*json)["estimates"][2];
    EXPECT_EQ(estimate.member_order, (std::vector<std::string>{"options", "tables", "bytes", "fails"}));
    EXPECT_EQ(estimate["options"].text, "-addquality");
    EXPECT_EQ(estimate["tables"].number, 6);
    EXPECT_EQ(estimate["bytes"].text, table_bytes(452, 14));
    EXPECT_FALSE(estimate["fails"].boolean);
    EXPECT_TRUE((*json)["estimates"][3]["fails"].boolean);
    EXPECT_EQ((*json)["destination"].text, data.str());
    // The amount of free space changes between runs, so only its type can be checked.
    EXPECT_EQ((*json)["free_bytes"].type, JsonValue::Type::number);
    EXPECT_EQ((*json)["warnings"].items.size(), 1U);
}

// Every case starts from a dataset without warnings and adds one trap. The exact count of one then
// proves two things: the trap is noticed, and it sets off no second warning. A new case has to
// keep its added files free of other traps.
TEST(InfoE2E, OneWarningPerTrap) {
    struct Case {
        std::string name;
        std::function<void(DatasetDir&)> add;
        std::string warning;
        bool flat = false;  // the channels in the dataset directory, without the small dataset's recording
    };
    const std::vector<Case> cases = {
        {"recording without info.json", [](DatasetDir& d) { d.input("record_9/heart_rate.wav", wav_bytes({1})); },
         "record_9/ has no info.json: the conversion skips it"},
        {"event table beside its stream", [](DatasetDir& d) { d.input("record_1/QRS.csv", "time,QRS\n1.5,1\n"); },
         "record_1/QRS.csv is an event table beside its event stream QRS.hxd: the conversion replaces it"},
        {"two minute ventilation files",
         [](DatasetDir& d) {
             // The two names differ but lead to one table, so this pair of files must give one
             // warning that names both, not one for each.
             d.input("record_1/minute_ventilation.wav", wav_bytes({1}));
             d.input("record_1/minute_ventilation_cl.wav", wav_bytes({1}));
         },
         "record_1/minute_ventilation.wav and minute_ventilation_cl.wav share one table, minute_ventilation.csv"},
        {"two tidal volume files",
         [](DatasetDir& d) {
             d.input("record_1/tidal_volume.wav", wav_bytes({1}));
             d.input("record_1/tidal_volume_ml.wav", wav_bytes({1}));
         },
         "record_1/tidal_volume.wav and tidal_volume_ml.wav share one table, tidal_volume.csv"},
        {"grouped channels differ",
         [](DatasetDir& d) {
             // 9000 ticks is a little over 35 seconds after the dataset start. What matters is
             // that this recording has activity but no heart_rate, so the two sets of one-hertz
             // channels differ.
             d.input("record_2/info.json", info_json(dataset_start + 9000));
             d.input("record_2/activity.wav", wav_bytes({1}));
         },
         "the recordings hold different sets of one-hertz channels: -group refuses them"},
        {"tables of an earlier run", [](DatasetDir& d) { d.input("heart_rate.csv", "time [s],x\n"); },
         "tables from an earlier run are present (heart_rate.csv): a rerun without -output adds rows to the merged "
         "tables"},
        {"odd trailing byte",
         [](DatasetDir& d) {
             // A sample takes two bytes, so the single "x" after two whole samples can belong to
             // none.
             d.input("record_1/cadence.wav", wav_bytes({1, 2}) + "x");
         },
         "record_1/cadence.wav ends with an odd byte, which is ignored"},
        {"odd trailing byte in the dataset directory",
         [](DatasetDir& d) {
             // The flat layout has no recording folders, so the warning must name the file without
             // a folder in front. This case writes its own info.json because the small dataset is
             // left out.
             d.input("info.json", info_json(dataset_start));
             d.input("cadence.wav", wav_bytes({1, 2}) + "x");
         },
         "cadence.wav ends with an odd byte, which is ignored", true},
        {"shorter than its header", [](DatasetDir& d) { d.input("record_1/cadence.wav", "RIFF"); },
         "record_1/cadence.wav is shorter than its 44-byte header: it holds no sample"},
        {"quality file missing", [](DatasetDir& d) { d.input("record_1/SPO2.wav", wav_bytes({97})); },
         "-addquality is impossible: record_1/SPO2.wav has no SPO2_quality.wav"},
    };
    for (const Case& c : cases) {
        DatasetDir data;
        if (!c.flat) add_small_dataset(data);
        c.add(data);
        const DatasetDir::Outcome run = data.run({data.str(), "-info"});
        EXPECT_EQ(run.exit_status, 0) << c.name;
        EXPECT_EQ(run.tables, (std::map<std::string, std::string>{})) << c.name;
        const std::size_t warnings = run.output.find("Warnings:");
        // This has to be an ASSERT: the substr below throws when given npos.
        ASSERT_NE(warnings, std::string::npos) << c.name;
        // Comparing from "Warnings:" to the end of the output also proves that the warnings are
        // the last part and that nothing follows the one expected.
        EXPECT_EQ(run.output.substr(warnings), "Warnings: 1\n  " + c.warning + "\n") << c.name;

        // The same directory can be used for a second run because the first was just shown to have
        // written nothing.
        const auto json = testing::parse_json(data.run({data.str(), "-info", "-json"}).output);
        ASSERT_TRUE(json.has_value()) << c.name;
        ASSERT_EQ((*json)["warnings"].items.size(), 1U) << c.name;
        EXPECT_EQ((*json)["warnings"][0].text, c.warning) << c.name;
    }
}

// Each check refuses -info with the conversion's message, after what was learned before it.
TEST(InfoE2E, RefusesAsTheConversionDoes) {
    struct Case {
        std::string name;
        std::function<void(DatasetDir&)> add;
        std::string text;  // DIR for the dataset
    };
    // What the summary prints before the start time is looked at. The cases that fail on a start
    // time begin with these lines; the first two fail earlier and spell out their own.
    const std::string version_lines = "Dataset DIR\nDecoder version " + tool_version + "\n";
    const std::vector<Case> cases = {
        {"decoder too new", [](DatasetDir& d) { d.input("info.json", info_json(dataset_start, "99.0.0")); },
         "Dataset DIR\nDecoder version 99.0.0\nDecoder version " + tool_version + "  too old. redownload decoder\n"},
        {"no information file", [](DatasetDir&) {},
         "Dataset DIR\nDecoder version unknown\nDIR/info.json. is missing, Please redownload. Aborted."},
        {"start out of range", [](DatasetDir& d) { d.input("info.json", info_json(12)); },
         version_lines + "start_timestamp =12. out of range. Aborted."},
        {"recording start undecodable",
         [](DatasetDir& d) {
             // The dataset's own start is good here and the recording's file has none, so the
             // summary gets one line further, past the start, before it is refused.
             d.input("info.json", info_json(dataset_start));
             d.input("record_1/info.json", "{\n    \"decoder_version\": \"" + tool_version + "\"\n}\n");
         },
         version_lines + "Start 300000000000 ticks, 2007-02-19T08:50:00Z\ncould not decode start in "
                         "DIR/record_1/info.json. Aborted."},
    };
    for (const Case& c : cases) {
        DatasetDir data;
        c.add(data);
        // The JSON run is expected to print just the last line of the text. The search for the
        // line break before it starts at size() - 2, which steps over a closing "\n" if there is
        // one. From the first case this leaves the "too old" line with its line end, without the
        // two lines above it.
        for (const bool json : {false, true}) {
            std::vector<std::string> arguments{data.str(), "-info"};
            if (json) arguments.emplace_back("-json");
            const DatasetDir::Outcome run = data.run(arguments);
            EXPECT_EQ(run.exit_status, 1) << c.name;
            EXPECT_EQ(run.tables, (std::map<std::string, std::string>{})) << c.name;
            // As JSON, only the refusal: no document.
            const std::string expected = json ? c.text.substr(c.text.rfind('\n', c.text.size() - 2) + 1) : c.text;
            EXPECT_EQ(masked(run.output, data.str()), expected) << c.name << (json ? " json" : "");
        }
    }
}

// A recording may start at any tick count: one no calendar date of four-digit years can show is
// printed as its tick count (the sanitizer build catches any overflow on the way).
TEST(InfoE2E, AnyRecordingStartIsShown) {
    // All the extreme starts share one dataset, so a single run has to cope with the smallest and
    // the largest tick count side by side. The limits are Unix seconds times 256: -62167219200 is
    // the first second of year 0 and 253402300800 the first of year 10000, so the cases sit on
    // both sides of each edge.
    DatasetDir data;
    data.input("info.json", info_json(dataset_start));
    const struct {
        const char* recording;
        std::int64_t start;
        const char* shown;
    } cases[] = {
        {"record_1", INT64_MIN, "-9223372036854775808 ticks"},
        {"record_2", INT64_MAX, "9223372036854775807 ticks"},
        {"record_3", -62167219200LL * 256 - 1, "-15914808115201 ticks"},  // the tick before year 0
        {"record_4", -62167219200LL * 256, "0000-01-01T00:00:00Z"},
        {"record_5", 253402300799LL * 256 + 128, "9999-12-31T23:59:59.5Z"},
        {"record_6", 253402300800LL * 256, "64870989004800 ticks"},  // year 10000
    };
    for (const auto& c : cases) {
        data.input(std::string(c.recording) + "/info.json", info_json(c.start));
        data.input(std::string(c.recording) + "/heart_rate.wav", wav_bytes({72}));
    }
    const auto text = data.run({data.str(), "-info"});
    EXPECT_EQ(text.exit_status, 0) << text.output;
    const auto json = data.run({data.str(), "-info", "-json"});
    EXPECT_EQ(json.exit_status, 0) << json.output;
    for (const auto& c : cases) {
        // The match stops at the words "start key": the key itself is not checked, as for
        // INT64_MIN and INT64_MAX its distance from the dataset start may not fit in 64 bits.
        EXPECT_NE(text.output.find("  " + std::string(c.recording) + "/  start " + c.shown + "  start key "),
                  std::string::npos)
            << c.recording << "\n"
            << text.output;
        // The raw output is searched instead of a parsed document, because a double cannot hold a
        // count such as 9223372036854775807 exactly. Where no date can be shown, start_utc holds
        // the same "... ticks" text as the summary.
        EXPECT_NE(json.output.find("{\"directory\": \"" + std::string(c.recording) + "\", \"start_ticks\": " +
                                   std::to_string(c.start) + ", \"start_utc\": \"" + c.shown + "\""),
                  std::string::npos)
            << c.recording;
    }
}

TEST(InfoE2E, OptionsItCombinesWith) {
    DatasetDir data;
    add_small_dataset(data);
    // The third case puts -group before -info, yet the message names -info first: its wording does
    // not follow the order of the arguments. The last case names the dataset itself as the output
    // directory.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{data.str(), "-json"}, "Option -json needs -info. Aborted\n"},
        {{data.str(), "-info", "-epoch"}, "Cannot have simultanously options -info and -epoch. Aborted\n"},
        {{data.str(), "-group", "-info", "-json"}, "Cannot have simultanously options -info and -group. Aborted\n"},
        {{data.str(), "-info", "-output", data.str()}, data.str() + " cannot be created. Aborted\n"},
    };
    for (const auto& [arguments, message] : refused) {
        const DatasetDir::Outcome run = data.run(arguments);
        EXPECT_EQ(run.exit_status, 1) << message;
        // The whole output is compared, unmasked: a refused command line prints its message and no
        // part of a summary.
        EXPECT_EQ(run.output, message);
        EXPECT_EQ(run.tables, (std::map<std::string, std::string>{})) << message;
    }
    // With -output, the tables' destination is DIR, which is not created.
    TempDir out_root;
    // The name is made up under a fresh temporary directory and not created, so finding it at the
    // end could only be the work of -info.
    const fs::path out = out_root.path() / "out";
    const DatasetDir::Outcome run = data.run({data.str(), "-info", "-json", "-output", out.string()});
    EXPECT_EQ(run.exit_status, 0);
    const auto json = testing::parse_json(run.output);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ((*json)["destination"].text, out.string());
    EXPECT_FALSE(fs::exists(out));
}

// The bytes of the tables a real conversion writes into a fresh copy: the files it added or changed.
std::pair<std::int64_t, std::uint64_t> converted_tables(const fs::path& dataset, const std::string& option) {
    // Every call converts its own copy. In a shared directory the tables of one option set would
    // be there for the next, which would add rows to the merged ones and spoil the sizes; the
    // caller's dataset also has to stay as it was for the next option.
    TempDir copy_root;
    const fs::path copy = copy_root.path() / "ds";
    fs::copy(dataset, copy, fs::copy_options::recursive);
    const auto before = testing::snapshot(copy);
    std::vector<std::string> arguments{copy.string()};
    // "none" is the label the estimates use for a run without options, not an argument the program
    // takes.
    if (option != "none") arguments.push_back(option);
    // The exit status is not looked at. Some hand-made datasets include option sets whose
    // conversion fails, and the tables such a run has written by then are still counted and
    // compared.
    testing::run_tabulon(arguments);
    std::int64_t tables = 0;
    std::uint64_t bytes = 0;
    for (const auto& [path, content] : testing::snapshot(copy)) {
        const auto old = before.find(path);
        // Comparing content as well as path is what counts an event table that the conversion
        // replaces: its path was there before, but its bytes differ. An input left alone is
        // skipped.
        if (old != before.end() && old->second == content) continue;
        ++tables;
        bytes += content.size();
    }
    return {tables, bytes};
}

JsonValue info_of(const fs::path& dataset) {
    const auto inputs = testing::snapshot(dataset);
    const testing::ToolRun run = testing::run_tabulon({dataset.string(), "-info", "-json"});
    // ASSERT macros return without a value and so cannot be used in a function that returns one.
    // EXPECT records the failure instead, and an empty document is handed back if the output did
    // not parse.
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(testing::snapshot(dataset), inputs);  // -info wrote nothing
    auto json = testing::parse_json(run.output);
    EXPECT_TRUE(json.has_value()) << run.output;
    return json.value_or(JsonValue{});
}

// Small files are read whole: every estimate is the real conversion's size, to the byte (line
// ends of the system included).
TEST(InfoE2E, EstimatesEqualRealConversions) {
    const std::vector<std::vector<std::string>> datasets = {
        {"--duration", "70", "--recordings", "2", "--event-tables"},
        {"--duration", "40", "--recordings", "0"},
    };
    for (const auto& synth_options : datasets) {
        TempDir dir;
        const fs::path dataset = dir.path() / "data";
        std::vector<std::string> arguments{"--out", dataset.string()};
        arguments.insert(arguments.end(), synth_options.begin(), synth_options.end());
        ASSERT_EQ(testing::run_program(TABULON_SYNTH_BINARY, arguments).exit_status, 0);
        const JsonValue json = info_of(dataset);
        // Without this check an empty or shortened list would let the loop below pass after
        // comparing little or nothing.
        ASSERT_EQ(json["estimates"].items.size(), 4U);
        for (const JsonValue& estimate : json["estimates"].items) {
            const auto [tables, bytes] = converted_tables(dataset, estimate["options"].text);
            // Parsed numbers are doubles, so the counts are converted before comparing. Whole
            // numbers are exact up to 2^53, far above the sizes here, so this is still an equality
            // to the byte.
            EXPECT_EQ(estimate["tables"].number, static_cast<double>(tables)) << estimate["options"].text;
            EXPECT_EQ(estimate["bytes"].number, static_cast<double>(bytes)) << estimate["options"].text;
        }
    }

    // Hand-made traps: a recording before the dataset start (negative time base), an event table
    // beside its stream, the two minute ventilation files, a quality file missing.
    DatasetDir data;
    data.input("info.json", info_json(dataset_start));
    // 1000 ticks is 3.90625 seconds, so the first heart_rate time is 1 - 3.90625 = -2.90625. The
    // minus sign takes a byte in the table, which the estimate has to count.
    data.input("record_a/info.json", info_json(dataset_start - 1000));
    data.input("record_a/heart_rate.wav", wav_bytes({60, 61, 62}));
    data.input("record_a/minute_ventilation.wav", wav_bytes({60, 61}));
    // Four samples against two in the file it shares a table with, so an estimate that took both
    // files to be equally long would be wrong.
    data.input("record_a/minute_ventilation_cl.wav", wav_bytes({60, 61, 9, 9}));
    // Values of different widths, one negative, check that the digits are counted per sample; the
    // closing odd byte must add nothing.
    data.input("record_a/ECG_I.wav", wav_bytes({0, 2000, -3, 7}) + "x");
    data.input("record_a/QRS.hxd", hxd_bytes({{256, 1}, {300, 1}}));
    // The conversion writes over this table from QRS.hxd, so the estimate must count the new
    // content and not these rows.
    data.input("record_a/QRS.csv", "time,QRS\n1.5,1\n2.5,1\n");
    data.input("record_a/step.csv", "time,step\n2.25,1\n3.0,2\n");
    data.input("record_b/info.json", info_json(dataset_start + 25600));
    data.input("record_b/heart_rate.wav", wav_bytes({70}));
    // Two quality values for a single heart_rate sample: the lengths of a channel and its quality
    // file need not agree. In record_a the same channel has no quality file at all.
    data.input("record_b/heart_rate_quality.wav", wav_bytes({1, 1}));
    data.input("record_b/ECG_I.wav", wav_bytes({5}));
    const JsonValue json = info_of(data.path());
    for (const JsonValue& estimate : json["estimates"].items) {
        const auto [tables, bytes] = converted_tables(data.path(), estimate["options"].text);
        EXPECT_EQ(estimate["tables"].number, static_cast<double>(tables)) << estimate["options"].text;
        EXPECT_EQ(estimate["bytes"].number, static_cast<double>(bytes)) << estimate["options"].text;
    }
}

// With a selection every estimate is of the selected run: as near as the whole run's for
// channels, a little less for a window (value cells and events taken as spread evenly).
TEST(InfoE2E, EstimatesOfASelection) {
    TempDir dir;
    const fs::path dataset = dir.path() / "data";
    ASSERT_EQ(testing::run_program(TABULON_SYNTH_BINARY, {"--out", dataset.string(), "--duration", "200",
                                                          "--recordings", "2", "--gap", "10", "--event-tables"})
                  .exit_status,
              0);
    // The tolerance is a fraction of the real size: 0.001 allows 1,000 bytes in a million, 0.02
    // allows 20,000. The cases with a time window get the wider one, since their share of the
    // bytes is worked out and not read.
    const struct {
        std::vector<std::string> selection;
        double tolerance;  // of the real size
    } cases[] = {
        {{"-channels", "ECG_II,heart_rate,QRS,device_position"}, 0.001},
        {{"-from", "50", "-to", "260"}, 0.02},
        {{"-channels", "respiration_thoracic,step", "-from", "2016-08-31T15:12:00Z"}, 0.02},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{dataset.string(), "-info", "-json"};
        arguments.insert(arguments.end(), c.selection.begin(), c.selection.end());
        const testing::ToolRun run = testing::run_tabulon(arguments);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        const auto json = testing::parse_json(run.output);
        ASSERT_TRUE(json.has_value()) << run.output;
        // The selection the estimates are of, its UTC bound as seconds since the dataset start.
        const JsonValue& selection = (*json)["selection"];
        if (c.selection[0] == "-channels") {
            EXPECT_EQ(selection["channels"].items.size(), c.selection[1] == "respiration_thoracic,step" ? 2U : 4U);
        }
        // The bound reads as 70, so the generated dataset starts at 15:10:50Z. A change to the
        // generator's default start would break this check and shift the window of the third case.
        if (c.selection.back() == "2016-08-31T15:12:00Z") {
            EXPECT_EQ(selection["from"].number, 70);
        }
        for (const JsonValue& estimate : (*json)["estimates"].items) {
            const std::string option = estimate["options"].text;
            // The skip applies to the case with a window alone as well, so -group under a window
            // is not compared here.
            if (option == "-group") continue;  // -channels cannot be combined with it
            TempDir copy_root;
            const fs::path copy = copy_root.path() / "ds";
            fs::copy(dataset, copy, fs::copy_options::recursive);
            const auto before = testing::snapshot(copy);
            std::vector<std::string> convert{copy.string()};
            if (option != "none") convert.push_back(option);
            convert.insert(convert.end(), c.selection.begin(), c.selection.end());
            // Unlike in converted_tables, the conversion has to succeed: a refused one would leave
            // no tables, and the comparison would then say nothing about the estimate.
            ASSERT_EQ(testing::run_tabulon(convert).exit_status, 0);
            double tables = 0;
            double bytes = 0;
            for (const auto& [path, content] : testing::snapshot(copy)) {
                // New paths alone are counted here. A table replaced in place would be passed
                // over, so these datasets must not hold an event table beside its stream.
                if (before.contains(path)) continue;
                ++tables;
                bytes += static_cast<double>(content.size());
            }
            SCOPED_TRACE(::testing::PrintToString(c.selection) + " " + option);
            // The number of tables must be exact even where the bytes are approximate.
            EXPECT_EQ(estimate["tables"].number, tables);
            EXPECT_NEAR(estimate["bytes"].number, bytes, bytes * c.tolerance);
        }
    }
}

// Under a selection -info describes only runs that can happen: an option set the command line
// refuses with the selection is shown as refused, with its message, and the warnings are about
// the selected tables only (a file that cannot be read is named whatever the selection).
TEST(InfoE2E, SelectionShowsOnlyRunsThatCanHappen) {
    // One dataset holds many traps at once, and the cases differ just in the selection. The
    // warnings that drop out between cases are therefore the effect of the selection and not of
    // other files.
    DatasetDir data;
    add_small_dataset(data);
    data.input("record_1/QRS.csv", "time,QRS\n1.5,1\n");
    data.input("record_1/minute_ventilation.wav", wav_bytes({1}));
    data.input("record_1/minute_ventilation_cl.wav", wav_bytes({1}));
    data.input("record_1/cadence.wav", wav_bytes({1, 2}) + "x");
    // The one channel here whose missing quality file brings the -addquality warning: cadence and
    // activity have none either, and no expected warning names them for it.
    data.input("record_1/SPO2.wav", wav_bytes({97}));
    data.input("record_1/breathing_rate.wav", wav_bytes({12}));
    data.input("record_1/breathing_rate_quality.wav", wav_bytes({1}) + "x");
    // 9000 ticks is about 35 seconds, so this recording lies inside the window from 0 to 60 used
    // below and its channels still count there.
    data.input("record_2/info.json", info_json(dataset_start + 9000));
    data.input("record_2/activity.wav", wav_bytes({1}));
    data.input("heart_rate.csv", "time [s],x\n");
    const std::string refused = "Cannot have simultanously options -channels and -group. Aborted";
    const std::string beside =
        "record_1/QRS.csv is an event table beside its event stream QRS.hxd: the conversion "
        "replaces it";
    const std::string shared =
        "record_1/minute_ventilation.wav and minute_ventilation_cl.wav share one table, minute_ventilation.csv";
    const std::string odd = "record_1/cadence.wav ends with an odd byte, which is ignored";
    const std::string odd_quality = "record_1/breathing_rate_quality.wav ends with an odd byte, which is ignored";
    const std::string no_quality = "-addquality is impossible: record_1/SPO2.wav has no SPO2_quality.wav";
    const std::string groups = "the recordings hold different sets of one-hertz channels: -group refuses them";
    const std::string earlier =
        "tables from an earlier run are present (heart_rate.csv): a rerun without -output adds rows to the merged "
        "tables";
    // The warnings are listed in the order they are printed, and the text comparison depends on
    // it. A window alone removes none of them. A choice of channels drops those about other
    // channels, and also the one about differing groups, as -group is then refused anyway.
    const struct {
        std::vector<std::string> selection;
        bool group_refused;
        std::vector<std::string> warnings;
    } cases[] = {
        {{}, false, {beside, odd_quality, odd, no_quality, shared, groups, earlier}},
        {{"-from", "0", "-to", "60"}, false, {beside, odd_quality, odd, no_quality, shared, groups, earlier}},
        {{"-channels", "heart_rate", "-from", "0", "-to", "60"}, true, {earlier}},
        {{"-channels", "SPO2,QRS,minute_ventilation,cadence"}, true, {beside, odd, no_quality, shared}},
        // A quality file is read as its channel's column, under -addquality.
        {{"-channels", "breathing_rate,activity"}, true, {odd_quality}},
    };
    for (const auto& c : cases) {
        const std::string label = ::testing::PrintToString(c.selection);
        std::vector<std::string> arguments{data.str(), "-info"};
        arguments.insert(arguments.end(), c.selection.begin(), c.selection.end());
        const DatasetDir::Outcome run = data.run(arguments);
        EXPECT_EQ(run.exit_status, 0) << label;
        EXPECT_TRUE(run.tables.empty()) << label;
        // The leading line break ties the match to the start of a line; "-group" also occurs
        // inside a warning.
        const std::size_t group_line = run.output.find("\n  -group       ");
        ASSERT_NE(group_line, std::string::npos) << label << run.output;
        // The length is counted from the line break before the line, one more than the line's own
        // length, so the closing "\n" is included. With breaks at 100 and 150 this takes 50
        // characters from 101, up to and including the one at 150.
        const std::string group = run.output.substr(group_line + 1, run.output.find('\n', group_line + 1) - group_line);
        if (c.group_refused) EXPECT_EQ(group, "  -group       refused: " + refused + "\n") << label;
        else EXPECT_NE(group.find(" tables, "), std::string::npos) << label << group;
        std::string warnings = "Warnings: " + (c.warnings.empty() ? "none" : std::to_string(c.warnings.size())) + "\n";
        for (const std::string& warning : c.warnings) warnings += "  " + warning + "\n";
        EXPECT_EQ(run.output.substr(run.output.find("Warnings:")), warnings) << label;

        arguments.push_back("-json");
        const auto json = testing::parse_json(data.run(arguments).output);
        ASSERT_TRUE(json.has_value()) << label;
        // A refused option set keeps its place in the list, so -group stays at index 3 whatever
        // the selection.
        const JsonValue& estimate = (*json)["estimates"][3];
        EXPECT_EQ(estimate["options"].text, "-group") << label;
        if (c.group_refused) {
            EXPECT_TRUE(estimate["fails"].boolean) << label;
            EXPECT_EQ(estimate["refusal"].text, refused) << label;
            // A refused run would write nothing, so it is shown with no tables instead of an
            // estimate.
            EXPECT_EQ(estimate["tables"].number, 0) << label;
        } else {
            EXPECT_FALSE(estimate.members.contains("refusal")) << label;  // only a refused set has one
        }
        EXPECT_EQ((*json)["warnings"].items.size(), c.warnings.size()) << label;
    }
}

// Larger files are read in spread blocks: within 1 % of the real size.
TEST(InfoE2E, EstimateOfLargeFilesWithinOnePercent) {
    TempDir dir;
    const fs::path dataset = dir.path() / "data";
    ASSERT_EQ(testing::run_program(TABULON_SYNTH_BINARY,
                                   {"--out", dataset.string(), "--duration", "700", "--recordings", "1", "--seed", "3"})
                  .exit_status,
              0);
    const JsonValue json = info_of(dataset);
    // Index 0 is the run without options, the only one compared for these larger files. Its table
    // count must still be exact; the 1 % is for the bytes alone.
    const JsonValue& estimate = json["estimates"][0];
    const auto [tables, bytes] = converted_tables(dataset, "none");
    EXPECT_EQ(estimate["tables"].number, static_cast<double>(tables));
    EXPECT_NEAR(estimate["bytes"].number, static_cast<double>(bytes), static_cast<double>(bytes) * 0.01);
}

// Whatever the names and times, the JSON document parses: times that are no finite number are
// null, bytes of names that are not UTF-8 become U+FFFD, and quotes, backslashes and control
// characters are escaped.
TEST(InfoE2E, JsonForEveryInput) {
    // U+FFFD in UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    DatasetDir root;
#ifdef _WIN32
    // Windows names are UTF-16: no byte that is not UTF-8, no quote, no backslash; the times still count.
    constexpr bool hostile_names = false;
    const std::string dataset = "data";
    const std::string recording = "record_1";
#else
    constexpr bool hostile_names = true;
    const std::string dataset = "data\xFF";
    // \xC3 announces a two-byte character, but \x28 is a plain "(" and cannot complete it: the
    // first byte is replaced and the bracket kept. The quote, the backslash and the control
    // character 0x1F need escapes, and the last three bytes are a whole euro sign that must come
    // through unchanged.
    const std::string recording = "record_\xC3\x28\"\\\x1F\xE2\x82\xAC";  // a cut sequence, then a whole one
#endif
    root.input(dataset + "/info.json", info_json(dataset_start));
    root.input(dataset + "/" + recording + "/info.json", info_json(dataset_start + 256));
    // The recording starts one second after the dataset, so the event at 2.5 is shown as 3.5. The
    // first time is infinite, and so is the distance between the two, which makes both the first
    // time and the duration null.
    root.input(dataset + "/" + recording + "/QRS.csv", "time,QRS\ninf,1\n2.5,1\n");
    root.input(dataset + "/" + recording + "/step.csv", "time,step\nnan,1\n-inf,2\n");
    // With a single event the duration is -inf minus -inf, which is not a number, so it must come
    // out as null as well.
    root.input(dataset + "/" + recording + "/RR_interval.csv", "time,RR_interval\n-inf,800\n");
    if (hostile_names) root.input(dataset + "/record_\xFE/heart_rate.wav", wav_bytes({72}));  // skipped: no info.json
    const DatasetDir::Outcome run = root.run({root.str() + "/" + dataset, "-info", "-json"});
    EXPECT_EQ(run.exit_status, 0);
    const auto json = testing::parse_json(run.output);
    ASSERT_TRUE(json.has_value()) << run.output;

    const JsonValue& found = (*json)["recordings"][0];
    if (hostile_names) {
        EXPECT_EQ((*json)["dataset"].text, root.str() + "/data" + replacement);
        // The parser has undone the escapes, so this compares the characters of the name
        // themselves.
        EXPECT_EQ(found["directory"].text, "record_" + replacement + "(\"\\\x1F\xE2\x82\xAC");
        EXPECT_NE(run.output.find(R"("record_)" + replacement + R"((\"\\\u001f)"), std::string::npos) << run.output;
    }
    std::map<std::string, std::vector<std::string>> times;  // file: duration, first and last time
    for (const JsonValue& file : found["files"].items) {
        // The three values are kept in the order of these keys. A number is kept as it is spelled
        // in the document, with eight decimals.
        for (const char* key : {"duration_s", "first_time_s", "last_time_s"})
            times[file["file"].text].push_back(file[key].type == JsonValue::Type::null ? "null" : file[key].text);
    }
    EXPECT_EQ(times, (std::map<std::string, std::vector<std::string>>{
                         {"QRS.csv", {"null", "null", "3.50000000"}},
                         {"RR_interval.csv", {"null", "null", "null"}},
                         {"step.csv", {"null", "null", "null"}},
                     }));
    if (hostile_names) {
        EXPECT_EQ((*json)["warnings"][0].text, "record_" + replacement + "/ has no info.json: the conversion skips it");
    }
}

// -info marks an option set as failing exactly when its conversion into DIR fails: DIR, or a
// recording's folder in it, cannot be created, or a table's path would be too long.
TEST(InfoE2E, FailsWhereTheConversionIntoDirFails) {
    // Under Wine the test process spins in this test (paths past 260 characters are the likely
    // cause, not yet understood); the same rules are checked on the POSIX builds.
    if (on_windows) GTEST_SKIP() << "spins under Wine: not yet understood";
    DatasetDir data;
    add_small_dataset(data);
    TempDir place;
    testing::write_file(place.path() / "afile", "not a directory");
    // A file named like the recording's folder: the output directory itself exists and can be
    // used, and the failure comes one level down.
    testing::write_file(place.path() / "dir/record_1", "in the way of a recording's folder");
    // The longest table, DIR/record_1/heart_rate_quality.csv, one byte over the limit.
    std::string long_dir =
        testing::directory_of_length(place, 512 - std::string("/record_1/heart_rate_quality.csv").size() + 1);
    // The table's path adds 32 bytes to the directory. With the last character gone long_dir has
    // 480 bytes and the path 512, one more than the 511 allowed; the case at the limit drops
    // another character and gets exactly 511.
    long_dir.pop_back();
    const std::string afile = place.str() + "/afile";
    struct Case {
        std::string name;
        std::string directory;
        std::vector<bool> fails;  // none, -epoch, -addquality, -group
        std::string warning;
    };
    // With the path too long, -addquality and -group are expected to work because they write no
    // heart_rate_quality.csv. The next longest name, heart_rate.csv, gives 480 + 10 + 14 = 504
    // bytes.
    const std::vector<Case> cases = {
        {"DIR is a file",
         afile,
         {true, true, true, true},
         afile + " cannot be created: " + afile + " is not a directory"},
        {"DIR is in a file",
         afile + "/sub",
         {true, true, true, true},
         afile + "/sub cannot be created: " + afile + " is not a directory"},
        {"a recording's folder is a file",
         place.str() + "/dir",
         {true, true, true, true},
         place.str() + "/dir/record_1 cannot be created: " + place.str() + "/dir/record_1 is not a directory"},
        {"a path too long",
         long_dir,
         {true, true, false, false},
         "a table of none has a path longer than 511 bytes: " + long_dir + "/record_1/heart_rate_quality.csv"},
        {"a path at the limit", long_dir.substr(0, long_dir.size() - 1), {false, false, false, false}, ""},
    };
    for (const Case& c : cases) {
        // The prediction is taken before any conversion into this directory, so it cannot rest on
        // what an earlier option set left there.
        const DatasetDir::Outcome info = data.run({data.str(), "-info", "-json", "-output", c.directory});
        EXPECT_EQ(info.exit_status, 0) << c.name;
        const auto json = testing::parse_json(info.output);
        ASSERT_TRUE(json.has_value()) << c.name << info.output;
        std::vector<std::string> warnings;
        for (const JsonValue& warning : (*json)["warnings"].items) warnings.push_back(warning.text);
        // Where a warning is expected only the first is compared, as several option sets may fail
        // in one case. Where none is expected the list has to be empty.
        if (c.warning.empty()) EXPECT_EQ(warnings, std::vector<std::string>{}) << c.name;
        else EXPECT_EQ(warnings.at(0), c.warning) << c.name;
        // The loop uses one index for both lists, so their lengths must agree before it starts.
        ASSERT_EQ((*json)["estimates"].items.size(), c.fails.size()) << c.name;
        for (std::size_t i = 0; i < c.fails.size(); ++i) {
            const JsonValue& estimate = (*json)["estimates"][i];
            EXPECT_EQ(estimate["fails"].boolean, c.fails[i]) << c.name << " " << estimate["options"].text;
            // The conversion with these options agrees.
            std::vector<std::string> arguments{data.str(), "-output", c.directory};
            if (estimate["options"].text != "none") arguments.push_back(estimate["options"].text);
            const DatasetDir::Outcome run = data.run(arguments);
            // This is the point of the test: the exit status of the real conversion must match the
            // prediction, so a rule changed in one of the two and not in the other is caught here.
            EXPECT_EQ(run.exit_status, c.fails[i] ? 1 : 0) << c.name << " " << estimate["options"].text << run.output;
            // The prefix fits both long directories, which are cleared so that every option set
            // starts without the tables of the one before. The other directories are left in
            // place, since the files in the way are what their cases depend on.
            if (c.directory.starts_with(long_dir.substr(0, long_dir.size() - 1))) fs::remove_all(c.directory);
        }
    }
    // As text, on the line of each option set.
    const DatasetDir::Outcome text = data.run({data.str(), "-info", "-output", afile});
    // The estimate is still given for a run that will fail; the remark about the failure is added
    // after it.
    EXPECT_NE(text.output.find("  -group       2 tables, "), std::string::npos) << text.output;
    for (const char* options : {"none ", "-epoch ", "-addquality ", "-group "}) {
        const std::size_t line = text.output.find("\n  " + std::string(options));
        ASSERT_NE(line, std::string::npos) << options;
        EXPECT_NE(text.output.find("(the conversion fails: see the warnings)\n", line), std::string::npos);
        // The remark must start before the line's own end. Without this comparison, a remark on a
        // later line would satisfy the check above for an option set that has none.
        EXPECT_LT(text.output.find("(the conversion fails: see the warnings)\n", line),
                  text.output.find('\n', line + 1));
    }
    EXPECT_NE(text.output.find("\n  " + afile + " cannot be created: " + afile + " is not a directory\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tabulon
