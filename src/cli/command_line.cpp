#include "cli/command_line.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "channels/converter.h"
#include "cli/help_text.h"
#include "cli/info_report.h"
#include "dataset/dataset_conversion.h"
#include "dataset/edf_export.h"
#include "dataset/output_tree.h"
#include "dataset/version_gate.h"
#include "platform/console.h"
#include "platform/directory_listing.h"

namespace tabulon {
namespace {

void print_usage() {
    const std::string version = std::to_string(tool_version_major) + "." + std::to_string(tool_version_minor) + "." +
                                std::to_string(tool_version_patch);
    print_message("Convert Corvexa raw data to .csv file\n");
    print_message("Version " + version + "\n");
    print_message("Usage:   Tabulon directory [option]\n");
    print_message(
        "option:  -addquality  : add quality status to heartrate and breathingrate instead of putting them in "
        "separate files \n");
    print_message("option:  -group       : all 1Hz signal in the same file \n");
    print_message("option:  -epoch       : save in Posix epoch time. (seconds since 1 January 1970 00:00:00 UTC) \n");
    print_message("option:  -noheader    : Don't save header\n");
}

// The option words and the flag each one sets (-noheader clears the header flag instead).
struct OptionValues {
    int header = run_flag::header;
    int epoch = 0;
    int group = 0;
    int add_quality = 0;
    bool info = false;
    bool json = false;
    bool edf = false;
    std::string_view conversion_word;  // the first option word that only a conversion takes

    bool apply(std::string_view word) {
        if (word == "-info") info = true;
        else if (word == "-json") json = true;
        else if (!apply_conversion_word(word)) return false;
        else if (conversion_word.empty()) conversion_word = word;
        return true;
    }
    bool apply_conversion_word(std::string_view word) {
        if (word == "-edf") edf = true;
        else if (word == "-addquality") add_quality = run_flag::add_quality;
        else if (word == "-group") group = run_flag::group;
        else if (word == "-epoch") epoch = run_flag::epoch;
        else if (word == "-noheader") header = 0;
        else return false;
        return true;
    }
    int run_flags() const { return header + epoch + group + add_quality; }
};

// An option word where the directory belongs: the message blames whatever comes after it, so
// the correct form is shown as well.
void hint_when_misplaced(const char* first) {
    if (first[0] == '-') print_error(usage_hint());
}

bool can_be_listed(const char* directory) {
    DirectoryListing listing;
    const bool opened = listing.open(directory) == 0;
    listing.close();
    return opened;
}

}  // namespace

// The run itself: the outcome of the arguments, with every message printed.
int run_arguments(int argc, const char* const argv[]) {
    if (argc <= 1) {
        print_usage();
        return 0;
    }
    if (argc == 2 && asks_for_help(argv[1])) {
        print_message(help_text());
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        print_message(version_text());
        return 0;
    }
    OptionValues options;
    std::optional<std::string_view> output_root;
    for (int i = 2; i < argc; ++i) {
        if (std::string_view(argv[i]) == "-output" && i + 1 < argc) {
            output_root = argv[++i];
            continue;
        }
        if (!options.apply(argv[i])) {
            print_message(std::string("Invalid option selected: ") + argv[i] + ". Aborted\n");
            hint_when_misplaced(argv[1]);
            return 1;
        }
    }
    const char* directory = argv[1];
    if (!can_be_listed(directory)) {
        print_message(std::string(directory) + " is not a valid directory. Aborted\n");
        hint_when_misplaced(argv[1]);
        return 1;
    }
    if (options.json && !options.info) {
        print_message("Option -json needs -info. Aborted\n");
        return 1;
    }
    // -info shows every option set at once; of the options, only where the tables would go applies.
    if (options.info && !options.conversion_word.empty()) {
        print_message("Cannot have simultanously options -info and " + std::string(options.conversion_word) +
                      ". Aborted\n");
        return 1;
    }
    if (options.group != 0 && options.add_quality != 0) {
        print_message("Cannot have simultanously options -addquality and -group. Aborted\n");
        return 1;
    }
    if (options.edf) {
        for (const auto& [set, word] :
             {std::pair{options.group != 0, "-group"}, std::pair{options.add_quality != 0, "-addquality"},
              std::pair{options.epoch != 0, "-epoch"}, std::pair{options.header == 0, "-noheader"}}) {
            if (!set) continue;
            print_message(std::string("Cannot have simultanously options -edf and ") + word + ". Aborted\n");
            return 1;
        }
    }
    if (output_root && !output_root_allowed(directory, *output_root)) return 1;
    if (options.info) return show_dataset_info(directory, output_root, options.json);
    if (check_decoder_version(directory) != 0) return 1;

    if (options.edf) {
        const DatasetResult exported = export_edf(directory, output_root);
        print_message(std::to_string(exported.converted_files) + " file converted\n");
        return exported.failed ? 1 : 0;
    }

    const DatasetResult result = convert_dataset(directory, options.run_flags(), output_root);
    print_message(std::to_string(result.converted_files) + " file converted\n");
    return result.failed ? 1 : 0;
}

int run_command_line(int argc, const char* const argv[]) {
    prepare_standard_streams();
    const int status = run_arguments(argc, argv);
    return finish_standard_output() ? status : 1;
}

}  // namespace tabulon
