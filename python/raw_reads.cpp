/*
 * The work comes in two steps: the sizes give the row count, then a read function pushes that many
 * rows into the caller's sink, block by block. Both read functions open their files through
 * open_raw, and both end in throw_ended_early when the bytes run out first. The sink may by then
 * have received earlier blocks, so an exception means its content is incomplete.
 */
#include "raw_reads.h"

#include <algorithm>
#include <optional>

#include "dataset_tables.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "read/raw_file.h"
#include "read/row_readers.h"

namespace tabulon::python {
namespace {

[[noreturn]] void throw_cannot_read(const std::string& path) { throw DatasetError(path + " cannot be read. Aborted"); }

// Opens `path` to read its raw bytes; what the tool would print about it is in the exception.
InputFile open_raw(const std::string& path) {
    const MessageCapture quiet;
    InputFile input = open_input({path}, OpenMode::read_binary);
    if (!input) throw_cannot_read(path);
    return input;
}

// After a read that ended early: the file failed, or it holds fewer bytes than it did.
[[noreturn]] void throw_ended_early(const InputFile& input) {
    // A failed read also ends early, so failure is tested first; only a file without one is
    // reported as truncated.
    if (input.reader->failed()) throw_cannot_read(input.path);
    throw DatasetError(input.path + " was truncated while it was read. Aborted");
}

}  // namespace

std::uint64_t raw_file_size(const std::string& path) {
    const std::optional<std::uint64_t> size = file_system().size(path);
    if (!size) throw_cannot_read(path);
    return *size;
}

std::size_t sample_count(std::uint64_t size) { return static_cast<std::size_t>(samples_in_file_of(size)); }

void read_sample_rows(const std::vector<std::string>& paths, std::uint64_t first, std::size_t rows,
                      SampleRowSink& sink) {
    // With no rows wanted nothing is opened, so a missing or headerless file raises no error here.
    if (rows == 0) return;
    std::vector<InputFile> inputs;
    // These point at the readers reached through `inputs`, which therefore has to outlive the row
    // reader below.
    std::vector<BufferedReader*> readers;
    for (const std::string& path : paths) {
        inputs.push_back(open_raw(path));
        BufferedReader& reader = *inputs.back().reader;
        if (reader.skip(sample_file_header_size) < sample_file_header_size) throw_ended_early(inputs.back());
        readers.push_back(&reader);
    }
    SampleRowReader reader(readers);
    reader.start_at(first);
    std::size_t done = 0;
    while (done < rows) {
        // Asks only for the rows still missing: of 10 rows, after blocks of 4 and 4, it asks for
        // 2.
        const SampleRows& block = reader.next(rows - done);
        if (block.count == 0) break;
        sink.put(block);
        done += block.count;
    }
    if (done == rows) return;
    // The file that has no whole sample left ended early.
    for (const InputFile& input : inputs)
        if (input.reader->failed() || input.reader->ensure(2) < 2) throw_ended_early(input);
    throw_ended_early(inputs.front());
}

void read_event_records(const std::string& path, std::size_t rows, const EventChannel& channel, EventRowSink& sink) {
    if (rows == 0) return;
    const InputFile input = open_raw(path);
    BufferedReader& reader = *input.reader;
    std::size_t left = rows;
    while (left > 0 && reader.ensure(event_record_size) >= event_record_size) {
        // Whole records only, and no more than are left: with 5 buffered and 3 left it takes 3. A
        // record cut off at the buffer's end stays there for the next ensure().
        const std::size_t records = std::min(reader.available() / event_record_size, left);
        put_event_records({reader.data(), records * event_record_size}, channel, sink);
        reader.consume(records * event_record_size);
        left -= records;
    }
    if (left > 0) throw_ended_early(input);
}

}  // namespace tabulon::python
