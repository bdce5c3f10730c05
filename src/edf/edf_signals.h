// How each sampled channel appears as an EDF+ signal beyond its catalog row's label and
// transducer: its dimension, and the physical range whose linear scale over the digital codes
// -32768..32767 reproduces the channel's values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/sampled_catalog.h"

namespace tabulon {

// Every EDF+ signal keeps the full 16-bit digital range.
inline constexpr int edf_digital_minimum = -32768;
inline constexpr int edf_digital_maximum = 32767;

// The physical dimension of `channel` as EDF+ writes it ("mV", "degC", "%", "bpm"...), blank for
// a dimensionless value.
std::string_view edf_dimension(const SampledChannel& channel);

// The physical minimum and maximum fields (8 characters each, unpadded) of `channel`: the exact
// values of its lowest and highest digital code where they fit, else the minimum rounded down
// and the maximum rounded up by the least amount.
struct EdfPhysicalRange {
    std::string minimum;
    std::string maximum;
};
EdfPhysicalRange edf_physical_range(const SampledChannel& channel);

// The digital code of a raw sample: signed samples as they are, unsigned ones shifted by 32768.
constexpr std::int16_t edf_digital_code(std::uint16_t raw, bool signed_samples) {
    return static_cast<std::int16_t>(signed_samples ? raw : raw ^ 0x8000U);
}

// The largest difference, in steps of the channel's scale, between the value an EDF reader
// computes from the range fields and the channel's own value, over all 65,536 codes.
double edf_scale_error_in_steps(const SampledChannel& channel);

// The number `value` as the shortest text of at most 8 characters that is not above it
// (`round_up` false) or not below it (`round_up` true); the exact value when it fits.
std::string edf_number_field(double value, bool round_up);

}  // namespace tabulon
