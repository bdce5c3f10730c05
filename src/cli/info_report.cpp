/*
 * Renders what an inspection of a dataset found, as text or as one JSON document. The inspection
 * fills a summary and calls back at each stage; in text mode every stage is printed as it is
 * reached, in JSON mode the callback stays silent and the whole summary is rendered at the end.
 * The selection and the option sets it rules out are put into the summary beforehand, so that the
 * inspection has them when it makes its estimates. Small helpers format times, rates and names for
 * both renderings, which keeps their numbers alike.
 */
#include "cli/info_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "catalog/ticks.h"
#include "cli/option_table.h"
#include "csv/converter.h"
#include "csv/number_format.h"
#include "dataset/table_estimate.h"
#include "platform/console.h"
#include "platform/utf8.h"

namespace tabulon {
namespace {

// The formatter writes without a terminating null and returns the end of the text, so the string
// is built from the two pointers.
std::string fixed(double value, int decimals) {
    std::array<char, max_number_length> text{};
    return std::string(text.data(), append_fixed(text.data(), value, decimals));
}

std::string version_text(const DecoderVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

// Six significant digits without trailing zeros: a period of 0.004 s gives "250", one of 300 s
// gives 0.00333333.
std::string rate_text(double hertz) {
    std::array<char, 32> text{};
    const int length = std::snprintf(text.data(), text.size(), "%.6g", hertz);
    return std::string(text.data(), static_cast<std::size_t>(length));
}

// h:mm:ss, whole seconds.
std::string duration_text(double seconds) {
    // Zero, negative and not-a-number inputs fail the comparison and become 0, which avoids
    // converting them to an unsigned integer. For 3725.9 the whole part is 3725, giving 1 hour,
    // 3725 / 60 % 60 = 2 minutes and 5 seconds: "1:02:05". Hours are not wrapped into days.
    const auto whole = seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
    std::string text = std::to_string(whole / 3600) + ":";
    const std::uint64_t minutes = whole / 60 % 60;
    const std::uint64_t rest = whole % 60;
    text += (minutes < 10 ? "0" : "") + std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
    return text;
}

// Sampled files last their sample count times the period. Event files have no fixed rate, so
// theirs is the span from first to last event, which is 0 for a single event or when no times are
// known.
double file_duration(const RawFileSummary& file) {
    if (file.kind == RawKind::sampled) return static_cast<double>(file.count) * file.sampled->sample_period;
    return file.has_times ? file.last_time - file.first_time : 0;
}

std::string_view kind_text(RawKind kind) {
    switch (kind) {
        case RawKind::sampled:
            return "sampled";
        case RawKind::event_stream:
            return "event stream";
        case RawKind::event_table:
            return "event table";
    }
    // Reached when the value is none of the listed kinds; the switch has no default, so compilers
    // can warn about a kind added later.
    return "";
}

// The JSON names of the kinds, with underscores. They are separate from the printed words so that
// rewording the text report leaves the JSON values as they are.
std::string_view kind_key(RawKind kind) {
    switch (kind) {
        case RawKind::sampled:
            return "sampled";
        case RawKind::event_stream:
            return "event_stream";
        case RawKind::event_table:
            return "event_table";
    }
    return "";
}

// The kind decides which catalog pointer may be followed: the sampled one for sampled files, the
// event one for both event kinds.
std::string channel_of(const RawFileSummary& file) {
    return std::string(file.kind == RawKind::sampled ? file.sampled->input_name : file.event->base_name);
}

std::string file_line(const RawFileSummary& file) {
    std::string line = "    " + file.file_name + "  " + std::string(kind_text(file.kind));
    if (file.kind == RawKind::sampled) {
        line += "  " + rate_text(1 / file.sampled->sample_period) + " Hz  " + std::to_string(file.count) + " samples";
    } else {
        line += "  " + std::to_string(file.count) + " events";
    }
    line += "  " + duration_text(file_duration(file));
    // Eight decimals are enough to show a 1/256 second step exactly.
    if (file.has_times) line += "  times " + fixed(file.first_time, 8) + " to " + fixed(file.last_time, 8);
    return line + "\n";
}

// A dataset converted in place still has its files in the recordings list; it just gets no heading
// line per recording, so the loop runs in both cases.
void print_recordings(const DatasetSummary& summary) {
    if (summary.recordings_in_dataset) {
        print_message("Recordings: none, the dataset directory is converted in place\n");
    } else {
        print_message("Recordings in conversion order: " + std::to_string(summary.recordings.size()) + "\n");
    }
    for (const RecordingSummary& recording : summary.recordings) {
        if (!summary.recordings_in_dataset)
            print_message("  " + recording.name + "/  start " + utc_text(recording.start) + "  start key " +
                          std::to_string(recording.offset) + " ticks\n");
        for (const RawFileSummary& file : recording.files) print_message(file_line(file));
    }
}

// The selection's names, in catalog order, each once.
std::vector<std::string> selected_names(const ChannelSelection& channels) {
    std::vector<std::string> names;
    for (std::size_t row = 0; row < sampled_channels.size(); ++row) {
        // Several catalog rows can write the same table, as the two minute ventilation files do,
        // so a name already taken is skipped. A linear search keeps the catalog order that a set
        // would lose.
        const std::string name(sampled_channels[row].output_name);
        if (channels.keeps_sampled(row) && std::ranges::find(names, name) == names.end()) names.push_back(name);
    }
    for (std::size_t row = 0; row < event_channels.size(); ++row)
        if (channels.keeps_event(row)) names.emplace_back(event_channels[row].base_name);
    return names;
}

// Merged-only and compression do not count as a selection: they change which tables are written
// and how, not which channels or rows are covered.
bool has_selection(const RunOptions& selection) { return !selection.channels.all || selection.window.limited(); }

// The options besides the selection that the estimates are of (-merged, -compress).
std::string run_words(const RunOptions& options) {
    std::string words;
    if (options.merged_only) words += " -merged";
    if (options.compression.enabled()) words += " -compress " + compression_text(options.compression);
    return words;
}

// "-channels A,B -from T -to T" as given.
std::string selection_words(const RunOptions& selection) {
    // Every part starts with a space, so the parts can be joined in any combination and follow
    // "with" directly; an empty result means nothing was selected.
    std::string words;
    if (!selection.channels.all) {
        words += " -channels ";
        const std::vector<std::string> names = selected_names(selection.channels);
        for (std::size_t i = 0; i < names.size(); ++i) words += (i == 0 ? "" : ",") + names[i];
    }
    if (selection.window.from) words += " -from " + selection.window.from->text;
    if (selection.window.to) words += " -to " + selection.window.to->text;
    return words;
}

// A bound that was not given becomes null. Without a precision argument std::to_chars writes the
// shortest digits that read back as the same value, so 1800.5 stays 1800.5 instead of gaining
// padding zeros.
std::string seconds_json(const std::optional<TimeBound>& bound) {
    if (!bound) return "null";
    std::array<char, 64> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), bound->seconds).ptr;
    return std::string(text.data(), end);
}

void print_estimates(const DatasetSummary& summary) {
    // The words name the options the estimates below are made for; with none of them the shorter
    // sentence is printed.
    const std::string words = selection_words(summary.selection) + run_words(summary.selection);
    if (!words.empty()) print_message("Tables a conversion with" + words + " would write, estimated:\n");
    else print_message("Tables a conversion would write, estimated:\n");
    const Compression& compression = summary.selection.compression;
    if (compression.enabled())
        print_message("  (as X.csv" + std::string(compression_suffix(compression)) +
                      "; the bytes are those before compression)\n");
    for (const OptionSetEstimate& estimate : summary.estimates) {
        std::string line = "  " + estimate.options;
        // Pads to a column of 15. Taking the larger of the two sizes matters, because resize would
        // otherwise cut a longer name short: "  -addquality" has 13 characters and gets two
        // spaces.
        line.resize(std::max<std::size_t>(line.size(), 15), ' ');
        // A refusal text means that the option set cannot be asked for at all, so there are no
        // counts worth showing. The refused flag further down is different: the options are
        // accepted, but the conversion would fail.
        if (!estimate.refusal.empty()) {
            print_message(line + "refused: " + estimate.refusal + "\n");
            continue;
        }
        line += std::to_string(estimate.tables) + " tables, " + std::to_string(estimate.bytes) + " bytes";
        if (estimate.refused) line += " (the conversion fails: see the warnings)";
        print_message(line + "\n");
    }
    print_message("Free space in " + summary.destination + ": " +
                  (summary.free_bytes ? std::to_string(*summary.free_bytes) + " bytes" : std::string("unknown")) +
                  "\n");
}

void print_warnings(const DatasetSummary& summary) {
    if (summary.warnings.empty()) {
        print_message("Warnings: none\n");
        return;
    }
    print_message("Warnings: " + std::to_string(summary.warnings.size()) + "\n");
    for (const std::string& warning : summary.warnings) print_message("  " + warning + "\n");
}

// Called once per stage during the inspection, so each case may read just what is known by then.
// The dataset and version lines are already out if the inspection stops at a later stage.
void print_stage(const DatasetSummary& summary, InfoStage stage) {
    switch (stage) {
        case InfoStage::version:
            print_message("Dataset " + summary.directory + "\n");
            print_message("Decoder version " +
                          (summary.decoder_version ? version_text(*summary.decoder_version) : std::string("unknown")) +
                          "\n");
            return;
        case InfoStage::start:
            print_message("Start " + std::to_string(summary.start) + " ticks, " + utc_text(summary.start) + "\n");
            return;
        case InfoStage::complete:
            print_recordings(summary);
            print_estimates(summary);
            print_warnings(summary);
            return;
    }
}

// JSON ----------------------------------------------------------------------------------------

// A JSON string: quotes, backslashes and control characters escaped, and each byte that is not
// part of well-formed UTF-8 written as U+FFFD.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        const char c = text.front();
        const auto byte = static_cast<unsigned char>(c);
        // Tested before the character itself: a length of 0 means that no well-formed UTF-8
        // sequence starts here.
        const std::size_t length = utf8_sequence_length(text);
        if (length == 0) {
            // These three bytes are U+FFFD in UTF-8. One input byte is dropped per replacement,
            // which guarantees progress and lets decoding resume at the next byte.
            out += "\xef\xbf\xbd";
            text.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            std::array<char, 8> escape{};
            std::snprintf(escape.data(), escape.size(), "\\u%04x", byte);
            out += escape.data();
        } else {
            // Copies the whole sequence, so a multi-byte character is not split.
            out += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return out + "\"";
}

// Seconds with eight decimals; null for a time that is no number or infinite.
std::string seconds_json(double seconds) { return std::isfinite(seconds) ? fixed(seconds, 8) : "null"; }

// One object on one line. Fields that do not apply are written as null instead of being left out,
// so every file has the same keys: an event file has a null rate, and a file without times has
// null first and last times.
std::string file_json(const RawFileSummary& file) {
    std::string out = "{\"file\": " + quoted(file.file_name) + ", \"channel\": " + quoted(channel_of(file)) +
                      ", \"kind\": " + quoted(kind_key(file.kind)) + ", \"bytes\": " + std::to_string(file.size);
    out += ", \"rate_hz\": " + (file.kind == RawKind::sampled ? rate_text(1 / file.sampled->sample_period) : "null");
    out += ", \"count\": " + std::to_string(file.count) + ", \"duration_s\": " + seconds_json(file_duration(file));
    out += ", \"first_time_s\": " + (file.has_times ? seconds_json(file.first_time) : "null");
    out += ", \"last_time_s\": " + (file.has_times ? seconds_json(file.last_time) : "null") + "}";
    return out;
}

// The option sets the command line refuses together with the selection's options, with the
// message (without its line end) it would print for them.
std::map<std::string, std::string, std::less<>> refused_option_sets(const RunOptions& selection) {
    // Replays the command line's own combination check for each option set that gets an estimate.
    // Using the same function keeps the text shown here equal to the one a real run would print.
    std::map<std::string, std::string, std::less<>> refusals;
    for (const EstimatedOptionSet& set : estimated_option_sets()) {
        ParsedOptions asked;
        // Positions count from 1, because 0 in given_at stands for an option that was not given.
        int position = 0;
        const auto give = [&](bool given, OptionId id) {
            if (given) asked.given_at[static_cast<std::size_t>(id)] = ++position;
        };
        // A set whose name is no option word adds nothing here and is tested with the selection's
        // options alone.
        if (const OptionSpec* option = find_option(set.name)) give(true, option->id);
        give(!selection.channels.all, OptionId::channels);
        give(selection.window.from.has_value(), OptionId::from);
        give(selection.window.to.has_value(), OptionId::to);
        // For a set named -group with a channel selection, the -channels rule finds -group and the
        // text is "Cannot have simultanously options -channels and -group. Aborted".
        if (std::optional<Refusal> refusal = combination_refusal(asked)) {
            std::string& text = refusal->text;
            // The line end is removed because the text is placed inside a longer line or a JSON
            // string.
            if (!text.empty() && text.back() == '\n') text.pop_back();
            refusals.emplace(set.name, std::move(text));
        }
    }
    return refusals;
}

}  // namespace

// Formats a tick count as UTC to the second and adds a fraction when the tick within the second is
// not 0. Half a second, 128 of 256 ticks, has the decimals 50000000 and ends as ".5"; a single
// tick keeps all eight digits, ".00390625".
std::string utc_text(std::int64_t ticks) {
    const UtcTime time = utc_time(ticks);
    // Four digits of year show 0000 to 9999; a time outside is shown as what it is.
    if (time.year < 0 || time.year > 9999) return std::to_string(ticks) + " ticks";
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%04lld-%02d-%02dT%02d:%02d:%02d", static_cast<long long>(time.year),
                  time.month, time.day, time.hour, time.minute, time.second);
    std::string out = text.data();
    // The condition also protects the trimming loop: a fraction of zero has no other digit to stop
    // at and would be trimmed until the string was empty.
    if (time.tick != 0) {
        // k / 256 has an exact eight-decimal expansion; trailing zeros dropped.
        std::string decimals(eighth_decimal_fractions[static_cast<std::size_t>(time.tick)].data(), 8);
        while (decimals.back() == '0') decimals.pop_back();
        out += "." + decimals;
    }
    return out + "Z";
}

// Writes the document by hand with a fixed key order and indentation. Text that comes from the
// dataset or the user goes through quoted(), numbers and literals are appended as they are, and
// each list puts the separator before an item, so no comma trails the last one and an empty list
// becomes "[]".
std::string summary_json(const DatasetSummary& summary) {
    std::string out = "{\n  \"dataset\": " + quoted(summary.directory) + ",\n";
    out += "  \"decoder_version\": " +
           (summary.decoder_version ? quoted(version_text(*summary.decoder_version)) : std::string("null")) + ",\n";
    out += "  \"start_ticks\": " + std::to_string(summary.start) + ",\n";
    out += "  \"start_utc\": " + quoted(utc_text(summary.start)) + ",\n";
    out += "  \"recordings_in_dataset\": " + std::string(summary.recordings_in_dataset ? "true" : "false") + ",\n";
    out += "  \"recordings\": [";
    for (std::size_t i = 0; i < summary.recordings.size(); ++i) {
        const RecordingSummary& recording = summary.recordings[i];
        out += i == 0 ? "\n" : ",\n";
        out += "    {\"directory\": " + quoted(recording.name) +
               ", \"start_ticks\": " + std::to_string(recording.start) +
               ", \"start_utc\": " + quoted(utc_text(recording.start)) +
               ", \"start_key_ticks\": " + std::to_string(recording.offset) + ",\n     \"files\": [";
        for (std::size_t f = 0; f < recording.files.size(); ++f)
            out += (f == 0 ? "\n       " : ",\n       ") + file_json(recording.files[f]);
        out += "]}";
    }
    out += "],\n";
    // This key, like the merged and compression ones below, exists only when its option was given.
    // A reader has to treat a missing key as the default.
    if (has_selection(summary.selection)) {
        // The selection every estimate is of: its channels (null: all) and its bounds in seconds
        // since the dataset start (null: none).
        out += "  \"selection\": {\"channels\": ";
        if (summary.selection.channels.all) {
            out += "null";
        } else {
            const std::vector<std::string> names = selected_names(summary.selection.channels);
            out += "[";
            for (std::size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : ", ") + quoted(names[i]);
            out += "]";
        }
        out += ", \"from\": " + seconds_json(summary.selection.window.from) +
               ", \"to\": " + seconds_json(summary.selection.window.to) + "},\n";
    }
    if (summary.selection.merged_only) out += "  \"merged_only\": true,\n";
    // The suffix starts with a dot, which substr(1) drops: ".gz" becomes "gz".
    if (summary.selection.compression.enabled()) {
        // The estimates' tables are compressed; their bytes are those before compression.
        out += "  \"compression\": {\"format\": " +
               quoted(std::string(compression_suffix(summary.selection.compression).substr(1))) +
               ", \"level\": " + std::to_string(summary.selection.compression.level) +
               ", \"bytes\": \"before compression\"},\n";
    }
    out += "  \"estimates\": [";
    for (std::size_t i = 0; i < summary.estimates.size(); ++i) {
        // The "fails" flag reports a conversion that would not succeed; the "refusal" key is added
        // only when the option set itself is turned down.
        const OptionSetEstimate& estimate = summary.estimates[i];
        out += (i == 0 ? "\n    " : ",\n    ") + std::string("{\"options\": ") + quoted(estimate.options) +
               ", \"tables\": " + std::to_string(estimate.tables) + ", \"bytes\": " + std::to_string(estimate.bytes) +
               ", \"fails\": " + (estimate.refused ? "true" : "false") +
               (estimate.refusal.empty() ? std::string() : ", \"refusal\": " + quoted(estimate.refusal)) + "}";
    }
    out += "],\n  \"destination\": " + quoted(summary.destination) + ",\n";
    // Null when the free space could not be determined, which differs from 0 bytes free.
    out += "  \"free_bytes\": " + (summary.free_bytes ? std::to_string(*summary.free_bytes) : std::string("null")) +
           ",\n  \"warnings\": [";
    for (std::size_t i = 0; i < summary.warnings.size(); ++i)
        out += (i == 0 ? "\n    " : ",\n    ") + quoted(summary.warnings[i]);
    out += "]\n}\n";
    return out;
}

// Both summary fields set here must be in place before the inspection starts, since its last stage
// prints the estimates made from them.
int show_dataset_info(std::string_view dataset_directory, std::optional<std::string_view> output_root, bool json,
                      const RunOptions& selection) {
    DatasetSummary summary;
    summary.selection = selection;
    summary.refusals = refused_option_sets(selection);
    const bool complete = inspect_dataset(dataset_directory, output_root, summary, [&](InfoStage stage) {
        // In JSON mode nothing is printed along the way, so the output is a single document.
        if (!json) print_stage(summary, stage);
    });
    // An inspection that stopped early gives status 1 and no JSON document, not a partial one.
    if (!complete) return 1;
    if (json) print_message(summary_json(summary));
    // A read failure still shows the whole summary, but the status tells a script that something
    // could not be read.
    return summary.read_failed ? 1 : 0;
}

}  // namespace tabulon
