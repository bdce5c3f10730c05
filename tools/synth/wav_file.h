// A sampled channel file: canonical 44-byte PCM header (mono, 16-bit), then the samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "channel_catalog.h"
#include "output_file.h"
#include "units.h"

namespace synth {

class WavFile {
public:
    // The file of sampled row `row` in `dir`, holding total_ticks / period samples.
    WavFile(const std::filesystem::path& dir, std::size_t row, std::int64_t total_ticks);

    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;
    WavFile(WavFile&&) = delete;
    WavFile& operator=(WavFile&&) = delete;

    ~WavFile() { close(); }

    // Number of samples this file holds.
    std::int64_t count() const { return expected_; }

    // Time of sample i in seconds from the recording start (before the first-sample time
    // that the converter adds).
    double time_of(std::int64_t i) const { return static_cast<double>(i * row_.period_ticks) * kTickSeconds; }

    // Appends one sample given in physical units: raw = (physical - offset) / scale,
    // rounded and clamped to the row's 16-bit range.
    void put(double physical);

    // Ends the file; the program stops if it did not get exactly count() samples.
    void close();

private:
    void write_header();

    const SampledRow& row_;
    std::int64_t expected_;
    std::int64_t written_ = 0;
    OutputFile file_;
};

}  // namespace synth
