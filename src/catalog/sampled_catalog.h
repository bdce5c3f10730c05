// The sampled channels the recorder stores as ".wav" files of 16-bit samples behind a 44-byte
// header, and how each raw sample becomes a table row.
#pragma once

#include <array>
#include <string_view>

namespace tabulon {

struct SampledChannel {
    std::string_view input_name;    // raw file base name, and the channel name in header cells
    std::string_view output_name;   // table base name
    std::string_view quality_name;  // input name of this channel's quality channel; "" none
    bool is_quality;                // a quality channel, written as a column of its channel's
                                    // table under -addquality
    std::string_view unit;
    double sample_period;      // seconds between samples
    double first_sample_time;  // seconds added to every sample's time
    double value_scale;
    double value_offset;
    bool signed_samples;  // the 16 bits are a signed sample, else an unsigned one
    int decimals;         // value cells are "%.{decimals}f"
    int datatype;
};

inline constexpr int sampled_channel_count = 35;
extern const std::array<SampledChannel, sampled_channel_count> sampled_channels;

// The catalog row of the channel whose raw file is `input_name`.wav; nullptr when none is.
const SampledChannel* sampled_channel_named(std::string_view input_name);

}  // namespace tabulon
