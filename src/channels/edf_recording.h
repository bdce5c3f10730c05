// Writing one recording directory as one EDF+C file: every sampled channel present as a signal
// at its own rate, every event as an annotation. Streams in constant memory: at most one data
// record is held at a time.
#pragma once

#include <cstdint>
#include <string_view>

namespace tabulon {

// Seconds of every data record: a whole number of samples of every channel, the five-minute
// measures included.
inline constexpr int edf_record_seconds = 300;

// Writes the channels of `source_directory` (ending with "/") into the EDF+ file `edf_path`,
// with `start_ticks` the recording start in ticks since 1970 (UTC). False after a message
// (file cannot be created or written, an input cannot be read); the file is then left as it
// was before.
bool write_edf_recording(std::string_view source_directory, const std::string& edf_path, std::int64_t start_ticks);

}  // namespace tabulon
