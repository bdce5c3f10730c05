// A table's raw files, read through the FileSystem seam: their sizes when the table is planned
// (how many rows its columns get), then their rows when the columns are filled. A file that holds
// fewer bytes when it is read than when it was measured (a recorder truncating it meanwhile)
// gives a DatasetError naming it, never rows it did not hold; one that grew gives the rows it held
// when it was measured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/event_catalog.h"
#include "read/row_sink.h"

namespace tabulon::python {

// The bytes of `path`, an ordinary file; throws DatasetError "%s cannot be read. Aborted" when
// they cannot be told.
std::uint64_t raw_file_size(const std::string& path);

// The samples that follow the header of `size` bytes of a ".wav" raw sample file.
std::size_t sample_count(std::uint64_t size);

// Hands `rows` rows of the sample files `paths`, side by side, from sample `first` on, to
// `sink`, a block at a time (the samples before `first` are not read).
void read_sample_rows(const std::vector<std::string>& paths, std::uint64_t first, std::size_t rows,
                      SampleRowSink& sink);

// Hands the first `rows` events of the ".hxd" stream `path` to `sink`, a block at a time.
void read_event_records(const std::string& path, std::size_t rows, const EventChannel& channel, EventRowSink& sink);

}  // namespace tabulon::python
