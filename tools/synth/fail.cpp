/*
 * Flushes standard output before reporting, so earlier messages are not lost behind the error.
 */
#include "fail.h"

#include <cstdio>
#include <cstdlib>

namespace synth {

void fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "tabulon_synth: %s\n", message.c_str());
    std::exit(1);
}

}  // namespace synth
