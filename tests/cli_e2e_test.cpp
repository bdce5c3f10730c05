// End-to-end runs of the command line: usage text, options turned into RunOptions, the order of
// the refusals, and the count line.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "support/e2e_fixture.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

TEST(CommandLineE2E, NoArgumentPrintsTheUsageText) {
    const testing::ToolRun run = testing::run_tabulon({});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(
        run.output,
        "Convert Corvexa raw data to .csv file\n"
        "Version " +
            tool_version +
            "\n"
            "Usage:   Tabulon directory [option]\n"
            "option:  -addquality  : add quality status to heartrate and breathingrate instead of putting them in "
            "separate files \n"
            "option:  -group       : all 1Hz signal in the same file \n"
            "option:  -epoch       : save in Posix epoch time. (seconds since 1 January 1970 00:00:00 UTC) \n"
            "option:  -noheader    : Don't save header\n");
}

// A dataset without recording directories: one in-place pass over it shows each run flag in the
// tables written (header rows, epoch times, the grouped table, the quality column).
TEST(CommandLineE2E, OptionsBecomeRunFlags) {
    const std::string hr_header = "time [s],heart_rate [bpm] (/api/datatype/19/),\n";
    const std::string quality_header = "time [s],heart_rate_quality [na] (/api/datatype/1000/),\n";
    const std::string both_header =
        "time [s],heart_rate [bpm] (/api/datatype/19/),heart_rate_quality [na] (/api/datatype/1000/),\n";
    const std::string qrs_header = "time [s],QRS [na] (/api/datatype/17/),\n";
    const std::string hr = "1.00000000,72\n2.00000000,75\n";
    const std::string hr_epoch = "1171875001.00000000,72\n1171875002.00000000,75\n";
    const std::string quality = "1.00000000,3\n2.00000000,2\n";
    const std::string quality_epoch = "1171875001.00000000,3\n1171875002.00000000,2\n";
    const std::string joined = "1.00000000,72,3\n2.00000000,75,2\n";
    const std::string joined_epoch = "1171875001.00000000,72,3\n1171875002.00000000,75,2\n";
    const std::string qrs = "1.00000000,1\n";
    const std::string qrs_epoch = "1171875001.00000000,1\n";

    struct Case {
        std::vector<std::string> options;
        Tables tables;
        std::string count_line;
    };
    const Case cases[] = {
        {{},
         {{"heart_rate.csv", hr_header + hr},
          {"heart_rate_quality.csv", quality_header + quality},
          {"QRS.csv", qrs_header + qrs}},
         "3 file converted\n"},
        {{"-noheader"},
         {{"heart_rate.csv", hr}, {"heart_rate_quality.csv", quality}, {"QRS.csv", qrs}},
         "3 file converted\n"},
        {{"-epoch", "-noheader"},
         {{"heart_rate.csv", hr_epoch}, {"heart_rate_quality.csv", quality_epoch}, {"QRS.csv", qrs_epoch}},
         "3 file converted\n"},
        {{"-epoch", "-epoch"},
         {{"heart_rate.csv", hr_header + hr_epoch},
          {"heart_rate_quality.csv", quality_header + quality_epoch},
          {"QRS.csv", qrs_header + qrs_epoch}},
         "3 file converted\n"},
        {{"-addquality"},
         {{"heart_rate.csv", both_header + joined}, {"QRS.csv", qrs_header + qrs}},
         "2 file converted\n"},
        {{"-addquality", "-epoch", "-noheader"},
         {{"heart_rate.csv", joined_epoch}, {"QRS.csv", qrs_epoch}},
         "2 file converted\n"},
        // Group mode: only the grouped table, no event channel; the count is per grouped channel.
        {{"-group"}, {{"outputData.csv", both_header + joined}}, "2 file converted\n"},
        {{"-group", "-epoch"}, {{"outputData.csv", both_header + joined_epoch}}, "2 file converted\n"},
        {{"-noheader", "-group", "-noheader"}, {{"outputData.csv", joined}}, "2 file converted\n"},
    };
    for (const Case& c : cases) {
        DatasetDir data;
        data.input("info.json", info_json(dataset_start));
        data.input("heart_rate.wav", wav_bytes({72, 75}));
        data.input("heart_rate_quality.wav", wav_bytes({3, 2}));
        data.input("QRS.hxd", hxd_bytes({{256, 1}}));
        std::vector<std::string> arguments{data.str()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const DatasetDir::Outcome run = data.run(arguments);
        const std::string label = ::testing::PrintToString(c.options);
        EXPECT_EQ(run.exit_status, 0) << label;
        EXPECT_EQ(run.output, c.count_line) << label;
        EXPECT_EQ(run.tables, testing::expected_tables(c.tables)) << label;
    }
}

// The refusals in the order in which they are checked: the first that applies decides, it is
// the only thing printed, and nothing is written.
TEST(CommandLineE2E, RefusalsComeInTheirOrder) {
    DatasetDir root;
    root.input("data/info.json", info_json(dataset_start));
    root.input("data/heart_rate.wav", wav_bytes({72}));
    root.input("bare/heart_rate.wav", wav_bytes({72}));  // a listable directory without "info.json"
    root.input("zero/info.json", info_json(0));
    const std::string data = root.str() + "/data";
    const std::string bare = root.str() + "/bare";
    const std::string zero = root.str() + "/zero";
    const std::string absent = root.str() + "/absent";
    const std::string file = data + "/heart_rate.wav";
    ASSERT_FALSE(std::filesystem::exists("-group"));

    const std::string invalid_directory = " is not a valid directory. Aborted\n";
    const std::string conflict = "Cannot have simultanously options -addquality and -group. Aborted\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    };
    const Case cases[] = {
        // Option words match whole and case-sensitively.
        {{data, "-Group"}, "Invalid option selected: -Group. Aborted\n"},
        {{data, "-groups"}, "Invalid option selected: -groups. Aborted\n"},
        {{data, "-grp"}, "Invalid option selected: -grp. Aborted\n"},
        {{data, "--group"}, "Invalid option selected: --group. Aborted\n"},
        {{data, "-epoch "}, "Invalid option selected: -epoch . Aborted\n"},
        {{data, ""}, "Invalid option selected: . Aborted\n"},
        // The first bad word ends the run; the ones after it are not looked at.
        {{data, "-epoch", "-EPOCH", "-other"}, "Invalid option selected: -EPOCH. Aborted\n"},
        // Options are examined before the directory.
        {{absent, "-x"}, "Invalid option selected: -x. Aborted\n"},
        {{"-group", "data"}, "Invalid option selected: data. Aborted\n"},
        {{absent, "-group", "-addquality"}, absent + invalid_directory},
        {{absent}, absent + invalid_directory},
        {{file}, file + invalid_directory},
        {{"-group"}, "-group" + invalid_directory},
        {{""}, invalid_directory},
        // The conflict comes before the information file is opened ("bare" has none).
        {{bare, "-addquality", "-group"}, conflict},
        {{bare, "-group", "-epoch", "-addquality"}, conflict},
        // -output without its DIR is no option, nor is -output followed by an option word.
        {{bare, "-group", "-output"}, "Invalid option selected: -output. Aborted\n"},
        {{bare, "-output", "-addquality", "-group", "-info"}, "Invalid option selected: -output. Aborted\n"},
        // Across the rules: a missing -info first, then -info's conflicts (naming the option given
        // first), then -addquality with -group, then -edf's (naming them in a fixed order).
        {{bare, "-edf", "-json", "-addquality", "-group"}, "Option -json needs -info. Aborted\n"},
        {{bare, "-addquality", "-group", "-info"},
         "Cannot have simultanously options -info and -addquality. Aborted\n"},
        {{bare, "-noheader", "-edf", "-info", "-epoch"},
         "Cannot have simultanously options -info and -noheader. Aborted\n"},
        {{bare, "-edf", "-addquality", "-group"}, conflict},
        {{bare, "-noheader", "-epoch", "-edf"}, "Cannot have simultanously options -edf and -epoch. Aborted\n"},
        {{bare, "-noheader", "-addquality", "-edf"},
         "Cannot have simultanously options -edf and -addquality. Aborted\n"},
        // A gate refusal prints its message and no count line.
        {{bare}, bare + "/info.json. is missing, Please redownload. Aborted."},
        {{bare + "/"}, bare + "//info.json. is missing, Please redownload. Aborted."},
        {{bare, "-group"}, bare + "/info.json. is missing, Please redownload. Aborted."},
        // A conversion that fails is followed by the count line on the same console line.
        {{zero}, "start_timestamp =0. out of range. Aborted.0 file converted\n"},
    };
    for (const Case& c : cases) {
        const DatasetDir::Outcome run = root.run(c.arguments);
        const std::string label = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.exit_status, 1) << label;
        EXPECT_EQ(run.output, c.output) << label;
        EXPECT_EQ(run.tables, testing::expected_tables(Tables{})) << label;
    }
}

// Every option the parser accepts is listed by "--help", with its argument, and has an entry of
// its own in the manual page's synopsis and option list.
TEST(CommandLineE2E, EveryOptionIsInTheHelpAndTheManualPage) {
    DatasetDir root;
    root.input("bare/heart_rate.wav", wav_bytes({72}));
    const std::string help = testing::run_tabulon({"--help"}).output;
#ifdef TABULON_MANUAL_PAGE
    const std::string manual = testing::read_file(TABULON_MANUAL_PAGE);  // as the build made it
#else
    // A cross build makes no manual page: its template holds the synopsis, and no option list.
    const std::string manual = testing::read_file(std::filesystem::path(TABULON_SOURCE_DIR) / "doc/tabulon.1.in");
#endif
    const std::size_t options_at = manual.find("\n.SH OPTIONS\n");
    ASSERT_NE(options_at, std::string::npos);
    const std::string synopsis = manual.substr(0, options_at);
    const std::string option_list = manual.substr(options_at, manual.find("\n.SH ", options_at + 1) - options_at);

    ASSERT_FALSE(option_table().empty());
    for (const OptionSpec& option : option_table()) {
        const std::string word(option.word);
        std::vector<std::string> arguments{root.str() + "/bare", word};
        if (!option.argument.empty()) arguments.push_back(root.str() + "/out");
        EXPECT_EQ(root.run(arguments).output.find("Invalid option selected"), std::string::npos) << word;

        std::string tag = "\n  " + word;
        if (!option.argument.empty()) tag += " " + std::string(option.argument);
        // Its help follows on the same line, or on the next ones when the word is too wide.
        EXPECT_TRUE(help.find(tag + "  ") != std::string::npos || help.find(tag + "\n ") != std::string::npos)
            << word << " is not in --help:\n"
            << help;

        std::string man_word;  // the manual page writes each "-" as "\-"
        for (const char c : word) man_word += c == '-' ? std::string("\\-") : std::string(1, c);
        bool listed = false;
        for (const std::string macro : {".B ", ".BI ", ".BR "}) {
            for (const char after : {' ', '\n'})
                listed = listed || option_list.find("\n.TP\n" + macro + man_word + after) != std::string::npos;
        }
#ifdef TABULON_MANUAL_PAGE
        EXPECT_TRUE(listed) << word << " has no entry in the manual page's option list";
#endif
        EXPECT_NE(synopsis.find(man_word), std::string::npos) << word << " is not in the manual page's synopsis";
    }
}

}  // namespace
}  // namespace tabulon
