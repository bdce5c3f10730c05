// Where a converter's rows go. The converters read raw files into rows and hand them, a block at
// a time, to a sink: a text table in the tool, columns of numbers in the Python module, the data
// records of an EDF+ file. Each sink applies the table's formulas to the rows it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tabulon {

// Consecutive rows of side-by-side 16-bit sample columns: row k holds sample first_index + k of
// every column, as its little-endian code.
struct SampleRows {
    std::uint64_t first_index = 0;
    std::size_t count = 0;
    std::span<const char* const> columns;  // each: `count` codes of 2 bytes
};

class SampleRowSink {
public:
    virtual ~SampleRowSink() = default;
    // False once the sink takes no more rows (its table can no longer be written).
    virtual bool takes_rows() const { return true; }
    virtual void put(const SampleRows& rows) = 0;
};

// One event: its time in seconds from the time base of its file, and its value.
struct EventRow {
    double time;
    double value;
};

class EventRowSink {
public:
    virtual ~EventRowSink() = default;
    virtual bool takes_rows() const { return true; }
    virtual void put(std::span<const EventRow> rows) = 0;
};

}  // namespace tabulon
