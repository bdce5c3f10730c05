/*
 * Turns the command line into an Options value, starting from the defaults and overwriting a field
 * for each option met, so the last of a repeated option wins. Values pass through range-checking
 * parsers, and a problem ends the program at once through bad_usage, so a returned Options has
 * passed all checks. The output directory is the one required setting and is tested after the
 * loop.
 */
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace synth {

namespace {

// The caller picks the stream: standard output for requested help, standard error after a mistake.
void usage(std::FILE* to) {
    std::fputs(
        "usage: tabulon_synth --out DIR [options]\n"
        "Writes a synthetic recorder dataset directory.\n"
        "  --out DIR               dataset directory to write (created if needed)\n"
        "  --duration SECONDS      length of each recording (default 60)\n"
        "  --recordings N          number of record_N directories; 0 puts the channel\n"
        "                          files into DIR itself (default 2)\n"
        "  --seed S                seed of the signals (default 1)\n"
        "  --start TICKS           dataset start in 1/256 s since 1970 (default 377000000000)\n"
        "  --gap SECONDS           pause between recordings (default 120)\n"
        "  --no-events             write no event channel\n"
        "  --event-tables          write device_position and sleep_position as event\n"
        "                          tables (.csv) instead of streams (.hxd)\n"
        "  --decoder-version V     decoder_version written to info.json (default 0.4.1)\n"
        "  --help                  show this text\n",
        to);
}

// Never returns, so the parsers need no result for a rejected value.
[[noreturn]] void bad_usage(const std::string& message) {
    std::fprintf(stderr, "tabulon_synth: %s\n", message.c_str());
    usage(stderr);
    std::exit(1);
}

std::int64_t parse_integer(const std::string& option, const char* text, std::int64_t low, std::int64_t high) {
    // strtoll sets errno on overflow but does not clear it on success, so it must be zero
    // beforehand.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // Rejects text without digits (end has not moved), trailing characters such as the x in "12x",
    // overflow, and values outside low to high, both of which are allowed.
    if (end == text || *end != '\0' || errno == ERANGE || value < low || value > high) {
        bad_usage("invalid value for " + option + ": " + text);
    }
    return static_cast<std::int64_t>(value);
}

double parse_seconds(const std::string& option, const char* text, double high) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Written as a negation so that "nan", which strtod accepts, is refused too; "inf" fails the
    // upper limit.
    if (end == text || *end != '\0' || errno == ERANGE || !(value >= 0.0) || value > high) {
        bad_usage("invalid value for " + option + ": " + text);
    }
    return value;
}

}  // namespace

Options parse_options(int argc, char** argv) {
    Options options;
    bool have_out = false;
    // Skips the program name, so argc must be at least 1. The vector is not changed afterwards,
    // which keeps the pointers from value() valid.
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i onto the value, so the loop does not read it as an option. The next argument is
        // taken whatever it looks like: "--out --gap" names a directory "--gap". arg still refers
        // to the option itself.
        auto value = [&]() -> const char* {
            if (i + 1 >= args.size()) {
                bad_usage("missing value for " + arg);
            }
            return args[++i].c_str();
        };
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            std::exit(0);
        } else if (arg == "--out") {
            options.out = value();
            have_out = true;
        } else if (arg == "--duration") {
            options.duration = parse_seconds(arg, value(), 1e7);
        } else if (arg == "--recordings") {
            options.recordings = static_cast<int>(parse_integer(arg, value(), 0, 100000));
        } else if (arg == "--seed") {
            // Parsed as a signed number, so seeds stop at the largest 64-bit signed value.
            options.seed =
                static_cast<std::uint64_t>(parse_integer(arg, value(), 0, std::numeric_limits<std::int64_t>::max()));
        } else if (arg == "--start") {
            // Half the 64-bit range leaves room to add recording lengths to the start without
            // overflow.
            options.start = parse_integer(arg, value(), std::numeric_limits<std::int64_t>::min() / 2,
                                          std::numeric_limits<std::int64_t>::max() / 2);
        } else if (arg == "--gap") {
            options.gap = parse_seconds(arg, value(), 1e9);
        } else if (arg == "--no-events") {
            options.events = false;
        } else if (arg == "--event-tables") {
            options.event_tables = true;
        } else if (arg == "--decoder-version") {
            options.decoder_version = value();
        } else {
            bad_usage("unknown option: " + arg);
        }
    }
    // An empty directory name counts as missing.
    if (!have_out || options.out.empty()) {
        bad_usage("--out DIR is required");
    }
    return options;
}

}  // namespace synth
