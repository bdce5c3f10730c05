/*
 * Holds one table that describes every option and derives from it the parsing, the conflict
 * checks, the help text and the manual page's option list. Parsing records the raw argument texts
 * and where each option was first given; the combination check works on those positions; reading
 * the selection and the compression then turns the texts into values. These steps return a refusal
 * or nothing and print nothing themselves. A new option needs a table row, a case in the parser's
 * switch and, if it conflicts, a rank of its own.
 */
#include "cli/option_table.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/compression.h"

namespace tabulon {
namespace {

// Nine slots fit the longest list, that of -report. Unused slots are empty words, which the checks
// skip, so a row may name fewer.
constexpr std::array<std::string_view, 9> no_conflicts{};

// Each option: its id, word, argument, the option it needs, the options it cannot be combined
// with, the rank of that check, how the refusal names the other option, its help lines and its
// entry in the manual page's option list.
// The checks run -info's first, then -addquality's, then -edf's, as they always have.
constexpr std::array<OptionSpec, option_count> options{{
    {OptionId::addquality,
     "-addquality",
     "",
     "",
     {"-group"},
     2,
     ConflictNamed::listed_first,
     "add the quality signal of heart rate, breathing rate and SPO2 as a third column\n"
     "instead of writing it to a table of its own",
     R"roff(Heart rate, breathing rate and SpO2 get their quality signal as a third column
instead of a
table of their own.
A channel whose quality file is missing is refused with
.BR "quality signal file missing. Aborted" .)roff"},
    {OptionId::group, "-group", "", "", no_conflicts, 0, ConflictNamed::listed_first,
     "all 1Hz signals in one table, outputData.csv; no event channel is converted",
     R"roff(The fourteen one\-hertz channels go into one table,
.BR outputData.csv ,
per directory; no event channel and no other sampled channel is converted.
Cannot be combined with
.BR \-addquality .)roff"},
    {OptionId::epoch, "-epoch", "", "", no_conflicts, 0, ConflictNamed::listed_first,
     "times in seconds since 1 January 1970 00:00:00 UTC; event tables X.csv are\n"
     "re-timed into X_epoch.csv",
     R"roff(Times are seconds since 1 January 1970 00:00:00 UTC instead of seconds from
the start.
Event tables
.RI ( X .csv
inputs) are re\-timed into
.IR X _epoch.csv .)roff"},
    {OptionId::noheader, "-noheader", "", "", no_conflicts, 0, ConflictNamed::listed_first,
     "no header rows; the merged tables (and outputData.csv) are appended to",
     R"roff(No header rows.
The tables in the dataset directory (and
.BR outputData.csv )
are appended to instead of created anew, so that several runs can continue one
table.)roff"},
    {OptionId::channels,
     "-channels",
     "LIST",
     "",
     {"-group"},
     4,
     ConflictNamed::listed_first,
     "convert only the tables named in LIST (NAME[,NAME...]: a sampled channel's table\n"
     "name, such as ECG_I or heart_rate, or an event channel's, such as QRS), as if the\n"
     "dataset held no other raw file",
     R"roff(Converts only the tables named in
.IR list ,
a comma-separated list of table base names: a sampled channel's table
.RB ( ECG_I ", " heart_rate ;
.B minute_ventilation
covers both raw files that write it) or an event channel's
.RB ( QRS ", " RR_interval ;
under
.B \-epoch
the event table
.I X\fB.csv\fP
is still named
.IR X ).
The run is the one the dataset would give if it held only the raw files of those
tables (with their quality files under
.BR \-addquality ),
and every
.BR info.json .
An unknown name is refused with
.BR "Unknown channel NAME. Aborted" .
Cannot be combined with
.BR \-group .)roff"},
    {OptionId::from, "-from", "T", "", no_conflicts, 0, ConflictNamed::listed_first,
     "keep only the rows whose time since the dataset start is T or later: T in seconds\n"
     "(1800.5) or a UTC time with Z or an offset (2016-08-31T15:20:00Z,\n"
     "2016-08-31 17:20+02:00; seconds optional, any number of decimals)",
     R"roff(Keeps only the rows whose time since the dataset start is
.I t
or later:
.I t
is a number of seconds
.RB ( 1800.5 )
or a UTC time in ISO 8601 with
.B Z
or an offset from UTC
.RB ( 2016\-08\-31T15:20:00Z ", " "2016\-08\-31 17:20+02:00" ", " 2016\-08\-31T10:50:00.5\-0430 :
a space or
.B T
between date and clock, the seconds optional, any number of decimals).
A time without a zone, or a leap second
.RB ( :60 ),
is refused.
A row's time since the dataset start is its time cell in a merged table, the
recording's offset plus its time cell in a recording's own table, and its time cell
minus the dataset start under
.BR \-epoch .
Header rows, the tables written and the count line are those of the whole run.
A
.I t
that is no time is refused with
.BR "Invalid time T. Aborted" ,
followed on standard error by one line listing the accepted forms.)roff"},
    {OptionId::to, "-to", "T", "", no_conflicts, 0, ConflictNamed::listed_first,
     "keep only the rows whose time since the dataset start is before T",
     R"roff(Keeps only the rows whose time since the dataset start is before
.IR t ;
a
.B \-to
not after
.B \-from
is refused with
.BR "Invalid time T. Aborted" ,
naming the
.B \-to
value.
For example,
.B Tabulon data \-channels ECG_I,QRS \-from 3600 \-to 4200 \-output night
writes ten minutes of the electrocardiogram and its beats, an hour in.)roff"},
    {OptionId::edf,
     "-edf",
     "",
     "",
     {"-group", "-addquality", "-epoch", "-noheader"},
     3,
     ConflictNamed::listed_first,
     "one EDF+ file per recording where the merged tables would go, and no table: every\n"
     "sampled channel as a signal at its own rate, every event as an annotation",
     R"roff(Writes each recording as the EDF+ file
.IB recording .edf
(a dataset without recordings:
.IB dataset .edf ),
where the merged tables would go, and no table:
every channel of one sample a second or faster as a signal at its own rate
in 5\-second data records, every event as an annotation;
the five\-minute measures go into
.IB recording _5min.edf
beside it, and the events of every heartbeat (QRS and the RR, NN and PTT intervals)
into
.IB recording _beats.edf ,
annotations alone in 30\-second records with the main file's start.
Pads before the first or after the last sample repeat that sample
and are marked by a "\fIlabel\fR padding" annotation.
A recording whose start lies outside 1985 to 2084,
or that has an event more than one data record after its last sample,
is refused (status 1, no file).
Refused together with
.BR \-group ", " \-addquality ", " \-epoch " or " \-noheader .
With
.BR \-channels ,
.B \-from
or
.BR \-to ,
only the selected signals and events are written, and the main file starts at
its first kept sample.)roff"},
    {OptionId::output, "-output", "DIR", "", no_conflicts, 0, ConflictNamed::listed_first,
     "write every table under DIR and leave the dataset directory untouched",
     R"roff(Writes every table under
.I dir
instead of into the dataset: the merged tables into
.I dir
itself and each recording's own tables into the subdirectory of
.I dir
named like the recording directory.
The dataset directory is left untouched.
A
.I dir
that is, once made, the dataset directory or one of its recording directories
(however it is spelled, links followed) is refused before any table is written.
An option word in place of
.I dir
.RB ( "\-output \-info" )
is refused with
.BR "Invalid option selected: \-output. Aborted" ,
as a missing one is.)roff"},
    {OptionId::info,
     "-info",
     "",
     "",
     {"-addquality", "-group", "-epoch", "-noheader", "-edf"},
     1,
     ConflictNamed::given_first,
     "convert nothing: show the recordings, raw files, warnings and the tables\n"
     "each option set would write (combines with -output DIR, -channels, -from and -to\n"
     "only; -json: as JSON)",
     R"roff(Converts and writes nothing: prints the dataset start, the recordings in conversion
order, every raw file with its samples or events, a warning line for each known trap,
and the tables and bytes each option set would write, with the free space where they
would go.
It refuses a dataset with the conversion's own messages (status 1).
Combines only with
.BR \-json ,
.B \-output
and the selection
.RB ( \-channels ", " \-from ", " \-to ),
whose run every estimate is then of: an option set the selection cannot be combined with
is shown as refused, with the refusal's message, and the warnings concern the selected
tables only.)roff"},
    {OptionId::json, "-json", "", "-info", no_conflicts, 0, ConflictNamed::listed_first,
     "with -info: the same summary as one JSON document",
     R"roff(With
.BR \-info :
the same content as one JSON document, described in the README.)roff"},
    {OptionId::compress,
     "-compress",
     "FORMAT",
     "",
     {"-edf"},
     5,
     ConflictNamed::listed_first,
     "write every table X.csv as X.csv.gz (FORMAT gz, or gz:1 to gz:9; 6 by default) or\n"
     "X.csv.zst (zst, or zst:1 to zst:19; 3 by default), compressed on several processors;\n"
     "decompressed it holds the bytes X.csv would",
     R"roff(Writes every table
.IR X .csv
as
.IR X .csv.gz
.RI ( format
.BR gz ,
or
.B gz:1
to
.BR gz:9 ;
level 6 unless given) or as
.IR X .csv.zst
.RB ( zst ,
or
.B zst:1
to
.BR zst:19 ;
level 3 unless given), compressed on several processors beside the formatting.
Decompressed, each holds exactly the bytes the run without
.B \-compress
writes into
.IR X .csv ;
a table that runs continue (the merged tables,
.BR \-noheader )
gets a new gzip member or zstd frame appended, so it stays one stream.
In place, a raw event table
.IR X .csv
stays as it is, and no
.I .csv.gz
or
.I .csv.zst
file is ever read.
Another value is refused with
.BR "Invalid compression" .
Cannot be combined with
.BR \-edf .)roff"},
    {OptionId::merged,
     "-merged",
     "",
     "",
     {"-edf"},
     6,
     ConflictNamed::listed_first,
     "only the merged tables (in the dataset directory, or DIR), not each recording's own",
     R"roff(Writes only the merged tables (in the dataset directory, or in
.I dir
with
.BR \-output ),
not each recording's own tables: half the bytes and half the time.
The count line counts the tables written.
A dataset without recordings is converted as without it.
Cannot be combined with
.BR \-edf .)roff"},
    {OptionId::report,
     "-report",
     "",
     "",
     {"-addquality", "-group", "-epoch", "-noheader", "-edf", "-info", "-json", "-compress", "-merged"},
     7,
     ConflictNamed::listed_first,
     "write report.html where the merged tables would go, and no table:\n"
     "the recordings, coverage, per-minute bands of each UTC day, events\n"
     "per hour, 10 s of ECG (combines with -output DIR, -channels, -from\n"
     "and -to only)",
     R"roff(Writes one self\-contained page,
.BR report.html ,
where the merged tables would go, and no table: the recordings and their gaps, the
coverage of every channel, and for each UTC day the one\-hertz channels as per\-minute
bands (minimum to maximum, the median as a line), the position and sleep bands, steps
and beats per hour and the five\-minute measures; then the highest and lowest
per\-minute median heart rate and a 10\-s strip of the ECG.
Every number shown is also in the page's JSON (the README describes it).
It refuses a dataset with the conversion's own messages.
Combines only with
.BR \-output ,
.BR \-channels ,
.B \-from
and
.BR \-to ,
whose selection the page then covers.)roff"},
}};

// The enumerator's value doubles as the index into given_at.
std::size_t index_of(OptionId id) { return static_cast<std::size_t>(id); }

// The column where the help lines start, after two spaces and the word with its argument.
constexpr std::size_t help_column = 16;

// Joins the conflicting words for the help text: one stays as it is, and the four of -edf become
// "-group, -addquality, -epoch or -noheader". The words are counted first and then read from the
// front, so a row must fill its slots without gaps.
std::string word_list(const OptionSpec& option) {
    std::string list;
    const auto count = static_cast<std::size_t>(
        std::ranges::count_if(option.conflicts, [](std::string_view word) { return !word.empty(); }));
    for (std::size_t i = 0; i < count; ++i) {
        // The last word gets " or ", the ones between get a comma; the first has nothing before
        // it.
        if (i > 0) list += i + 1 == count ? " or " : ", ";
        list += option.conflicts[i];
    }
    return list;
}

// Lists the options that carry a conflict check, lowest rank first. Rank 0 marks a row without a
// check. The ranks in the table are distinct, which matters because this sort does not promise to
// keep equal ones in table order.
std::vector<const OptionSpec*> by_conflict_rank() {
    std::vector<const OptionSpec*> ranked;
    for (const OptionSpec& option : options) {
        // Pointers into the constant table, so they stay valid after the function returns.
        if (option.conflict_rank != 0) ranked.push_back(&option);
    }
    std::ranges::sort(ranked, {}, &OptionSpec::conflict_rank);
    return ranked;
}

}  // namespace

std::span<const OptionSpec> option_table() { return options; }

// Exact match on the whole word. An empty word matches no row, and the combination check relies on
// that for options that need nothing.
const OptionSpec* find_option(std::string_view word) {
    const auto found = std::ranges::find(options, word, &OptionSpec::word);
    return found == options.end() ? nullptr : &*found;
}

// Reads the words after the directory into raw settings. Nothing is interpreted yet: times,
// channel names and the compression format stay text, so their errors are reported after the
// checks on the directory and on the combination. On failure `invalid` refers to the offending
// argument and no partial result is returned.
std::optional<ParsedOptions> parse_options(int argc, const char* const argv[], std::string_view& invalid) {
    ParsedOptions parsed;
    // argv[1] is the directory, so options start at index 2.
    for (int i = 2; i < argc; ++i) {
        const OptionSpec* option = find_option(argv[i]);
        // A directory argument that is an option word is an option forgotten after it: the
        // argument is missing, as at the end of the line.
        const bool lacks_argument =
            option != nullptr && !option->argument.empty() &&
            (i + 1 >= argc || (option->argument == "DIR" && find_option(argv[i + 1]) != nullptr));
        // "-output -info" is refused with -output as the offending word. That test is limited to
        // DIR; the other arguments take the next word as it stands and are judged later by their
        // own parsers.
        if (option == nullptr || lacks_argument) {
            invalid = argv[i];
            return std::nullopt;
        }
        int& given_at = parsed.given_at[index_of(option->id)];
        // Keeps the first position when an option is repeated, although the value taken below is
        // the last one. Since positions start at 2, 0 is free to mean "not given".
        if (given_at == 0) given_at = i;
        CommandOptions& command = parsed.command;
        RunOptions& run = command.run;
        switch (option->id) {
            case OptionId::addquality:
                run.add_quality = true;
                break;
            case OptionId::group:
                run.group = true;
                break;
            case OptionId::epoch:
                run.epoch = true;
                break;
            case OptionId::noheader:
                // The option switches a default off, so it clears the flag instead of setting one.
                run.header = false;
                break;
            case OptionId::channels:
                // The increment consumes the argument, so the loop does not read it as an option.
                // The check above made sure that it exists; the same holds for the other options
                // with an argument.
                command.channels = argv[++i];  // the last one given counts
                break;
            case OptionId::from:
                command.from = argv[++i];
                break;
            case OptionId::to:
                command.to = argv[++i];
                break;
            case OptionId::edf:
            case OptionId::report:
                // Both options choose the output by their own word. Giving the two together is
                // refused by the combination check, so the later one overwriting the earlier has
                // no effect on a run.
                command.output = option->word;
                break;
            case OptionId::output:
                command.output_root = argv[++i];  // the last one given counts
                break;
            case OptionId::info:
                command.info = true;
                break;
            case OptionId::json:
                command.json = true;
                break;
            case OptionId::compress:
                command.compress = argv[++i];  // the last one given counts
                break;
            case OptionId::merged:
                run.merged_only = true;
                break;
        }
    }
    return parsed;
}

// Reports at most one problem. Missing companions are looked for first, in table order, then
// conflicts by rank, so the same set of options leads to the same kind of message whatever was
// typed first.
std::optional<Refusal> combination_refusal(const ParsedOptions& parsed) {
    // An option that another option given refuses is named by that conflict, not by what it lacks.
    const auto refused_by_given = [&parsed](const OptionSpec& option) {
        // Example: -json with -report but without -info. -json lacks what it needs, but -report
        // lists -json as a conflict, so the first loop passes over it and the message names
        // -report and -json. Asking the user to add -info would have led straight to another
        // refusal.
        return std::ranges::any_of(options, [&](const OptionSpec& other) {
            return parsed.has(other.id) && std::ranges::find(other.conflicts, option.word) != other.conflicts.end();
        });
    };
    for (const OptionSpec& option : options) {
        // Null for an option that needs nothing, which ends the test there.
        const OptionSpec* needed = find_option(option.needs);
        if (needed != nullptr && parsed.has(option.id) && !parsed.has(needed->id) && !refused_by_given(option))
            return Refusal("Option " + std::string(option.word) + " needs " + std::string(option.needs) +
                           ". Aborted\n");
    }
    // The first option in rank order that meets a conflict decides the message; later ranks are
    // not looked at.
    for (const OptionSpec* option : by_conflict_rank()) {
        if (!parsed.has(option->id)) continue;
        const OptionSpec* named = nullptr;
        for (const std::string_view word : option->conflicts) {
            const OptionSpec* other = word.empty() ? nullptr : find_option(word);
            if (other == nullptr || !parsed.has(other->id)) continue;
            // The first match is kept unless the row asks for the one given earliest. For "data
            // -info -epoch -group" the list reaches -group first, at position 4, then -epoch at
            // position 3 replaces it. With -edf in place of -info, -group stays, as it comes first
            // in that row's list.
            if (named == nullptr || (option->named == ConflictNamed::given_first &&
                                     parsed.given_at[index_of(other->id)] < parsed.given_at[index_of(named->id)]))
                named = other;
        }
        if (named != nullptr)
            return Refusal("Cannot have simultanously options " + std::string(option->word) + " and " +
                           std::string(named->word) + ". Aborted\n");
    }
    return std::nullopt;
}

// Turns the channel list and the time bounds from text into the run's selection. It stops at the
// first error, and settings read before that are already stored in `command`, so a caller must not
// go on with it after a refusal.
std::optional<Refusal> read_selection(CommandOptions& command) {
    RunOptions& run = command.run;
    if (command.channels) {
        std::string unknown;
        // The parser hands back the name it did not know through `unknown`, for the message.
        const std::optional<ChannelSelection> channels = parse_channel_list(*command.channels, unknown);
        if (!channels) return Refusal("Unknown channel " + unknown + ". Aborted\n");
        run.channels = *channels;
    }
    // The two bounds share one body; -from comes first, so it is the one named when both are
    // malformed.
    for (const auto& [text, bound] :
         {std::pair{&command.from, &run.window.from}, std::pair{&command.to, &run.window.to}}) {
        if (!*text) continue;
        *bound = parse_time_bound(**text);
        // The accepted forms travel as a separate part of the refusal, apart from the message
        // itself.
        if (!*bound) return Refusal(invalid_time_message(**text), "", accepted_time_forms());
    }
    // Bounds in seconds are compared now; a UTC bound once the dataset start is known.
    const TimeWindow& window = run.window;
    // The window includes its start and excludes its end, so equal bounds would keep no row: 3600
    // to 3600 is refused like 4200 to 3600. Writing it as "not less" also turns down values that
    // cannot be ordered. If either bound is a UTC time, the comparison is skipped here.
    if (window.from && window.to && !window.from->utc && !window.to->utc &&
        !(window.from->seconds < window.to->seconds))
        return Refusal(invalid_time_message(window.to->text));
    return std::nullopt;
}

// The build is checked before the format, so a program without the libraries says so even when the
// format is wrong as well. Without the option the run keeps its default compression setting.
std::optional<Refusal> read_compression(CommandOptions& command) {
    if (!command.compress) return std::nullopt;
    if (!compression_built_in())
        return Refusal(
            "Option -compress is not available: this Tabulon was built without libzstd and libdeflate. Aborted\n");
    const std::optional<Compression> compression = parse_compression(*command.compress);
    if (!compression)
        return Refusal("Invalid compression " + *command.compress + " (gz, gz:1-9, zst, zst:1-19). Aborted\n");
    command.run.compression = *compression;
    return std::nullopt;
}

// Prints the options in table order, followed by the rules between them. The rules are generated
// from the same fields that the refusals use, so the help cannot disagree with the checks.
std::string options_help() {
    std::string text = "Options:\n";
    for (const OptionSpec& option : options) {
        // "  -output DIR" is 13 characters wide and shares its line with the help. "  -channels
        // LIST" is exactly 16, which would leave no space before the help, so it gets a line of
        // its own.
        std::string tag = "  " + std::string(option.word);
        if (!option.argument.empty()) tag += " " + std::string(option.argument);
        // A word with its argument too wide for the column has its help on the lines below.
        bool first = tag.size() < help_column;
        if (first) tag.resize(help_column, ' ');
        else text += tag + "\n";
        std::string_view lines = option.help;
        // The first help line follows the tag if that fits; every later one is indented to the
        // same column.
        for (; !lines.empty(); first = false) {
            // The last line has no line feed, so find returns npos and the remaining size is used
            // instead.
            const std::size_t end = std::min(lines.find('\n'), lines.size());
            text += (first ? tag : std::string(help_column, ' ')) + std::string(lines.substr(0, end)) + "\n";
            // Skips the line feed too; the limit keeps the last line from removing more than is
            // left.
            lines.remove_prefix(std::min(end + 1, lines.size()));
        }
        // The option stays listed in a build that lacks it, with this note, so the help matches
        // the refusal a user would get.
        if (option.id == OptionId::compress && !compression_built_in())
            text += std::string(help_column, ' ') + "(not in this build: it was made without libzstd and libdeflate)\n";
    }
    for (const OptionSpec& option : options) {
        if (!option.needs.empty())
            text += "  " + std::string(option.word) + " needs " + std::string(option.needs) + ".\n";
    }
    for (const OptionSpec* option : by_conflict_rank()) {
        const std::string list = word_list(*option);
        // A space in the list means more than one word. One conflict reads "-addquality and -group
        // cannot be combined.", several read "-edf cannot be combined with" and the list.
        if (list.find(' ') == std::string::npos)
            text += "  " + std::string(option->word) + " and " + list + " cannot be combined.\n";
        else text += "  " + std::string(option->word) + " cannot be combined with " + list + ".\n";
    }
    return text;
}

namespace {

// `text` as the manual page writes it: every "-" as "\-".
std::string roff_dashes(std::string_view text) {
    // In roff a plain "-" may be set as a hyphen, while the escaped form gives the minus sign that
    // a shell expects when the option is copied from the page.
    std::string out;
    for (const char c : text) {
        if (c == '-') out += '\\';
        out += c;
    }
    return out;
}

// Changes ASCII letters alone and ignores the locale. It turns DIR into dir, the form the manual
// entries use for their arguments.
std::string lower_case(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// Writes one tagged paragraph per option, in table order. The word is escaped here, whereas the
// manual text is copied unchanged: it is roff source already and has to carry its own escapes.
std::string manual_options() {
    std::string text;
    for (const OptionSpec& option : options) {
        text += ".TP\n";
        // The .BI macro sets its arguments in bold and italic by turns and joins them without a
        // space. The quotes therefore enclose a leading space, which separates the bold word from
        // its italic argument.
        if (option.argument.empty()) text += ".B " + roff_dashes(option.word) + "\n";
        else text += ".BI " + roff_dashes(option.word) + " \" " + lower_case(option.argument) + "\"\n";
        text += std::string(option.manual) + "\n";
    }
    return text;
}

}  // namespace tabulon
