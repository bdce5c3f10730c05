/*
 * Builds the text header of an EDF+ file and the onset, duration and time-keeping texts of its
 * annotations. edf_header appends space-padded fields of fixed width to one string, so its length
 * depends on the number of signals alone; a caller can therefore write it again over an earlier
 * one. edf_field_too_wide has to pass the same fields first, because a number too long would be
 * cut without notice. The append functions write at the caller's pointer, check no bounds, and
 * return the new end.
 */
#include "edf/edf_writer.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "catalog/ticks.h"
#include "csv/number_format.h"

namespace tabulon {
namespace {

// Appends `text` left-aligned in a field of `width` characters. Numbers were checked against
// their widths (edf_field_too_wide); texts are cut to them.
void field(std::string& out, std::string_view text, std::size_t width) {
    // The cut also keeps the padding count below from wrapping around, since both sizes are
    // unsigned.
    if (text.size() > width) text = text.substr(0, width);
    out += text;
    out.append(width - text.size(), ' ');
}

void number_field(std::string& out, std::uint64_t value, std::size_t width) {
    field(out, std::to_string(value), width);
}

void number_field(std::string& out, int value, std::size_t width) { field(out, std::to_string(value), width); }

// 256 bytes for the file and 256 for each signal, the annotation signal included: 3 signals give
// 256 * 5 = 1280.
std::uint64_t header_bytes(const EdfHeaderFields& fields) { return 256 * (fields.signals.size() + 2); }

// Keeps the last two decimal digits, with a leading zero: 7 gives "07".
std::string two_digits(unsigned value) {
    const char digits[3] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10), 0};
    return digits;
}

}  // namespace

// Cuts before replacing, one underscore per byte. Spaces are replaced too, because a space
// separates the subfields of the recording field; an empty text becomes "X", the mark for unknown.
std::string edf_subfield(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, std::min(text.size(), width)));
    for (char& c : out)
        if (c <= ' ' || c > '~') c = '_';  // as a char, bytes above 127 are negative
    return out.empty() ? std::string("X") : out;
}

// Names the first value that does not fit, with the value itself, as in "the number of data
// records (100000000)", which has 9 characters for 8; empty when all fit. Labels and other texts
// are not checked, since they may be cut.
std::optional<std::string> edf_field_too_wide(const EdfHeaderFields& fields) {
    const auto too_wide = [](std::string_view what, const std::string& value, std::size_t width) {
        return value.size() > width ? std::optional<std::string>(std::string(what) + " (" + value + ")") : std::nullopt;
    };
    std::optional<std::string> found =
        too_wide("the number of bytes in the header", std::to_string(header_bytes(fields)), 8);
    if (!found) found = too_wide("the number of data records", std::to_string(fields.record_count), 8);
    if (!found) found = too_wide("the duration of a data record", std::to_string(fields.record_seconds), 8);
    // The annotation signal counts, so 9998 other signals are the most that 4 characters allow.
    if (!found) found = too_wide("the number of signals", std::to_string(fields.signals.size() + 1), 4);
    for (const EdfSignalHeader& signal : fields.signals) {
        const std::string of = std::string(" of ") + std::string(signal.label);
        if (!found) found = too_wide("the physical minimum" + of, signal.physical_minimum, 8);
        if (!found) found = too_wide("the physical maximum" + of, signal.physical_maximum, 8);
        if (!found) found = too_wide("the digital minimum" + of, std::to_string(signal.digital_minimum), 8);
        if (!found) found = too_wide("the digital maximum" + of, std::to_string(signal.digital_maximum), 8);
        if (!found)
            found =
                too_wide("the number of samples in a data record" + of, std::to_string(signal.samples_per_record), 8);
    }
    if (!found)
        found = too_wide("the number of samples in a data record of EDF Annotations",
                         std::to_string(fields.annotation_samples), 8);
    return found;
}

std::string edf_header(const EdfHeaderFields& fields) {
    const UtcTime start = utc_time(fields.start_seconds * ticks_per_second);
    static constexpr const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                             "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const auto month = static_cast<unsigned>(start.month);
    const auto year = static_cast<int>(start.year);
    const auto day_of_month = static_cast<unsigned>(start.day);

    const std::size_t signal_count = fields.signals.size() + 1;
    std::string out;
    // The exact final size: 256 bytes of file fields, then 256 for each signal.
    out.reserve(256 * (signal_count + 1));
    field(out, "0", 8);
    field(out, "X X X X", 80);  // patient: code, sex, birthdate, name unknown
    // Recording: start date, then hospital administration code and technician unknown, and the
    // equipment, in what is left of the 80 characters.
    const std::string startdate =
        "Startdate " + two_digits(day_of_month) + "-" + months[month - 1] + "-" + std::to_string(year) + " X X ";
    // The start date part takes 26 characters for a four-digit year, which leaves 54 for the
    // equipment.
    field(out, startdate + edf_subfield(fields.equipment, 80 - startdate.size()), 80);
    // The year loses its century here (2084 gives "84"); the recording field above holds it in
    // full.
    field(out, two_digits(day_of_month) + "." + two_digits(month) + "." + two_digits(static_cast<unsigned>(year % 100)),
          8);
    field(out,
          two_digits(static_cast<unsigned>(start.hour)) + "." + two_digits(static_cast<unsigned>(start.minute)) + "." +
              two_digits(static_cast<unsigned>(start.second)),
          8);
    number_field(out, header_bytes(fields), 8);
    field(out, fields.continuous ? "EDF+C" : "EDF+D", 44);
    number_field(out, fields.record_count, 8);
    field(out, std::to_string(fields.record_seconds), 8);
    number_field(out, static_cast<std::uint64_t>(signal_count), 4);

    // The header goes field by field, not signal by signal: every label, then every transducer,
    // and so on. The annotation signal comes last in each group, as its bytes do in each data
    // record.
    for (const EdfSignalHeader& signal : fields.signals) field(out, signal.label, 16);
    field(out, "EDF Annotations", 16);
    for (const EdfSignalHeader& signal : fields.signals) field(out, signal.transducer, 80);
    field(out, "", 80);
    for (const EdfSignalHeader& signal : fields.signals) field(out, signal.dimension, 8);
    field(out, "", 8);
    for (const EdfSignalHeader& signal : fields.signals) field(out, signal.physical_minimum, 8);
    // The annotation signal measures nothing, but EDF+ still requires a physical minimum and
    // maximum that differ.
    field(out, "-1", 8);
    for (const EdfSignalHeader& signal : fields.signals) field(out, signal.physical_maximum, 8);
    field(out, "1", 8);
    for (const EdfSignalHeader& signal : fields.signals) number_field(out, signal.digital_minimum, 8);
    number_field(out, -32768, 8);
    for (const EdfSignalHeader& signal : fields.signals) number_field(out, signal.digital_maximum, 8);
    number_field(out, 32767, 8);
    for (std::size_t i = 0; i < signal_count; ++i) field(out, "", 80);  // prefiltering
    for (const EdfSignalHeader& signal : fields.signals) number_field(out, signal.samples_per_record, 8);
    number_field(out, fields.annotation_samples, 8);
    for (std::size_t i = 0; i < signal_count; ++i) field(out, "", 32);
    return out;
}

char* append_edf_onset(char* out, std::int64_t ticks) {
    *out++ = ticks < 0 ? '-' : '+';
    // Negated as unsigned, so that even the lowest 64-bit value has a magnitude without signed
    // overflow.
    const std::uint64_t magnitude =
        ticks < 0 ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
    out = append_integer(out, static_cast<std::int64_t>(magnitude / 256));
    // k / 256 has 8 exact decimals, of which the last t are zeros when 2^t divides k.
    const auto fraction = static_cast<unsigned>(magnitude % 256);
    if (fraction != 0) {
        *out++ = '.';
        // A fraction of 64 has 6 trailing zero bits, so 2 digits are copied (.25); an odd fraction
        // needs all 8. A fraction of 0 never gets here, and the point is left out with it.
        const auto used = static_cast<std::size_t>(8 - std::countr_zero(fraction));
        std::memcpy(out, eighth_decimal_fractions[fraction].data(), used);
        out += used;
    }
    return out;
}

// Counts what append_edf_onset writes without writing it, so the two must change together. For
// 3264 ticks: 2, plus 1 for the second digit of 12, plus 3 for the fraction 192, gives 6, the
// length of "+12.75".
std::size_t edf_onset_length(std::int64_t ticks) {
    const std::uint64_t magnitude =
        ticks < 0 ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
    std::size_t length = 2;  // the sign and the first digit
    for (std::uint64_t whole = magnitude / 256; whole >= 10; whole /= 10) ++length;
    // k / 256 has 8 decimals, of which the last t are zeros when 2^t divides k.
    const auto fraction = static_cast<unsigned>(magnitude % 256);
    if (fraction != 0) length += 1 + 8 - static_cast<std::size_t>(std::countr_zero(fraction));
    return length;
}

// A duration carries no sign, so the onset text is written and then moved left over its sign. The
// buffer needs room for that one extra character; the move overlaps itself, hence memmove.
char* append_edf_duration(char* out, std::int64_t ticks) {
    char* end = append_edf_onset(out, ticks);
    std::memmove(out, out + 1, static_cast<std::size_t>(end - out - 1));
    return end - 1;
}

// The onset followed by an empty annotation, which tells a reader when the data record starts.
// 1280 ticks give "+5", two 0x14 bytes and a zero byte, 5 bytes in all; write_records puts it
// first in the annotation bytes of each record.
char* append_time_keeping(char* out, std::int64_t ticks) {
    out = append_edf_onset(out, ticks);
    *out++ = '\x14';
    *out++ = '\x14';
    *out++ = '\0';
    return out;
}

}  // namespace tabulon
