// The pieces of an EDF+ file: its fixed ASCII header and the time-stamped annotation lists
// (TALs) of its annotation signal. Data records are little-endian 16-bit codes, signal after
// signal, and are assembled by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

struct EdfSignalHeader {
    std::string_view label;       // at most 16 characters
    std::string_view transducer;  // at most 80 characters
    std::string_view dimension;   // at most 8 characters
    std::string physical_minimum;
    std::string physical_maximum;
    int digital_minimum = -32768;
    int digital_maximum = 32767;
    std::uint64_t samples_per_record = 0;
};

struct EdfHeaderFields {
    std::int64_t start_seconds = 0;  // the start in UTC, seconds since 1970
    bool continuous = true;          // EDF+C; else EDF+D, each record at its own start
    std::uint64_t record_count = 0;
    std::int64_t record_seconds = 0;
    std::vector<EdfSignalHeader> signals;  // the annotation signal not included
    std::uint64_t annotation_samples = 0;  // samples (2 bytes each) of the annotation signal per record
    std::string equipment = "X";           // the recording field's equipment: the device, or unknown
};

// `text` as one subfield of the patient or recording field: its spaces and every byte that is not
// printable US-ASCII as "_", at most `width` characters; "X" (unknown) when empty.
std::string edf_subfield(std::string_view text, std::size_t width);

// The whole header of an EDF+C or EDF+D file whose last signal is the annotation signal
// "EDF Annotations". Every numeric field must fit its width (edf_field_too_wide).
std::string edf_header(const EdfHeaderFields& fields);

// The first numeric field of the header that its width cannot hold, named with its value, as in
// "the number of data records (100000001)"; nothing when every field fits.
std::optional<std::string> edf_field_too_wide(const EdfHeaderFields& fields);

// Whether a header can date a file starting `ticks` after 1970 (UTC): its two-digit years are
// 1985 to 2084.
constexpr bool edf_can_date(std::int64_t ticks) {
    constexpr std::int64_t day_ticks = 86400LL * 256;
    return ticks >= 5479 * day_ticks && ticks < 42004 * day_ticks;  // 1985-01-01 to 2085-01-01
}

// Room that one formatted onset or duration needs.
inline constexpr std::size_t edf_time_room = 32;

// Appends an onset in ticks (1/256 s) as "+S[.fffffff]" or "-S[...]": exact, no trailing zeros.
char* append_edf_onset(char* out, std::int64_t ticks);

// The length of what append_edf_onset appends for `ticks`, found without formatting it.
std::size_t edf_onset_length(std::int64_t ticks);

// Appends a duration in ticks (not negative) as "S[.fffffff]": exact, no sign, no trailing zeros.
char* append_edf_duration(char* out, std::int64_t ticks);

// Appends the time-keeping TAL "+onset\x14\x14\0" of a record starting `ticks` after the
// header's second.
char* append_time_keeping(char* out, std::int64_t ticks);

}  // namespace tabulon
