// The command line of tabulon_synth.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace synth {

struct Options {
    std::filesystem::path out;
    double duration = 60.0;
    int recordings = 2;
    std::uint64_t seed = 1;
    std::int64_t start = 377000000000;
    double gap = 120.0;
    bool events = true;
    bool event_tables = false;
    std::string decoder_version = "0.4.1";
};

// The options of the command line; --help prints the usage and exits with status 0, a bad
// command line prints the problem and the usage to standard error and exits with status 1.
Options parse_options(int argc, char** argv);

}  // namespace synth
