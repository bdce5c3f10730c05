/*
 * Turns one sampled channel's file of 16-bit samples into a table with a time, a value and, on
 * request, a quality cell per row. The conversion opens the raw file, then the quality file when
 * one is wanted, and the table last, so a missing or refused input ends the call before any table
 * is opened. Both readers then skip the fixed-size file header, the header row goes out if asked
 * for, and the row loop copies samples until an input or the table stops it. The closing step
 * takes the read failures of both inputs.
 */
#include "channels/sampled_converter.h"

#include <algorithm>
#include <cstdint>

#include "channels/number_format.h"
#include "channels/output_table.h"
#include "channels/raw_file.h"
#include "channels/sample_time_cells.h"
#include "channels/sampled_catalog.h"
#include "platform/console.h"

namespace tabulon {
namespace {

// The longest data row: time cell, value, quality cell and line end, with room to spare.
constexpr std::size_t max_row_length = max_time_cell_length + max_number_length + 16;

// Joins two bytes, low byte first. The unsigned char casts keep a byte of 0x80 or more from being
// sign-extended into the high half. Bytes FE FF give 0xFFFE, which is -2 when signed and 65534
// when not.
std::int32_t decode_sample(const char* bytes, bool is_signed) {
    const auto bits = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                                 (static_cast<unsigned char>(bytes[1]) << 8));
    return is_signed ? static_cast<std::int16_t>(bits) : bits;
}

// Writes one row per sample until the raw file (or the quality file) has no whole sample left.
void write_rows(const SampledChannel& channel, double time_offset, BufferedReader& raw, BufferedReader* quality,
                BufferedWriter& table) {
    const bool is_signed = channel.signed_samples != 0.0;
    SampleTimeCells times(channel.sample_period, time_offset, channel.first_sample_time);
    SampleValueCells values(channel.value_scale, channel.value_offset, channel.precision_code);
    // Counts across buffer refills, because the time cell is computed from the sample's position
    // in the whole file.
    std::uint64_t index = 0;
    while (table.ok()) {
        // A single byte left at the end is no whole sample and is dropped.
        if (raw.ensure(2) < 2) return;
        std::size_t samples = raw.available() / 2;
        if (quality != nullptr) {
            if (quality->ensure(2) < 2) return;
            // Samples and quality values are paired by position, so a batch is as long as the
            // shorter buffer.
            samples = std::min(samples, quality->available() / 2);
        }
        const char* raw_bytes = raw.data();
        const char* quality_bytes = quality != nullptr ? quality->data() : nullptr;
        for (std::size_t k = 0; k < samples; ++k, ++index) {
            char* out = table.reserve(max_row_length);
            out = times.append(out, index);
            out = values.append(out, decode_sample(raw_bytes + 2 * k, is_signed));
            if (quality_bytes != nullptr) {
                *out++ = ',';
                out = append_integer(out, decode_sample(quality_bytes + 2 * k, true));
            }
            *out++ = '\n';
            table.commit(out);
        }
        // Consumed after the batch, since the loop above reads through pointers taken from the
        // readers.
        raw.consume(2 * samples);
        if (quality != nullptr) quality->consume(2 * samples);
    }
}

}  // namespace

int convert_sampled_channel(const ConverterCall& call, int row) {
    const SampledChannel& channel = sampled_channels.at(static_cast<std::size_t>(row));

    InputFile raw = open_input({call.source_directory, channel.input_name, ".wav"}, OpenMode::read_update_binary);
    if (!raw) return raw.refused ? converter_gave_up : converter_done;

    InputFile quality;
    if (call.has(run_flag::add_quality)) {
        // With quality as a column, a row marked as a quality channel gets no table of its own.
        if (channel.quality_name == quality_channel_marker) return converter_done;
        if (!channel.quality_name.empty()) {
            quality = open_input({call.source_directory, channel.quality_name, ".wav"}, OpenMode::read_update_binary);
            if (quality.refused) return converter_gave_up;
            if (!quality) {
                print_message("quality signal file missing. Aborted\n");
                return converter_gave_up;
            }
        }
    }

    auto table = open_table(call.table_directory(), std::string(channel.output_name) + ".csv", channel_table_mode(call));
    if (!table) return converter_gave_up;

    raw.reader->skip(sample_file_header_size);
    if (quality) quality.reader->skip(sample_file_header_size);

    if (call.has(run_flag::header)) {
        std::string header = header_row(channel.input_name, channel.unit, channel.datatype);
        if (quality) {
            // The header relies on the catalog listing a quality channel directly after the
            // channel it belongs to.
            const SampledChannel& quality_channel = sampled_channels.at(static_cast<std::size_t>(row) + 1);
            // Takes off the line end so that the quality cell joins the same row.
            header.pop_back();
            append_header_cell(header, quality_channel.input_name, quality_channel.unit, quality_channel.datatype);
            header += '\n';
        }
        table->writer->write(header);
    }

    write_rows(channel, call.time_offset, *raw.reader, quality.reader.get(), *table->writer);
    return finish_conversion(call, *table, report_read_failures({&raw, &quality}));
}

}  // namespace tabulon
