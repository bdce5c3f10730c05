// How each sampled channel appears as an EDF+ signal beyond its catalog row's label and
// transducer: its dimension, and the physical range whose linear scale over the digital codes
// -32768..32767 reproduces the channel's values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/sampled_catalog.h"

namespace tabulon {

// The codes a signal may hold: 16 bits.
inline constexpr int edf_digital_minimum = -32768;
inline constexpr int edf_digital_maximum = 32767;

// The least span of a signal's declared digital range: a constant signal gets a few steps, so
// that a viewer's scale is defined and shows it.
inline constexpr int edf_minimum_code_span = 8;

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

// The declared range of a signal of `channel` whose stored codes lie in [lowest, highest]: those
// codes as its digital minimum and maximum (widened to edf_minimum_code_span around them, within
// 16 bits), and their values, exact where 8 characters hold them, else the minimum rounded down
// and the maximum up by the least amount. A viewer's default scale then spans the signal.
struct EdfSignalRange {
    int digital_minimum = edf_digital_minimum;
    int digital_maximum = edf_digital_maximum;
    EdfPhysicalRange physical;
};
EdfSignalRange edf_signal_range(const SampledChannel& channel, int lowest, int highest);

// The digital code of a raw sample: signed samples as they are, unsigned ones shifted by 32768.
constexpr std::int16_t edf_digital_code(std::uint16_t raw, bool signed_samples) {
    return static_cast<std::int16_t>(signed_samples ? raw : raw ^ 0x8000U);
}

// The largest difference, in steps of the channel's scale, between the value an EDF reader
// computes from the range fields and the channel's own value, over every range of held codes:
// the reader's line between the two ends errs by no more than its ends, and each end is a code's
// value rounded to 8 characters, so this is the largest such rounding, either way, over all
// 65,536 codes.
double edf_scale_error_in_steps(const SampledChannel& channel);

// The number `value` as the shortest text of at most 8 characters that is not above it
// (`round_up` false) or not below it (`round_up` true); the exact value when it fits.
std::string edf_number_field(double value, bool round_up);

}  // namespace tabulon
