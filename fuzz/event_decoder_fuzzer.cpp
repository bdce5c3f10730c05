// decode_event_stream on a ".hxd" stream served from memory, its table checked cell for cell
// against C's printf of the plain formula.
//
// Input: channel byte, flags byte (1: header row, 2: table in an output directory), time offset
// (1 + 8 bytes), then the stream's bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog/event_catalog.h"
#include "csv/event_decoder.h"
#include "csv/output_table.h"
#include "platform/file_system.h"
#include "support/converter_call.h"
#include "support/converter_input.h"
#include "support/fuzz_checks.h"
#include "support/memory_file_system.h"

using namespace tabulon;
using fuzzing::require;

namespace {

// Goes from the last byte to the first, so that byte 0 ends up lowest: 01 02 followed by six zero
// bytes gives 0x0201, or 513. The cast to unsigned char matters where char is signed, since a byte
// of 0x80 or more would otherwise fill the upper bits with ones.
std::uint64_t read_u64_le(const char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::silence_standard_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::ControlBytes control(data, size);
    // The remainder maps each byte value to an existing channel, so no input is wasted on a bad
    // index.
    const EventChannel& channel = event_channels[control.byte() % event_channels.size()];
    const std::uint8_t flags = control.byte();
    const double time_offset = control.time_offset();
    const std::string stream(control.rest());

    const bool to_output = (flags & 2) != 0;
    const RunOptions options{.header = (flags & 1) != 0};
    const ConverterCall call{"in/", to_output ? std::optional<std::string_view>("out/") : std::nullopt, options,
                             time_offset};

    fuzzing::MemoryFileSystem files;
    const std::string stream_path = "in/" + std::string(channel.base_name) + ".hxd";
    files.files[stream_path] = stream;
    ConverterResult result;
    {
        // The decoder takes no file system as an argument, so the one in memory is installed
        // around this single call, and the checks below look at `files` directly.
        const ScopedFileSystem installed(files);
        result = decode_event_stream(call, channel);
    }
    require(result == ConverterResult::done(), "the decoder did not finish its table");
    require(files.open_files() == 0, "a file was left open");
    require(files.files[stream_path] == stream, "the stream changed");

    std::string expected;
    if (call.options.header) expected = header_row(channel.base_name, channel.unit, channel.datatype);
    // A record is 16 bytes: the time in ticks, then the value. An incomplete record at the end
    // gives no row, so 40 bytes make two rows and the last 8 are ignored.
    for (std::size_t at = 0; at + 16 <= stream.size(); at += 16) {
        // The scale is applied before the offset. Another order of these floating-point steps
        // could round differently and change the last printed digit.
        const double time = static_cast<double>(read_u64_le(stream.data() + at)) * seconds_per_tick + time_offset;
        const double value =
            static_cast<double>(read_u64_le(stream.data() + at + 8)) * channel.value_scale + channel.value_offset;
        expected += fuzzing::printf_fixed(time, 8) + "," + fuzzing::printf_fixed(value, channel.decimals) + "\n";
    }
    const std::string table_path = std::string(call.table_directory()) + std::string(channel.base_name) + ".csv";
    const std::string& table = files.files[table_path];
    require(fuzzing::table_defect(table).empty(), "a malformed row", table);
    require(table == expected, "the table differs from printf's", table + "\n---- expected ----\n" + expected);
    // The two are the stream put there above and the table.
    require(files.files.size() == 2, "a file other than the table was written");
    return 0;
}
