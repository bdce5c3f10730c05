/*
 * Maps the arguments to one run and its exit status. Arguments are parsed first, then the
 * directory, the option combination, the selection and the compression are checked in that order,
 * and the first refusal is printed and ends the run with 1. What passes goes either to the dataset
 * summary or to the output chosen by the options. The process entry point wraps this with the
 * preparation and the final flush of standard output, which embedded callers skip.
 */
#include "cli/command_line.h"

#include <optional>
#include <string>
#include <string_view>

#include "cli/help_text.h"
#include "cli/info_report.h"
#include "cli/option_table.h"
#include "dataset/output_tree.h"
#include "dataset/recording_discovery.h"
#include "dataset/run_outputs.h"
#include "info/version_gate.h"
#include "platform/console.h"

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

// An option word where the directory belongs: the message blames whatever comes after it, so
// the correct form is shown as well.
void hint_when_misplaced(const char* first) {
    if (first[0] == '-') print_error(usage_hint());
}

}  // namespace

// The run itself: the outcome of the arguments, with every message printed.
int run_arguments(int argc, const char* const argv[]) {
    if (argc <= 1) {
        print_usage();
        return 0;
    }
    // Help and version count when they are the sole argument; followed by anything else, the word
    // is taken as the directory.
    if (argc == 2 && asks_for_help(argv[1])) {
        print_message(help_text());
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        print_message(version_text());
        return 0;
    }
    std::string_view invalid;
    const std::optional<ParsedOptions> parsed = parse_options(argc, argv, invalid);
    if (!parsed) {
        // The parser sets the offending word before it returns nothing, so it can be quoted here.
        print_message("Invalid option selected: " + std::string(invalid) + ". Aborted\n");
        hint_when_misplaced(argv[1]);
        return 1;
    }
    const char* directory = argv[1];
    if (const std::optional<Refusal> refusal = listing_refusal(directory)) {
        print_refusal(*refusal);
        hint_when_misplaced(argv[1]);
        return 1;
    }
    if (const std::optional<Refusal> refusal = combination_refusal(*parsed)) {
        print_refusal(*refusal);
        return 1;
    }
    // A copy, because the next two steps fill in the parsed channels, time window and compression.
    CommandOptions options = parsed->command;
    if (const std::optional<Refusal> refusal = read_selection(options)) {
        print_refusal(*refusal);
        return 1;
    }
    if (const std::optional<Refusal> refusal = read_compression(options)) {
        print_refusal(*refusal);
        return 1;
    }
    const std::optional<std::string_view> output_root = options.output_root;
    // A conversion makes DIR and then judges it by identity; -info, which makes nothing, judges it
    // as far as it can without.
    if (options.info && output_root) {
        if (const std::optional<Refusal> refusal = output_root_refusal(directory, *output_root)) {
            print_refusal(*refusal);
            return 1;
        }
    }
    // Returns before any output is run, which is how -info writes no table.
    if (options.info) return show_dataset_info(directory, output_root, options.json, options.run);

    const DatasetResult result = run_output(options.output).run(directory, output_root, options.run);
    // The count line appears even after a failure if the run reports that it counted; the status
    // is decided separately.
    if (result.counted) print_message(std::to_string(result.converted_files) + " file converted\n");
    return result.failed ? 1 : 0;
}

int run_command_line(int argc, const char* const argv[]) {
    prepare_standard_streams();
    const int status = run_arguments(argc, argv);
    // Output that could not be finished turns a successful run into status 1, while a failed run
    // stays 1.
    return finish_standard_output() ? status : 1;
}

}  // namespace tabulon
