// End-to-end runs of "-compress gz|zst[:level]" and "-merged": every compressed table holds, read
// back whole, the bytes the plain run writes (created anew, continued across recordings and
// reruns, in place and under -output DIR); the refusals; -info's estimates of both.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/compression.h"
#include "support/decompress.h"
#include "support/e2e_fixture.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

// Two recordings, the later one listed first: an event table beside its stream (which a plain
// run in place replaces by the stream's table), an event table alone, a stream without events
// (an empty table under -noheader), and a channel only the second recording has.
Tables recordings() {
    return {
        {"info.json", info_json(dataset_start)},
        {"record_b/info.json", info_json(dataset_start + 2560)},
        {"record_b/heart_rate.wav", wav_bytes({80, 81})},
        {"record_b/heart_rate_quality.wav", wav_bytes({1, 1})},
        {"record_b/ECG_I.wav", wav_bytes({0, 2000, -7, 12})},
        {"record_b/QRS.hxd", hxd_bytes({{256, 1}})},
        {"record_b/step.hxd", hxd_bytes({})},
        {"record_a/info.json", info_json(dataset_start + 256)},
        {"record_a/heart_rate.wav", wav_bytes({72, 75})},
        {"record_a/heart_rate_quality.wav", wav_bytes({3, 2})},
        {"record_a/QRS.hxd", hxd_bytes({{512, 1}, {768, 1}})},
        {"record_a/QRS.csv", "time,QRS\n1.5,1\n"},
        {"record_a/RR_interval.csv", "time,RR\n2.25,0.8\n3.0,0.81\n"},
        {"record_a/step.hxd", hxd_bytes({})},
    };
}

void add_recordings(DatasetDir& data) {
    for (const auto& [name, bytes] : recordings()) data.input(name, bytes);
}

// What plain runs in place leave, run after run, when what they write is never read back as an
// input: before each rerun the stream's tables (X.csv beside X.hxd, which a plain rerun reads
// as event tables) are removed and the raw inputs put back as they came. Each run's tables: every
// file but the raw inputs as they came.
std::vector<Tables> plain_runs_in_place(const std::vector<std::string>& options, int runs) {
    TempDir root;
    const Tables inputs = recordings();
    std::vector<Tables> trees;
    for (int run = 0; run < runs; ++run) {
        for (const auto& [name, bytes] : testing::snapshot(root.path())) {
            if (fs::exists(root.path() / fs::path(name).replace_extension(".hxd"))) fs::remove(root.path() / name);
        }
        for (const auto& [name, bytes] : inputs) testing::write_file(root.path() / name, bytes);
        std::vector<std::string> arguments{root.str()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        testing::run_tabulon(arguments);
        Tables tree = testing::snapshot(root.path());
        std::erase_if(tree, [&](const auto& file) {
            const auto input = inputs.find(file.first);
            return input != inputs.end() && input->second == file.second;
        });
        trees.push_back(tree);
    }
    return trees;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> words(const std::string& first, std::vector<std::string> options,
                               const std::vector<std::string>& more) {
    options.insert(options.begin(), first);
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

std::string suffix_of(const std::string& format) { return format.starts_with("gz") ? ".gz" : ".zst"; }

class CompressE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!compression_built_in() || !testing::can_decompress())
            GTEST_SKIP() << "built without compression: -compress is refused (NotBuiltInIsRefused)";
    }
};

// Every option set, in place and under -output, twice (the second run continues what the first
// left): decompressed, the compressed run's tables are the plain run's, with its messages and
// status. In place the raw event table beside its stream stays as it came and no compressed
// table is ever read back as an input, so a rerun gives what a plain rerun over the raw inputs as
// they came gives.
TEST_F(CompressE2E, DecompressedTablesAreThePlainRunsBytes) {
    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"-noheader"},
        {"-epoch"},
        {"-addquality", "-noheader"},
        {"-group"},
        {"-group", "-noheader", "-epoch"},
        {"-merged"},
        {"-merged", "-noheader"},
        {"-channels", "ECG_I,QRS,step", "-from", "10.005", "-noheader"},
    };
    for (const std::string format : {"gz", "zst:19"}) {
        const std::string suffix = suffix_of(format);
        for (const auto& options : option_sets) {
            const std::string label = format + " " + ::testing::PrintToString(options);
            DatasetDir plain;
            add_recordings(plain);
            TempDir plain_root;
            const fs::path plain_out = plain_root.path() / "out";
            std::vector<testing::ToolRun> expected_runs;
            std::vector<Tables> expected_trees;
            for (int run = 0; run < 2; ++run) {
                const DatasetDir::Outcome done =
                    plain.run(words(plain.str(), options, {"-output", plain_out.string()}));
                expected_runs.push_back({done.exit_status, replaced(done.output, plain_out.string(), "{out}")});
                expected_trees.push_back(testing::snapshot(plain_out));
            }
            ASSERT_EQ(expected_runs[0].exit_status, 0) << label << expected_runs[0].output;

            const std::vector<Tables> in_place_trees = plain_runs_in_place(options, 2);

            for (const bool in_place : {true, false}) {
                DatasetDir data;
                add_recordings(data);
                TempDir out_root;
                const fs::path out = out_root.path() / "out";
                std::vector<std::string> arguments = words(data.str(), options, {"-compress", format});
                if (!in_place) arguments.insert(arguments.end(), {"-output", out.string()});
                for (std::size_t run = 0; run < 2; ++run) {
                    const std::string at =
                        label + (in_place ? " in place" : " -output") + ", run " + std::to_string(run);
                    const DatasetDir::Outcome done = data.run(arguments);
                    const Tables written = in_place ? done.tables : testing::snapshot(out);
                    for (const auto& [name, bytes] : written)
                        EXPECT_TRUE(name.ends_with(".csv" + suffix)) << name << ": " << at;
                    EXPECT_EQ(testing::decompressed_tree(written, suffix),
                              in_place ? in_place_trees[run] : expected_trees[run])
                        << at;
                    EXPECT_EQ(done.exit_status, expected_runs[run].exit_status) << at;
                    if (!in_place) {
                        EXPECT_EQ(replaced(replaced(done.output, out.string(), "{out}"), ".csv" + suffix, ".csv"),
                                  expected_runs[run].output)
                            << at;
                    }
                }
            }
        }
    }
}

// A continued table is one stream of members (frames): one per write, an empty write included,
// which is a valid stream rather than an empty file.
TEST_F(CompressE2E, ContinuedTablesGetAStreamPerWrite) {
    for (const std::string format : {"gz:1", "zst"}) {
        const std::string suffix = suffix_of(format);
        DatasetDir data;
        add_recordings(data);
        TempDir out_root;
        const fs::path out = out_root.path() / "out";
        for (int run = 0; run < 2; ++run)
            ASSERT_EQ(data.run({data.str(), "-noheader", "-compress", format, "-output", out.string()}).exit_status, 0);
        const Tables tree = testing::snapshot(out);
        const auto read = [&](const std::string& name) {
            const std::string& bytes = tree.at(name);
            return suffix == ".gz" ? testing::gunzip(bytes) : testing::unzstd(bytes);
        };
        // Two runs of two recordings: the first recording writes QRS twice (its event table, its
        // stream), the second once.
        const auto merged = read("QRS.csv" + suffix);
        ASSERT_TRUE(merged) << format;
        EXPECT_EQ(merged->streams, 6) << format;
        const auto empty = read("step.csv" + suffix);
        ASSERT_TRUE(empty) << format;
        EXPECT_FALSE(tree.at("step.csv" + suffix).empty()) << format;
        EXPECT_EQ(empty->bytes, "") << format;
        EXPECT_EQ(empty->streams, 4) << format;
    }
}

// Refused before anything is written, with status 1.
TEST(CompressOptionsE2E, Refusals) {
    DatasetDir data;
    add_recordings(data);
    const std::string invalid = " (gz, gz:1-9, zst, zst:1-19). Aborted\n";
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    std::vector<Case> cases = {
        {{"-compress", "gz", "-edf"}, "Cannot have simultanously options -compress and -edf. Aborted\n"},
        {{"-edf", "-merged"}, "Cannot have simultanously options -merged and -edf. Aborted\n"},
    };
    if (compression_built_in()) {
        for (const std::string value : {"gz:0", "gz:10", "zst:20", "zst:03", "gz:", "gz:-1", "zip", "GZ", "zst:1x", ""})
            cases.push_back({{"-compress", value}, "Invalid compression " + value + invalid});
    } else {
        cases.push_back({{"-compress", "gz"},
                         "Option -compress is not available: this Tabulon was built without libzstd and libdeflate. "
                         "Aborted\n"});
    }
    for (const Case& refused : cases) {
        const DatasetDir::Outcome run = data.run(words(data.str(), refused.options, {}));
        EXPECT_EQ(run.exit_status, 1) << refused.message;
        EXPECT_EQ(run.output, refused.message);
        EXPECT_EQ(run.tables, Tables{}) << refused.message;
    }
    // --help says when this build cannot compress.
    const std::string help = testing::run_tabulon({"--help"}).output;
    EXPECT_EQ(help.find("(not in this build") != std::string::npos, !compression_built_in()) << help;
}

// -merged writes the full run's merged tables and nothing else, and counts them; a dataset
// without recordings converts as without it.
TEST(MergedOptionE2E, OnlyTheMergedTables) {
    for (const auto& options : {std::vector<std::string>{}, std::vector<std::string>{"-group", "-epoch"}}) {
        DatasetDir data;
        add_recordings(data);
        TempDir full_root;
        data.run(words(data.str(), options, {"-output", full_root.str()}));
        Tables expected;
        for (const auto& [name, bytes] : testing::snapshot(full_root.path()))
            if (name.find('/') == std::string::npos) expected[name] = bytes;
        ASSERT_FALSE(expected.empty());
        const DatasetDir::Outcome merged = data.run(words(data.str(), options, {"-merged"}));
        EXPECT_EQ(merged.exit_status, 0);
        EXPECT_EQ(merged.tables, expected);
        // Each recording's writes of each merged table are counted (grouped: one per channel).
        const std::size_t tables = options.empty() ? 6 + 5 : 2 + 2;
        EXPECT_EQ(merged.output, std::to_string(tables) + " file converted\n") << ::testing::PrintToString(options);

        // No recording directory is made under DIR.
        TempDir out_root;
        const fs::path out = out_root.path() / "out";
        EXPECT_EQ(data.run(words(data.str(), options, {"-merged", "-output", out.string()})).output, merged.output);
        EXPECT_EQ(testing::snapshot(out), expected);
        EXPECT_FALSE(fs::exists(out / "record_a"));
    }

    DatasetDir flat;
    flat.input("info.json", info_json(dataset_start));
    flat.input("heart_rate.wav", wav_bytes({72, 75}));
    flat.input("QRS.hxd", hxd_bytes({{512, 1}}));
    DatasetDir flat_plain;
    flat_plain.input("info.json", info_json(dataset_start));
    flat_plain.input("heart_rate.wav", wav_bytes({72, 75}));
    flat_plain.input("QRS.hxd", hxd_bytes({{512, 1}}));
    const DatasetDir::Outcome plain = flat_plain.run({flat_plain.str()});
    const DatasetDir::Outcome merged = flat.run({flat.str(), "-merged"});
    EXPECT_EQ(merged.output, plain.output);
    EXPECT_EQ(merged.tables, plain.tables);
}

// -info sizes the run asked for: -merged's tables only, and under -compress the plain bytes,
// said to be before compression, of the tables it names compressed.
TEST(CompressOptionsE2E, InfoEstimates) {
    DatasetDir data;
    add_recordings(data);
    TempDir out_root;
    const fs::path out = out_root.path() / "out";
    const auto none_line = [](const std::string& output) {
        const std::size_t at = output.find("\n  none ");
        return at == std::string::npos ? std::string() : output.substr(at + 1, output.find('\n', at + 1) - at - 1);
    };
    const DatasetDir::Outcome merged_run = data.run({data.str(), "-merged", "-output", out.string()});
    std::uint64_t bytes = 0;
    for (const auto& [name, table] : testing::snapshot(out)) bytes += table.size();
    const std::string merged_info = data.run({data.str(), "-info", "-merged", "-output", out_root.str() + "/o"}).output;
    EXPECT_NE(merged_info.find("Tables a conversion with -merged would write, estimated:\n"), std::string::npos)
        << merged_info;
    EXPECT_NE(none_line(merged_info).find(" 6 tables, " + std::to_string(bytes) + " bytes"), std::string::npos)
        << merged_info << merged_run.output;

    if (!compression_built_in()) return;
    const std::string plain_info = data.run({data.str(), "-info"}).output;
    const std::string compressed_info = data.run({data.str(), "-info", "-compress", "zst"}).output;
    EXPECT_NE(compressed_info.find("Tables a conversion with -compress zst:3 would write, estimated:\n"
                                   "  (as X.csv.zst; the bytes are those before compression)\n"),
              std::string::npos)
        << compressed_info;
    EXPECT_EQ(none_line(compressed_info), none_line(plain_info));
    const std::string json = data.run({data.str(), "-info", "-json", "-compress", "gz:2"}).output;
    EXPECT_NE(json.find("\"compression\": {\"format\": \"gz\", \"level\": 2, \"bytes\": \"before compression\"}"),
              std::string::npos)
        << json;

    // After a compressed run in place, -info -compress names the compressed merged tables a rerun
    // adds rows to; the plain -info, whose run would touch none of them, names none.
    ASSERT_EQ(data.run({data.str(), "-compress", "zst"}).exit_status, 0);
    EXPECT_NE(
        data.run({data.str(), "-info", "-compress", "zst"}).output.find("tables from an earlier run are present ("),
        std::string::npos);
    EXPECT_EQ(data.run({data.str(), "-info"}).output.find("tables from an earlier run"), std::string::npos);
}

}  // namespace
}  // namespace tabulon
