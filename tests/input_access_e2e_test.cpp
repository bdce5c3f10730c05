// End-to-end runs over inputs that are there but read-only or unreadable, and over names of
// inputs that are held by something other than an ordinary file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/e2e_fixture.h"
#include "support/test_files.h"
#include "support/unprivileged_run.h"

namespace tabulon {
namespace {

const std::string hr_table = "time [s],heart_rate [bpm] (/api/datatype/19/),\n1.00000000,72\n";

// Raw files that may be read but not written (a read-only medium, an archive, another user's
// files) are converted like any other.
TEST(InputAccessE2E, ReadOnlyRawFilesAreConverted) {
    if (!testing::can_run_unprivileged()) GTEST_SKIP() << testing::why_not_unprivileged();
    DatasetDir data;
    data.input("info.json", info_json(dataset_start));
    data.input("ECG_I.wav", wav_bytes({0, 2000}));
    data.input("QRS.hxd", hxd_bytes({{512, 1}}));
    fs::permissions(data.path() / "ECG_I.wav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(data.path() / "QRS.hxd", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    testing::open_directories_to_everyone(data.path());

    const DatasetDir::Outcome run = data.run_unprivileged({data.str()});
    EXPECT_EQ(run.output, "2 file converted\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.tables,
              testing::expected_tables({{"ECG_I.csv",
                                         "time [s],ECG_I [mV] (/api/datatype/4113/),\n0.00000000,-8.70400\n"
                                         "0.00390625,4.09600\n"},
                                        {"QRS.csv", "time [s],QRS [na] (/api/datatype/17/),\n2.00000000,1\n"}}));
}

// An input that is there but cannot be opened is a failure that names it; the rest of the
// dataset is still converted. A recording's information file stops the conversion before any
// table, like the other discovery failures.
TEST(InputAccessE2E, InputsThatCannotBeOpenedAreReported) {
    if (!testing::can_run_unprivileged()) GTEST_SKIP() << testing::why_not_unprivileged();
    struct Case {
        std::string unreadable;
        std::string bytes;
        std::vector<std::string> options;
        std::string count_line;
        Tables tables;
    };
    const Case cases[] = {
        {"ECG_I.wav", wav_bytes({1}), {}, "1 file converted\n", {{"heart_rate.csv", hr_table}}},
        {"heart_rate_quality.wav", wav_bytes({1}), {"-addquality"}, "0 file converted\n", {}},
        {"QRS.hxd", hxd_bytes({{512, 1}}), {}, "1 file converted\n", {{"heart_rate.csv", hr_table}}},
        {"QRS.csv",
         "1,1\n",
         {"-epoch"},
         "1 file converted\n",
         {{"heart_rate.csv", "time [s],heart_rate [bpm] (/api/datatype/19/),\n1171875001.00000000,72\n"}}},
        {"SPO2.wav", wav_bytes({1}), {"-group"}, "0 file converted\n", {}},
        {"record_1/info.json", info_json(dataset_start), {}, "0 file converted\n", {}},
    };
    for (const Case& c : cases) {
        DatasetDir data;
        data.input("info.json", info_json(dataset_start));
        data.input("heart_rate.wav", wav_bytes({72}));
        data.input(c.unreadable, c.bytes);
        fs::permissions(data.path() / c.unreadable, fs::perms::none);
        testing::open_directories_to_everyone(data.path());

        std::vector<std::string> arguments{data.str()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const DatasetDir::Outcome run = data.run_unprivileged(arguments);
        EXPECT_EQ(run.output, data.str() + "/" + c.unreadable + " cannot be read. Aborted\n" + c.count_line)
            << c.unreadable;
        EXPECT_EQ(run.exit_status, 1) << c.unreadable;
        EXPECT_EQ(run.tables, testing::expected_tables(c.tables)) << c.unreadable;
    }
}

// A directory, or a named pipe, where an input is expected holds no input: it is skipped like a
// missing file, and never opened (a pipe would stall the run).
TEST(InputAccessE2E, InputNamesHeldByNoFileAreAbsent) {
    struct Case {
        std::string name;
        bool pipe;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"ECG_I.wav", false, {}},          {"QRS.hxd", false, {}},           {"QRS.csv", false, {"-epoch"}},
        {"record_1/info.json", false, {}}, {"ECG_I.wav", true, {}},          {"QRS.hxd", true, {}},
        {"QRS.csv", true, {"-epoch"}},     {"record_1/info.json", true, {}}, {"heart_rate_quality.wav", false, {}},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        if (c.pipe) continue;  // no named pipes in the file system
#endif
        DatasetDir data;
        data.input("info.json", info_json(dataset_start));
        data.input("heart_rate.wav", wav_bytes({72}));
        fs::create_directories((data.path() / c.name).parent_path());
        if (c.pipe) {
#ifndef _WIN32
            ASSERT_EQ(::mkfifo((data.path() / c.name).c_str(), 0644), 0);
#endif
        } else {
            fs::create_directories(data.path() / c.name);
        }
        std::vector<std::string> arguments{data.str()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const DatasetDir::Outcome run = data.run(arguments);
        const bool epoch = !c.options.empty();
        EXPECT_EQ(run.output, "1 file converted\n") << c.name;
        EXPECT_EQ(run.exit_status, 0) << c.name;
        EXPECT_EQ(run.tables, testing::expected_tables(
                                  {{"heart_rate.csv", epoch ? "time [s],heart_rate [bpm] (/api/datatype/19/),\n"
                                                              "1171875001.00000000,72\n"
                                                            : hr_table}}))
            << c.name;
    }
}

}  // namespace
}  // namespace tabulon
