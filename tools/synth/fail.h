// How the synthesizer gives up: a message on standard error and exit status 1.
#pragma once

#include <string>

namespace synth {

[[noreturn]] void fail(const std::string& message);

}  // namespace synth
