/*
 * Finds sampled channels by scanning the constexpr catalog in row order; its rows last the whole
 * run, so returned pointers stay valid.
 */
#include "catalog/sampled_catalog.h"

namespace tabulon {

const SampledChannel* sampled_channel_named(std::string_view input_name) {
    for (const SampledChannel& channel : sampled_channels) {
        if (channel.input_name == input_name) return &channel;
    }
    return nullptr;
}

std::string sample_file_name(std::string_view input_name) {
    return std::string(input_name) + std::string(sample_file_extension);
}

std::string sample_file_name(const SampledChannel& channel) { return sample_file_name(channel.input_name); }

std::string table_name(const SampledChannel& channel) { return table_name(channel.output_name); }

const SampledChannel* earlier_channel_of_table(const SampledChannel& channel) {
    for (const SampledChannel& earlier : sampled_channels) {
        // Compares addresses, so `channel` must refer into sampled_channels; a copy could match
        // its own row. For tidal_volume_ml the scan returns the tidal_volume row.
        if (&earlier == &channel) break;
        if (earlier.output_name == channel.output_name) return &earlier;
    }
    return nullptr;
}

}  // namespace tabulon
