// convert_sampled_channel on raw files served from memory, its table checked cell for cell
// against C's printf of the plain formulas.
//
// Input: channel byte, flags byte (1: header row, 2: -addquality, 4: table in an output
// directory, 8: no 44-byte header put before the file bytes), time offset (1 + 8 bytes), then
// the raw file's bytes; with a quality column the second half of them is the quality file's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog/sampled_catalog.h"
#include "csv/output_table.h"
#include "csv/sampled_converter.h"
#include "platform/file_system.h"
#include "support/converter_call.h"
#include "support/converter_input.h"
#include "support/fuzz_checks.h"
#include "support/memory_file_system.h"

using namespace tabulon;
using fuzzing::require;

namespace {

// Sample positions count from here even when no filler was put in front; the first 44 input bytes
// then take the header's place.
constexpr std::size_t header_size = 44;

// Joins two bytes, low one first, into the raw 16-bit pattern and leaves the choice of sign to the
// caller. `index` must be below sample_count(file), as nothing is checked here.
std::uint16_t sample_at(const std::string& file, std::size_t index) {
    const auto low = static_cast<unsigned char>(file[header_size + 2 * index]);
    const auto high = static_cast<unsigned char>(file[header_size + 2 * index + 1]);
    return static_cast<std::uint16_t>(low | (high << 8));
}

// The comparison guards the unsigned subtraction, which would wrap for a shorter file. An odd byte
// at the end is not counted: 49 bytes hold 2 samples.
std::size_t sample_count(const std::string& file) {
    return file.size() > header_size ? (file.size() - header_size) / 2 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::silence_standard_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::ControlBytes control(data, size);
    const SampledChannel& channel = sampled_channels[control.byte() % sampled_channels.size()];
    const std::uint8_t flags = control.byte();
    const double time_offset = control.time_offset();
    const std::string_view bytes = control.rest();

    const bool add_quality = (flags & 2) != 0;
    // A quality column needs the option, a channel that is not itself a quality channel, and the
    // name of a quality channel to go with it.
    const bool with_quality = add_quality && !channel.is_quality && !channel.quality_name.empty();
    const RunOptions options{.header = (flags & 1) != 0, .add_quality = add_quality};
    const ConverterCall call{"in/", (flags & 4) != 0 ? std::optional<std::string_view>("out/") : std::nullopt, options,
                             time_offset};
    const std::string file_header = (flags & 8) != 0 ? std::string() : std::string(header_size, 'h');
    // With an odd number of bytes the quality file gets the extra one: 7 split into 3 and 4.
    const std::size_t raw_size = with_quality ? bytes.size() / 2 : bytes.size();
    const std::string raw = file_header + std::string(bytes.substr(0, raw_size));
    // Without a quality column raw_size is the full length, and substr at the very end is valid
    // and gives an empty view.
    const std::string quality = file_header + std::string(bytes.substr(raw_size));

    fuzzing::MemoryFileSystem files;
    const std::string raw_path = "in/" + std::string(channel.input_name) + ".wav";
    const std::string quality_path = "in/" + std::string(channel.quality_name) + ".wav";
    files.files[raw_path] = raw;
    // Stored only when the column is expected, because the file counts checked below depend on it.
    if (with_quality) files.files[quality_path] = quality;
    ConverterResult result;
    {
        const ScopedFileSystem installed(files);
        result = convert_sampled_channel(call, channel);
    }
    require(files.open_files() == 0, "a file was left open");
    require(files.files[raw_path] == raw, "the raw file changed");
    // Under -addquality a quality channel gets no table of its own. The converter must report that
    // there was nothing to do and leave the raw file as the only one.
    if (add_quality && channel.is_quality) {
        require(result == ConverterResult::nothing_to_do(), "a quality channel converted under -addquality");
        require(files.files.size() == 1, "a file was written for a quality channel under -addquality");
        return 0;
    }
    require(result == ConverterResult::done(), "the converter did not finish its table");
    if (with_quality) require(files.files[quality_path] == quality, "the quality file changed");

    // The catalog entry is needed for the header cell only; the quality samples come straight from
    // the file.
    const SampledChannel* quality_channel = with_quality ? sampled_channel_named(channel.quality_name) : nullptr;
    std::string expected;
    if (call.options.header) {
        expected = header_row(channel.input_name, channel.unit, channel.datatype);
        if (quality_channel != nullptr) {
            // The header row ends in a line break, which is taken off so that the quality cell
            // joins the same row, and is then put back.
            expected.pop_back();
            append_header_cell(expected, quality_channel->input_name, quality_channel->unit, quality_channel->datatype);
            expected += '\n';
        }
    }
    std::size_t rows = sample_count(raw);
    // A row needs both samples, so the shorter file ends the table: 5 raw and 3 quality samples
    // make 3 rows.
    if (with_quality) rows = std::min(rows, sample_count(quality));
    for (std::size_t index = 0; index < rows; ++index) {
        // The index is scaled first, then the call's offset and the channel's own first sample
        // time are added in that order, since the rounding of the sum depends on it.
        const double time =
            static_cast<double>(index) * channel.sample_period + time_offset + channel.first_sample_time;
        const std::uint16_t bits = sample_at(raw, index);
        const double sample =
            channel.signed_samples ? static_cast<double>(static_cast<std::int16_t>(bits)) : static_cast<double>(bits);
        expected += fuzzing::printf_fixed(time, 8) + "," +
                    fuzzing::printf_fixed(sample * channel.value_scale + channel.value_offset, channel.decimals);
        // Quality is printed as a plain signed integer without scale, offset or decimals, so the
        // bytes FF FF appear as -1.
        if (with_quality) expected += "," + std::to_string(static_cast<std::int16_t>(sample_at(quality, index)));
        expected += '\n';
    }
    // The table is named after output_name, while the raw file was stored under input_name.
    const std::string table_path = std::string(call.table_directory()) + std::string(channel.output_name) + ".csv";
    const std::string& table = files.files[table_path];
    require(fuzzing::table_defect(table).empty(), "a malformed row", table);
    require(table == expected, "the table differs from printf's", table + "\n---- expected ----\n" + expected);
    // The raw file and the table, plus the quality file when there is one.
    require(files.files.size() == (with_quality ? 3U : 2U), "a file other than the table was written");
    return 0;
}
