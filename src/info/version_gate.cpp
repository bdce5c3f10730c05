/*
 * Decides whether a dataset may be decoded by comparing the version in its information file with
 * the tool's own, each packed into one integer. An equal or lower packed value passes; a file that
 * cannot be read, a version that cannot be found or a higher value gives a refusal with its
 * message.
 */
#include "info/version_gate.h"

#include <cstdint>
#include <limits>
#include <string>

#include "info/info_file.h"
#include "platform/paths.h"

namespace tabulon {
namespace {

// Version 1.2.3 gives 65536 + 512 + 3 = 66051.
constexpr std::int64_t pack(std::int64_t major, std::int64_t minor, std::int64_t patch) {
    return major * 65536 + minor * 256 + patch;
}

// The line scanner saturates at the 64-bit limits, and such a number times 65536 would overflow,
// so all three numbers must pass this test before pack is called on them.
bool fits_32_bits(std::int64_t number) {
    return number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

std::optional<Refusal> decoder_version_refusal(std::string_view dataset_directory) {
    const Refused<std::string> path = composed_path({dataset_directory, "/", info_file_name});
    if (!path) return path.refusal();
    DecoderVersion version{};
    switch (read_decoder_version(*path, version)) {
        case InfoLookup::absent:
        case InfoLookup::cannot_open:
            return Refusal{*path + ". is missing, Please redownload. Aborted."};
        case InfoLookup::not_found:
            return Refusal{"could not decode version number in " + *path + ". Please redownload data. Aborted"};
        case InfoLookup::found:
            break;
    }
    // Packed in 64 bits from numbers that fit 32: no version can wrap around into acceptance.
    const bool too_new = !fits_32_bits(version.major) || !fits_32_bits(version.minor) || !fits_32_bits(version.patch) ||
                         pack(version.major, version.minor, version.patch) >
                             pack(tool_version_major, tool_version_minor, tool_version_patch);
    if (too_new) {
        return Refusal{"Decoder version " + std::to_string(tool_version_major) + "." +
                       std::to_string(tool_version_minor) + "." + std::to_string(tool_version_patch) +
                       "  too old. redownload decoder\n"};
    }
    return std::nullopt;
}

}  // namespace tabulon
