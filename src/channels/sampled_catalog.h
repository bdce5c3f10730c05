// The sampled channels the recorder stores as ".wav" files of 16-bit samples behind a 44-byte
// header, and how each raw sample becomes a table row.
#pragma once

#include <array>
#include <string_view>

namespace tabulon {

struct SampledChannel {
    std::string_view input_name;    // raw file base name, and the channel name in header cells
    std::string_view output_name;   // table base name
    std::string_view quality_name;  // "" none, "NONE" is itself a quality channel, else its quality file
    std::string_view unit;
    double sample_period;      // seconds between samples
    double first_sample_time;  // seconds added to every sample's time
    double value_scale;
    double value_offset;
    double signed_samples;     // 0 unsigned, anything else signed
    double precision_code;
    double datatype;
};

inline constexpr int sampled_channel_count = 35;
extern const std::array<SampledChannel, sampled_channel_count> sampled_channels;

// The quality base name that marks a row as a quality channel of the row before it.
inline constexpr std::string_view quality_channel_marker = "NONE";

}  // namespace tabulon
