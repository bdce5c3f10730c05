// Raw channel files (".wav", ".hxd") are opened for reading and update, never written: a raw
// file that exists but cannot be opened for update counts as absent.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/buffered_reader.h"

namespace tabulon {

// Bytes before the first sample of a ".wav" raw sample file.
inline constexpr std::size_t sample_file_header_size = 44;

std::unique_ptr<BufferedReader> open_raw_file(const std::string& path,
                                              std::size_t capacity = BufferedReader::default_capacity);

// Reports "%s cannot be read. Aborted\n" when a read of `file` failed; true when it did.
bool report_read_failure(const BufferedReader& file, const std::string& path);

}  // namespace tabulon
