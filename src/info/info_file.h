// Reading the dataset information file "info.json": not parsed as JSON, but line by line, each
// line (in pieces of at most 511 bytes) tried against the patterns of the keys the tool needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tabulon {

inline constexpr const char* info_file_name = "info.json";

struct DecoderVersion {
    std::int64_t major;
    std::int64_t minor;
    std::int64_t patch;
};

// Outcome of looking for a value in an information file: `absent` when no ordinary file is
// there, `cannot_open` when one is there but cannot be opened or read.
enum class InfoLookup { found, not_found, absent, cannot_open };

// The first line naming the decoder version with all three numbers.
InfoLookup read_decoder_version(const std::string& path, DecoderVersion& version);

// The first "start" or "start_timestamp" line (on each line "start" is tried first).
InfoLookup read_start(const std::string& path, std::int64_t& start);

// The first line giving the recording device's serial: "<key>": "<text>" or "<key>": <number>,
// of a key that holds "serial" in either case ("device_serial", "serial_number", "deviceSerial").
// The text is taken as it stands between its quotes (an escaped character as itself).
InfoLookup read_device_serial(const std::string& path, std::string& serial);

}  // namespace tabulon
