// The options of "Tabulon directory [option] ...", each described once: its word, its argument,
// the options it needs or refuses, and its line in "--help". The parser, the refusals, the help
// text and the manual page's option list all follow this table.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "csv/run_options.h"
#include "platform/refusal.h"

namespace tabulon {

enum class OptionId {
    addquality,
    group,
    epoch,
    noheader,
    channels,
    from,
    to,
    edf,
    output,
    info,
    json,
    compress,
    merged,
    report
};
inline constexpr std::size_t option_count = 14;

// How a refusal for a conflict names the other option: the first of them in the table's list,
// or the first of them given on the command line.
enum class ConflictNamed { listed_first, given_first };

struct OptionSpec {
    OptionId id;
    std::string_view word;      // "-group"
    std::string_view argument;  // "DIR" when the next word is its value; "" when it takes none
    std::string_view needs;     // the option it is refused without, or ""
    // The options it cannot be combined with. `conflict_rank` orders the checks across options
    // (1 first; 0 when it has no conflicts).
    std::array<std::string_view, 9> conflicts;
    int conflict_rank;
    ConflictNamed named;
    std::string_view help;    // its "--help" lines, without the word, "\n" between them
    std::string_view manual;  // its entry in the manual page's option list: roff, without the .TP and word lines
};

// Every option, in the order "--help" lists them.
std::span<const OptionSpec> option_table();

// The entry for an option word, or none.
const OptionSpec* find_option(std::string_view word);

// What a command line asked for: the tables' options (`run.header` is cleared by -noheader),
// what to do instead of converting, and -output's DIR.
struct CommandOptions {
    RunOptions run;
    std::string_view output;  // the option of the output written instead of the tables (run_outputs.h), or ""
    bool info = false;
    bool json = false;
    std::optional<std::string> output_root;
    // The selection as given (-channels, -from, -to), read into `run` by read_selection().
    std::optional<std::string> channels;
    std::optional<std::string> from;
    std::optional<std::string> to;
    // -compress's FORMAT[:LEVEL] as given, read into `run` by read_compression().
    std::optional<std::string> compress;
};

// The option words after the directory, as given: which options were given (each position on
// the command line, 0 when absent) and their values.
struct ParsedOptions {
    std::array<int, option_count> given_at{};
    CommandOptions command;

    bool has(OptionId id) const { return given_at[static_cast<std::size_t>(id)] != 0; }
};

// Reads argv[2...]. On a word that is no option (or an option that lacks its argument, such as
// -output followed by an option word instead of its DIR), returns none and sets `invalid` to that
// word.
std::optional<ParsedOptions> parse_options(int argc, const char* const argv[], std::string_view& invalid);

// The message refusing the combination (an option without the one it needs, then the conflicts
// in their rank), or none when the options go together.
std::optional<Refusal> combination_refusal(const ParsedOptions& parsed);

// Reads the selection's arguments into `command.run` (the channels, the window's bounds; UTC
// bounds are resolved once the dataset start is known); returns the refusal when a channel is
// unknown or a bound is no time (then with the line listing the forms a time may take).
std::optional<Refusal> read_selection(CommandOptions& command);

// Reads -compress's value into `command.run`; returns the refusal's message when this build has
// no compression or the value is no format with its level.
std::optional<Refusal> read_compression(CommandOptions& command);

// The "Options:" section of "--help": each option with its help lines, then one line per rule
// the options must keep.
std::string options_help();

// The manual page's option list: each option's ".TP" entry, in the order of the table.
std::string manual_options();

}  // namespace tabulon
