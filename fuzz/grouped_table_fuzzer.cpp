// build_grouped_table on one-hertz files served from memory, its table checked cell for cell
// against C's printf of the plain formulas.
//
// Input: two bytes choosing the grouped channels present (bit i: column i), a flags byte
// (1: header row, 2: table in an output directory, 4: no 44-byte header put before the file
// bytes), time offset (1 + 8 bytes), then the files' bytes, shared equally among the channels
// present in column order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "csv/grouped_table.h"
#include "csv/output_table.h"
#include "platform/file_system.h"
#include "support/converter_call.h"
#include "support/converter_input.h"
#include "support/fuzz_checks.h"
#include "support/memory_file_system.h"

using namespace tabulon;
using fuzzing::require;

namespace {

// The expected rows skip this many bytes of each file, whether filler or input bytes stand there.
constexpr std::size_t header_size = 44;
// Rows a table holds before this call: without header rows the table is appended to.
constexpr std::string_view earlier_rows = "0.00000000,1,2\n";

// One chosen channel with its file. The vector of these keeps column order, which is the order of
// the cells in a row. `bytes` is a separate copy, used to check that the file did not change and
// to work out the expected samples.
struct Present {
    const SampledChannel* channel;
    std::string path;
    std::string bytes;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::silence_standard_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::ControlBytes control(data, size);
    // Sixteen bits, so only columns 0 to 15 can be chosen: a mask of 0x0105 picks columns 0, 2 and
    // 8.
    const std::uint32_t mask = control.byte() | (std::uint32_t{control.byte()} << 8);
    const std::uint8_t flags = control.byte();
    const double time_offset = control.time_offset();
    const std::string_view bytes = control.rest();

    const RunOptions options{.header = (flags & 1) != 0};
    const ConverterCall call{"in/", (flags & 2) != 0 ? std::optional<std::string_view>("out/") : std::nullopt, options,
                             time_offset};
    const std::string file_header = (flags & 4) != 0 ? std::string() : std::string(header_size, 'h');

    std::vector<Present> present;
    for (std::size_t column = 0; column < grouped_channels().size(); ++column) {
        if ((mask & (std::uint32_t{1} << column)) == 0) continue;
        const SampledChannel* channel = grouped_channels()[column];
        present.push_back({channel, "in/" + std::string(channel->input_name) + ".wav", {}});
    }
    // The test avoids a division by zero when no channel is chosen. Bytes left over by the
    // division go unused: 10 bytes for 3 channels give 3 each, and the tenth is dropped.
    const std::size_t share = present.empty() ? 0 : bytes.size() / present.size();
    for (std::size_t i = 0; i < present.size(); ++i)
        present[i].bytes = file_header + std::string(bytes.substr(i * share, share));

    fuzzing::MemoryFileSystem files;
    for (const Present& file : present) files.files[file.path] = file.bytes;
    const std::string table_path = std::string(call.table_directory()) + std::string(grouped_table_name);
    // Has to happen before files_before is counted, so that the seeded table is not mistaken for a
    // new file.
    if (!call.options.header) files.files[table_path] = earlier_rows;
    const std::size_t files_before = files.files.size();
    ConverterResult result;
    {
        const ScopedFileSystem installed(files);
        result = build_grouped_table(call);
    }
    require(files.open_files() == 0, "a file was left open");
    for (const Present& file : present) require(files.files[file.path] == file.bytes, "a raw file changed");
    // With no channel there is nothing to group: the call must say so and add no file. Returning
    // here also lets the code below rely on `present` having a first element.
    if (present.empty()) {
        require(result == ConverterResult::nothing_to_do(), "a grouped table without grouped channels");
        require(files.files.size() == files_before, "a file was written without grouped channels");
        return 0;
    }
    // The result carries the number of channels that went into the table, not the number of rows.
    require(result == ConverterResult::done(static_cast<std::int32_t>(present.size())),
            "the grouped table was not finished, or miscounted");

    std::string expected;
    if (call.options.header) {
        expected = header_row_start;
        for (const Present& file : present)
            append_header_cell(expected, file.channel->input_name, file.channel->unit, file.channel->datatype);
        expected += '\n';
    } else {
        expected = earlier_rows;
    }
    // Starts at the largest value so that the first file's count replaces it; `present` is not
    // empty here, so that does happen.
    std::size_t rows = std::numeric_limits<std::size_t>::max();
    // The shortest file sets the number of rows. The size test comes first because the unsigned
    // subtraction would wrap for a file under 44 bytes. A file of 51 bytes has 7 after the header
    // and so 3 samples; the odd byte is dropped.
    for (const Present& file : present)
        rows = std::min(rows, file.bytes.size() > header_size ? (file.bytes.size() - header_size) / 2 : 0);
    // The time column follows the first chosen channel alone, with its sample period and its first
    // sample time, even when the columns after it have others.
    const SampledChannel& first = *present.front().channel;
    for (std::size_t row = 0; row < rows; ++row) {
        expected += fuzzing::printf_fixed(
            static_cast<double>(row) * first.sample_period + time_offset + first.first_sample_time, 8);
        for (const Present& file : present) {
            // Samples are 16 bits, low byte first. The bytes FF FF make 65535, which a channel
            // with signed samples reads as -1 before scale and offset are applied.
            const auto low = static_cast<unsigned char>(file.bytes[header_size + 2 * row]);
            const auto high = static_cast<unsigned char>(file.bytes[header_size + 2 * row + 1]);
            const auto bits = static_cast<std::uint16_t>(low | (high << 8));
            const double sample = file.channel->signed_samples ? static_cast<double>(static_cast<std::int16_t>(bits))
                                                               : static_cast<double>(bits);
            expected += "," + fuzzing::printf_fixed(sample * file.channel->value_scale + file.channel->value_offset,
                                                    file.channel->decimals);
        }
        expected += '\n';
    }
    const std::string& table = files.files[table_path];
    require(fuzzing::table_defect(table).empty(), "a malformed row", table);
    require(table == expected, "the table differs from printf's", table + "\n---- expected ----\n" + expected);
    // One raw file for each chosen channel, and the table.
    require(files.files.size() == present.size() + 1, "a file other than the table was written");
    return 0;
}
