// Writing the directories and files of a dataset.
#pragma once

#include <filesystem>

#include "options.h"
#include "recording.h"
#include "subject.h"

namespace synth {

// Creates dir and its parents if needed; the program stops if that fails.
void make_directory(const std::filesystem::path& dir);

// Writes one recording's directory: its info.json when with_info is set, then every channel.
void write_recording(const Recording& rec, const Subject& subject, const Options& options, bool with_info);

}  // namespace synth
