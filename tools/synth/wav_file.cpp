/*
 * Writes one sampled channel as a 16-bit PCM file in a single forward pass. The constructor
 * derives the sample count from the recording length and writes the header at once. After that,
 * put converts and appends samples one by one, and close stops the program unless exactly the
 * announced number arrived. The header is never patched, so the count has to be right from the
 * start.
 */
#include "wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "fail.h"
#include "little_endian.h"

namespace synth {

WavFile::WavFile(const std::filesystem::path& dir, std::size_t row, std::int64_t total_ticks)
    : row_(kSampled[row]),
      expected_(total_ticks / kSampled[row].period_ticks),
      file_(dir / (std::string(kSampled[row].name) + ".wav")) {
    write_header();
}

void WavFile::put(double physical) {
    const double raw = std::round((physical - row_.offset) / row_.scale);
    const double low = row_.is_signed ? -32768.0 : 0.0;
    const double high = row_.is_signed ? 32767.0 : 65535.0;
    // NaN is replaced before the cast, since converting it to an integer is undefined. A value of
    // -1 at scale 0.00390625 becomes -256 and is stored as 0xFF00.
    const double clamped = std::isnan(raw) ? 0.0 : std::clamp(raw, low, high);
    const auto value = static_cast<std::int32_t>(clamped);
    unsigned char bytes[2];
    put_le16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
    file_.write(bytes, 2);
    ++written_;
}

void WavFile::close() {
    if (written_ != expected_) {
        fail("internal error: " + file_.path().string() + " got " + std::to_string(written_) + " samples instead of " +
             std::to_string(expected_));
    }
    file_.close();
}

void WavFile::write_header() {
    const std::uint64_t data_bytes64 = static_cast<std::uint64_t>(expected_) * 2U;
    // Leaves room for the 36 header bytes added below, so the RIFF size still fits in 32 bits.
    const std::uint64_t max_data = std::numeric_limits<std::uint32_t>::max() - 36U;
    const auto data_bytes = static_cast<std::uint32_t>(std::min(data_bytes64, max_data));
    // Sample rate: samples per second, at least 1 (the five-minute channels would be 0).
    const std::int64_t rate64 = std::max<std::int64_t>(1, kTicksPerSecond / row_.period_ticks);
    const auto rate = static_cast<std::uint32_t>(rate64);

    unsigned char header[44];
    std::memcpy(header + 0, "RIFF", 4);
    put_le32(header + 4, 36U + data_bytes);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    put_le32(header + 16, 16U);        // fmt chunk size
    put_le16(header + 20, 1U);         // PCM
    put_le16(header + 22, 1U);         // mono
    put_le32(header + 24, rate);       // sample rate
    put_le32(header + 28, rate * 2U);  // byte rate
    put_le16(header + 32, 2U);         // block align
    put_le16(header + 34, 16U);        // bits per sample
    std::memcpy(header + 36, "data", 4);
    put_le32(header + 40, data_bytes);
    file_.write(header, sizeof header);
}

}  // namespace synth
