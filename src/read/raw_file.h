// Opening the input files of a conversion. Raw channel files (".wav", ".hxd") and event tables
// are only ever read. An input that is not there, or that is no ordinary file (a directory, a
// named pipe, a device), is absent, and a missing input is never an error; one that is there but
// cannot be opened, or whose size cannot be told, is reported, and its refusal kept with the
// system's cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/buffered_reader.h"
#include "platform/refusal.h"

namespace tabulon {

// Bytes before the first sample of a ".wav" raw sample file.
inline constexpr std::size_t sample_file_header_size = 44;

// The whole 16-bit samples of a raw sample file of `size` bytes.
constexpr std::uint64_t samples_in_file_of(std::uint64_t size) {
    return size < sample_file_header_size ? 0 : (size - sample_file_header_size) / 2;
}

// The 16 bits of a little-endian sample.
inline std::uint16_t sample_bits(const char* bytes) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                      (static_cast<unsigned char>(bytes[1]) << 8));
}

// Bytes of one ".hxd" event record: the time in ticks, then the raw value.
inline constexpr std::size_t event_record_size = 16;

// The 64 bits of a little-endian field of an event record.
inline std::uint64_t u64_bits(const char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

struct InputFile {
    std::string path;
    std::unique_ptr<BufferedReader> reader;  // none when the file is absent or was refused
    bool refused = false;    // there, but its path was too long or it could not be opened or measured (reported)
    std::uint64_t size = 0;  // bytes, when it was opened
    Refusal refusal;         // when refused: what was reported, with the cause of a failed open or measure

    explicit operator bool() const { return reader != nullptr; }
    // "%s cannot be read. Aborted\n" for a read of it that failed, with the cause the file gave.
    Refusal read_refusal() const;
};

// Opens the file named by the concatenated pieces, and measures it; a refusal is printed.
InputFile open_input(std::initializer_list<std::string_view> pieces, OpenMode mode,
                     std::size_t capacity = BufferedReader::default_capacity);
// The same, the refusal only kept in the input, for a caller that hands it back.
InputFile open_input_quietly(std::initializer_list<std::string_view> pieces, OpenMode mode,
                             std::size_t capacity = BufferedReader::default_capacity);

// Reports "%s cannot be read. Aborted\n" for each input whose read failed; true when any did.
bool report_read_failures(std::initializer_list<const InputFile*> inputs);

}  // namespace tabulon
