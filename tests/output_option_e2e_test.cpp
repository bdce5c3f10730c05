// End-to-end runs of "-output DIR": the same tables as a run in the dataset, placed under DIR,
// with the dataset only read; and the command-line conventions (help, version, usage hint).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/e2e_fixture.h"
#include "support/test_files.h"
#include "support/unprivileged_run.h"

namespace tabulon {
namespace {

// Two recordings, the later one first in the listing: an event table beside its stream (the
// stream's table would replace it), an event table alone, and a channel only the second
// recording has (so the first write of its merged table comes from the second recording).
void add_recordings(DatasetDir& data) {
    data.input("info.json", info_json(dataset_start));
    data.input("record_b/info.json", info_json(dataset_start + 2560));
    data.input("record_b/heart_rate.wav", wav_bytes({80, 81}));
    data.input("record_b/heart_rate_quality.wav", wav_bytes({1, 1}));
    data.input("record_b/ECG_I.wav", wav_bytes({0, 2000}));
    data.input("record_b/QRS.hxd", hxd_bytes({{256, 1}}));
    data.input("record_a/info.json", info_json(dataset_start + 256));
    data.input("record_a/heart_rate.wav", wav_bytes({72, 75}));
    data.input("record_a/heart_rate_quality.wav", wav_bytes({3, 2}));
    data.input("record_a/QRS.hxd", hxd_bytes({{512, 1}, {768, 1}}));
    data.input("record_a/QRS.csv", "time,QRS\n1.5,1\n");
    data.input("record_a/step.csv", "time,step\n2.25,1\n3.0,2\n");
}

// The same channels directly in the dataset directory.
void add_flat(DatasetDir& data) {
    data.input("info.json", info_json(dataset_start));
    data.input("heart_rate.wav", wav_bytes({72, 75}));
    data.input("heart_rate_quality.wav", wav_bytes({3, 2}));
    data.input("QRS.hxd", hxd_bytes({{512, 1}}));
    data.input("QRS.csv", "time,QRS\n1.5,1\n");
    data.input("step.csv", "time,step\n2.25,1\n");
}

// What a run without "-output" writes into a fresh copy of the dataset: the new and changed
// files, with the stdout and status of that run.
struct InPlaceRun {
    testing::ToolRun tool;
    Tables written;
};
InPlaceRun run_on_fresh_copy(const DatasetDir& data, const std::vector<std::string>& options) {
    TempDir copy_root;
    const fs::path copy = copy_root.path() / "ds";
    fs::copy(data.path(), copy, fs::copy_options::recursive);
    const Tables before = testing::snapshot(copy);
    std::vector<std::string> arguments{copy.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    InPlaceRun run{testing::run_tabulon(arguments), {}};
    for (auto& [path, bytes] : testing::snapshot(copy)) {
        const auto old = before.find(path);
        if (old == before.end() || old->second != bytes) run.written[path] = bytes;
    }
    // Messages name the tables' paths: the copy's become the dataset's.
    for (std::size_t at = 0; (at = run.tool.output.find(copy.string(), at)) != std::string::npos;)
        run.tool.output.replace(at, copy.string().size(), data.str());
    return run;
}

std::vector<std::string> with_output(const DatasetDir& data, std::vector<std::string> options, const fs::path& out) {
    options.insert(options.begin(), data.str());
    options.push_back("-output");
    options.push_back(out.string());
    return options;
}

TEST(OutputOptionE2E, SameTablesUnderDirAndTheDatasetOnlyRead) {
    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"-noheader"},
        {"-epoch"},
        {"-addquality"},
        {"-group"},
        {"-epoch", "-noheader"},
        {"-group", "-noheader"},
        {"-addquality", "-epoch", "-noheader"},
        {"-group", "-epoch"},
    };
    for (const bool flat : {false, true}) {
        for (const auto& options : option_sets) {
            const std::string label = ::testing::PrintToString(options) + (flat ? " flat" : " recordings");
            DatasetDir data;
            if (flat) add_flat(data);
            else add_recordings(data);
            const InPlaceRun expected = run_on_fresh_copy(data, options);
            ASSERT_FALSE(expected.written.empty()) << label;

            TempDir out_root;
            const fs::path out = out_root.path() / "out";
            const DatasetDir::Outcome run = data.run(with_output(data, options, out));
            EXPECT_EQ(run.exit_status, expected.tool.exit_status) << label;
            EXPECT_EQ(run.output, expected.tool.output) << label;
            EXPECT_EQ(run.tables, Tables{}) << label;  // and the inputs are unchanged
            EXPECT_EQ(testing::snapshot(out), expected.written) << label;

            // A rerun over the earlier run's tables: created anew with header rows, continued
            // without them, as the merged tables are in the dataset.
            const bool header = std::find(options.begin(), options.end(), "-noheader") == options.end();
            if (header) {
                const DatasetDir::Outcome again = data.run(with_output(data, options, out));
                EXPECT_EQ(again.output, expected.tool.output) << label;
                EXPECT_EQ(testing::snapshot(out), expected.written) << label;
            }

            // A dataset the user may only read converts.
            if (!testing::can_run_unprivileged()) continue;
            TempDir shared;
            testing::open_directories_to_everyone(shared.path());
            const DatasetDir::Outcome unprivileged =
                data.run_unprivileged(with_output(data, options, shared.path() / "o"));
            EXPECT_EQ(unprivileged.exit_status, expected.tool.exit_status) << label;
            EXPECT_EQ(unprivileged.output, expected.tool.output) << label;
            EXPECT_EQ(testing::snapshot(shared.path() / "o"), expected.written) << label;
        }
    }
}

// Without "-noheader", a merged table first written by a later recording replaces an earlier
// run's table under DIR; in the dataset it would be appended to.
TEST(OutputOptionE2E, FirstWriteOfARunCreatesTheTable) {
    DatasetDir data;
    add_recordings(data);
    TempDir out_root;
    const fs::path out = out_root.path() / "out";
    testing::write_file(out / "ECG_I.csv", "left over\n");
    testing::write_file(out / "record_b" / "ECG_I.csv", "left over\n");
    testing::write_file(out / "unrelated.txt", "kept\n");
    const DatasetDir::Outcome run = data.run(with_output(data, {}, out));
    EXPECT_EQ(run.exit_status, 0);
    const Tables tree = testing::snapshot(out);
    EXPECT_EQ(tree.at("ECG_I.csv"), testing::expected_table("10.00000000,-8.70400\n10.00390625,4.09600\n"));
    EXPECT_EQ(tree.at("record_b/ECG_I.csv"),
              testing::expected_table(
                  "time [s],ECG_I [mV] (/api/datatype/4113/),\n0.00000000,-8.70400\n0.00390625,4.09600\n"));
    EXPECT_EQ(tree.at("unrelated.txt"), "kept\n");
}

// DIR inside the dataset is no recording (even named "record_..."): its tables are never read
// back, and a rerun gives the same tree.
TEST(OutputOptionE2E, DirInsideTheDataset) {
    for (const std::string name : {"tables", "record_tables"}) {
        for (const bool flat : {false, true}) {
            DatasetDir data;
            if (flat) add_flat(data);
            else add_recordings(data);
            const InPlaceRun expected = run_on_fresh_copy(data, {"-epoch"});
            Tables expected_tree;
            for (const auto& [path, bytes] : expected.written) expected_tree[name + "/" + path] = bytes;
            for (int round = 0; round < 2; ++round) {
                const DatasetDir::Outcome run =
                    data.run({data.str(), "-output", (data.path() / name).string(), "-epoch"});
                EXPECT_EQ(run.exit_status, 0) << name << round;
                EXPECT_EQ(run.output, expected.tool.output) << name << round;
                EXPECT_EQ(run.tables, expected_tree) << name << round;
            }
        }
    }
}

// DIR that is the dataset or one of its recordings is refused before anything is written; a
// directory that cannot be created fails the tables that would have gone into it.
TEST(OutputOptionE2E, WhereDirCannotBe) {
    DatasetDir data;
    add_recordings(data);
    const std::string ds = data.str();
    const std::string blocked = ds + "/record_a/heart_rate.wav";  // a file where DIR would go
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
        Tables tables;
    };
    const Case cases[] = {
        {{ds, "-output", ds}, ds + " cannot be created. Aborted\n", {}},
        {{ds, "-output", ds + "/"}, ds + "/ cannot be created. Aborted\n", {}},
        {{ds, "-output", ds + "/record_b"}, ds + "/record_b cannot be created. Aborted\n", {}},
        {{ds, "-epoch", "-output", ds + "/../" + data.path().filename().string() + "/record_a/"},
         ds + "/../" + data.path().filename().string() + "/record_a/ cannot be created. Aborted\n",
         {}},
        {{ds, "-output", blocked}, blocked + " cannot be created. Aborted\n0 file converted\n", {}},
        {{ds, "-output"}, "Invalid option selected: -output. Aborted\n", {}},
        {{ds, "-output", ds + "/out", "-output"}, "Invalid option selected: -output. Aborted\n", {}},
        // An option word where DIR belongs is DIR forgotten, not a directory of that name.
        {{ds, "-output", "-info"}, "Invalid option selected: -output. Aborted\n", {}},
        {{ds, "-epoch", "-output", "-noheader", "-group"}, "Invalid option selected: -output. Aborted\n", {}},
        {{ds, "-output", "-output", ds + "/out"}, "Invalid option selected: -output. Aborted\n", {}},
    };
    for (const Case& c : cases) {
        const DatasetDir::Outcome run = data.run(c.arguments);
        const std::string label = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.exit_status, 1) << label;
        EXPECT_EQ(run.output, c.output) << label;
        EXPECT_EQ(run.tables, c.tables) << label;
    }
    for (const char* word : {"-info", "-noheader", "-output"}) EXPECT_FALSE(fs::exists(word)) << word;

    // A recording's directory under DIR is blocked by a file: its own three tables are neither
    // written nor counted; the five merged tables (nine writes) and the other recording's four are.
    TempDir out_root;
    const fs::path out = out_root.path() / "out";
    testing::write_file(out / "record_a", "a file\n");
    const DatasetDir::Outcome run = data.run(with_output(data, {"-noheader"}, out));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, out.string() + "/record_a cannot be created. Aborted\n13 file converted\n");
    const Tables tree = testing::snapshot(out);
    EXPECT_EQ(tree.size(), 1u + 5u + 4u) << ::testing::PrintToString(tree);
}

// Every directory under `root` (relative paths).
std::vector<std::string> directories_under(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_directory()) found.push_back(fs::relative(entry.path(), root).generic_string());
    std::sort(found.begin(), found.end());
    return found;
}

// DIR is judged by what it is once made, not by how it is spelled: a path through folders that
// do not exist yet that leads back to the dataset or a recording, or a link to a recording stored
// elsewhere, is refused before any table is written, and the folders made for it are removed;
// -info, which makes nothing, refuses it too.
TEST(OutputOptionE2E, DirThatIsTheDatasetOrARecordingHoweverSpelled) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"-noheader"}, {"-edf"}, {"-info"}, {"-info", "-json"}}) {
        DatasetDir data;
        add_recordings(data);
        TempDir elsewhere;
        testing::write_file(elsewhere.path() / "record_c" / "info.json", info_json(dataset_start + 5120));
        testing::write_file(elsewhere.path() / "record_c" / "heart_rate.wav", wav_bytes({90}));
        const Tables elsewhere_before = testing::snapshot(elsewhere.path());
        const std::string ds = data.str();
        std::vector<std::string> spellings = {ds + "/nosuch/..", ds + "/record_a/nosuch/..", ds + "/a/b/../..",
                                              ds + "/record_b/a/b/../../"};
#ifndef _WIN32
        fs::create_directory_symlink(elsewhere.path() / "record_c", data.path() / "record_c");
        spellings.push_back(ds + "/record_c");
        spellings.push_back(ds + "/record_c/new/..");
#endif
        const std::vector<std::string> directories = directories_under(data.path());
        for (const std::string& dir : spellings) {
            std::vector<std::string> arguments{ds};
            arguments.insert(arguments.end(), options.begin(), options.end());
            arguments.insert(arguments.end(), {"-output", dir});
            const std::string label = ::testing::PrintToString(arguments);
            const DatasetDir::Outcome run = data.run(arguments);
            EXPECT_EQ(run.exit_status, 1) << label;
            EXPECT_EQ(run.output, dir + " cannot be created. Aborted\n") << label;
            EXPECT_EQ(run.tables, Tables{}) << label;
            EXPECT_EQ(directories_under(data.path()), directories) << label;
            EXPECT_EQ(testing::snapshot(elsewhere.path()), elsewhere_before) << label;
            EXPECT_FALSE(fs::exists(elsewhere.path() / "record_c" / "new")) << label;
        }
    }
}

#ifndef _WIN32
// Runs the tool and returns what it wrote to standard error.
std::string standard_error_of(const std::vector<std::string>& arguments, int& status, std::string& output) {
    TempDir scratch;
    const fs::path err = scratch.path() / "stderr";
    std::string command = "'" TABULON_BINARY "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    command += " 2>'" + err.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    output.clear();
    char buffer[4096];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    const int raw = ::pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return testing::read_file(err);
}
#endif

TEST(CommandLineConventionsE2E, HelpVersionAndUsageHint) {
#ifdef _WIN32
    GTEST_SKIP() << "captures standard error through a POSIX shell";
#else
    DatasetDir data;
    data.input("info.json", info_json(dataset_start));
    const std::string hint = "Usage: Tabulon directory [option] ... [-output DIR]\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;  // "" with `help`: the help text
        bool help;
        std::string error;
    };
    const Case cases[] = {
        {{"--version"}, 0, "Tabulon " + tool_version + "\n", false, ""},
        {{"--help"}, 0, "", true, ""},
        {{"-h"}, 0, "", true, ""},
        {{"-help"}, 0, "", true, ""},
        // An option before the directory: the message stays, the correct form follows on stderr.
        {{"-group", data.str()}, 1, "Invalid option selected: " + data.str() + ". Aborted\n", false, hint},
        {{"-epoch"}, 1, "-epoch is not a valid directory. Aborted\n", false, hint},
        {{"--version", data.str()}, 1, "Invalid option selected: " + data.str() + ". Aborted\n", false, hint},
        // Other refusals and a run that converts write nothing to stderr.
        {{data.str(), "-x"}, 1, "Invalid option selected: -x. Aborted\n", false, ""},
        {{data.str(), "--help"}, 1, "Invalid option selected: --help. Aborted\n", false, ""},
        {{data.str()}, 0, "0 file converted\n", false, ""},
    };
    for (const Case& c : cases) {
        const std::string label = ::testing::PrintToString(c.arguments);
        int status = 0;
        std::string output;
        const std::string error = standard_error_of(c.arguments, status, output);
        EXPECT_EQ(status, c.status) << label;
        EXPECT_EQ(error, c.error) << label;
        if (!c.help) {
            EXPECT_EQ(output, c.output) << label;
            continue;
        }
        EXPECT_EQ(output.rfind("Tabulon " + tool_version, 0), 0u) << label;
        for (const char* word : {"Usage:", "-addquality", "-group", "-epoch", "-noheader", "-output DIR", "Exit status",
                                 "DIR/<recording directory name>/"})
            EXPECT_NE(output.find(word), std::string::npos) << label << " " << word;
    }
#endif
}

}  // namespace
}  // namespace tabulon
