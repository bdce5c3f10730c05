/*
 * Builds the help, version and usage texts as strings and leaves the printing to the caller. The
 * version number comes from the shared constants and the option list from the option table, so
 * both follow changes made there. The surrounding usage, selection, destination and exit status
 * paragraphs are fixed text that has to be edited by hand.
 */
#include "cli/help_text.h"

#include "cli/option_table.h"
#include "info/version_gate.h"

namespace tabulon {
namespace {

std::string version_number() {
    return std::to_string(tool_version_major) + "." + std::to_string(tool_version_minor) + "." +
           std::to_string(tool_version_patch);
}

}  // namespace

// Whole-word, case-sensitive matches: "-H" or "--help=x" is not a request for help.
bool asks_for_help(std::string_view word) { return word == "--help" || word == "-h" || word == "-help"; }

std::string version_text() { return "Tabulon " + version_number() + "\n"; }

// Kept apart from the help text, which spells out the same usage line itself; a change to the
// argument order belongs in both.
std::string usage_hint() { return "Usage: Tabulon directory [option] ... [-output DIR]\n"; }

std::string help_text() {
    // The version string comes first in the chain so that each "+" appends to a std::string.
    return "Tabulon " + version_number() +
           ": converts a Corvexa dataset directory into .csv tables\n"
           "\n"
           "Usage:   Tabulon directory [option] ... [-output DIR]\n"
           "         Tabulon --help | -h | -help\n"
           "         Tabulon --version\n"
           "\n" +
           options_help() +
           "\n"
           "Selecting (times T are seconds since the dataset start, or UTC times as\n"
           "2016-08-31T15:20:00Z or 2016-08-31 17:20+02:00):\n"
           "  Tabulon data -channels ECG_I,QRS -from 3600 -to 4200 -output ecg\n"
           "  writes ten minutes of ECG_I and QRS, an hour in: the rows of the whole run whose time\n"
           "  since the dataset start (a recording's own tables: its offset plus the time cell) lies\n"
           "  in [3600, 4200), with the whole run's header rows, tables and count line.\n"
           "\n"
           "What is written where:\n"
           "  The merged tables (every recording's rows on the dataset's time base) go into the dataset\n"
           "  directory, each recording's own tables into its record_ directory, and a dataset without\n"
           "  recordings is converted in place. With -output DIR, the merged tables go into DIR, each\n"
           "  recording's own tables into DIR/<recording directory name>/, and tables of a dataset\n"
           "  without recordings into DIR; DIR and its subdirectories are created when missing.\n"
           "\n"
           "Exit status:\n"
           "  0  everything was converted (also for --help, --version and no arguments)\n"
           "  1  something was refused, missing or failed; the messages on standard output say what\n";
}

}  // namespace tabulon
