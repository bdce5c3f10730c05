// The whole tool against a plain reference: a synthesized dataset is converted, and every table
// is compared with what the C library's printf and fscanf make of the documented formulas, one
// sample at a time, with none of the tool's buffering or fast paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// unique_ptr calls its deleter only for a pointer that is not null, so the quality file that
// sampled_rows leaves unopened never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The largest double prints 309 digits before the point, so 512 bytes hold any finite value with a
// sign, a point and up to 200 decimals; beyond that snprintf would cut the text.
std::string format(int decimals, double value) {
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Eight decimals show a tick of 1/256 s in full: one tick prints as 0.00390625.
std::string time_cell(double seconds) { return format(8, seconds) + ","; }

// The cell ends in a comma even when it is the last of its row, so a header line ends in a comma
// before its line break. The datatype is held as a double and loses any fraction in the cast to
// int.
std::string header_cell(std::string_view name, std::string_view unit, double datatype) {
    return std::string(name) + " [" + std::string(unit) + "] (/api/datatype/" +
           std::to_string(static_cast<int>(datatype)) + "/),";
}

// Assembles the sample byte by byte, low byte first, so the result does not depend on the
// machine's byte order. A single byte left at the end of the file is no sample and ends the
// reading like the end itself.
bool read_sample(std::FILE* f, bool is_signed, int& sample) {
    unsigned char bytes[2];
    if (std::fread(bytes, 1, 2, f) != 2) return false;
    const int bits = bytes[0] | (bytes[1] << 8);
    // The bytes FF FF make 65535, which is -1 for a signed channel and stays 65535 for an unsigned
    // one; 32768 is the first value that turns negative, to -32768.
    sample = is_signed && bits >= 32768 ? bits - 65536 : bits;
    return true;
}

// Rows of one sampled channel, as the plain loop writes them.
std::string sampled_rows(const fs::path& dir, int row, bool with_quality, double time_offset) {
    const SampledChannel& channel = sampled_channels[static_cast<std::size_t>(row)];
    FilePtr raw(std::fopen((dir / (std::string(channel.input_name) + ".wav")).string().c_str(), "rb"));
    FilePtr quality;
    if (with_quality)
        quality.reset(std::fopen((dir / (std::string(channel.quality_name) + ".wav")).string().c_str(), "rb"));
    // The samples start after a header of 44 bytes, in the quality file too. Both files have to be
    // moved, or the pairs of value and quality would be out of step.
    std::fseek(raw.get(), 44, SEEK_SET);
    if (quality) std::fseek(quality.get(), 44, SEEK_SET);
    std::string rows;
    int sample = 0;
    int quality_sample = 0;
    for (long i = 0; read_sample(raw.get(), channel.signed_samples, sample); ++i) {
        // The shorter of the two files decides the row count: a value without a quality sample
        // gives no row. Quality is read as signed whatever the value channel is.
        if (quality && !read_sample(quality.get(), true, quality_sample)) break;
        const double value = sample * channel.value_scale + channel.value_offset;
        // Each time is computed from the row number and not by adding up periods, so no rounding
        // error grows along the file. The order of the additions matters too: doubles added in
        // another order can differ in the last bit and so, at a tie, in the last printed digit.
        const double time = static_cast<double>(i) * channel.sample_period + time_offset + channel.first_sample_time;
        rows += time_cell(time) + format(channel.decimals, value);
        rows += quality ? "," + std::to_string(quality_sample) + "\n" : "\n";
    }
    return rows;
}

std::string event_stream_rows(const fs::path& file, const EventChannel& channel, double time_offset) {
    FilePtr stream(std::fopen(file.string().c_str(), "rb"));
    std::string rows;
    unsigned char record[16];
    // A record is two 64-bit numbers of eight bytes, the ticks and then the raw value. Fewer than
    // 16 bytes at the end give no row.
    while (std::fread(record, 1, 16, stream.get()) == 16) {
        unsigned long long ticks = 0;
        unsigned long long raw = 0;
        // Goes from the highest byte down, since the numbers are stored low byte first: the bytes
        // 00 01 followed by six zeros make 256 ticks, printed as 1.00000000 with no offset.
        for (int b = 7; b >= 0; --b) {
            ticks = (ticks << 8) | record[b];
            raw = (raw << 8) | record[8 + b];
        }
        rows += time_cell(static_cast<double>(ticks) * 0.00390625 + time_offset);
        rows += format(channel.decimals, static_cast<double>(raw) * channel.value_scale + channel.value_offset);
        rows += "\n";
    }
    return rows;
}

std::string event_table_rows(const fs::path& file, const EventChannel& channel, double time_offset) {
    FilePtr table(std::fopen(file.string().c_str(), "r"));
    char first_line[128] = {};
    // A first line that starts with 't' is the header and stays consumed; any other first line is
    // data, and the rewind gives it back to fscanf. An empty file takes the same way and yields no
    // rows.
    if (std::fgets(first_line, sizeof first_line, table.get()) == nullptr || first_line[0] != 't')
        std::rewind(table.get());
    std::string rows;
    double time = 0;
    double value = 0;
    // Text that starts with no number returns 0 and the end of the file returns EOF, and both end
    // the loop. A time without a value returns 1 and is passed over: of "5" and "6,1" on two
    // lines, only the second becomes a row.
    for (int converted = 0; (converted = std::fscanf(table.get(), "%le,%le", &time, &value)) >= 1;) {
        if (converted == 2) rows += time_cell(time + time_offset) + format(channel.decimals, value) + "\n";
    }
    return rows;
}

// Where two tables part, for the failure message.
std::string first_difference(const std::string& actual, const std::string& expected) {
    // Counts the equal leading bytes. When one table is the beginning of the other, this is the
    // length of the shorter one.
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    const std::size_t line = actual.rfind('\n', at) == std::string::npos ? 0 : actual.rfind('\n', at) + 1;
    return "\nfirst difference at byte " + std::to_string(at) + "\nactual:   " + actual.substr(line, 80) +
           "\nexpected: " + expected.substr(line, 80);
}

// Expected tables of one directory conversion pass, keyed by file name.
using Tables = std::map<std::string, std::string>;

// Returns the number of tables the pass writes.
// `is_input` tells the raw files from the tables the run wrote beside them.
template <typename IsInput>
int expect_pass(const fs::path& source, const IsInput& is_input, Tables& tables, bool header, bool quality, bool epoch,
                bool merged, double time_offset) {
    // Counts writes, not distinct names: a channel that has both a text table and a stream adds
    // two, even where both go to the same table.
    int written = 0;
    auto add = [&](const std::string& name, const std::string& head, const std::string& rows) {
        ++written;
        std::string& table = tables[name];
        // With a header the table starts over, so a second source of the same name in one pass
        // replaces the rows of the first. Without one, a merged table keeps what earlier
        // recordings gave and a recording's own table is emptied.
        if (header) table = head;  // created anew
        else if (!merged) table.clear();
        table += rows;
    };
    for (const EventChannel& channel : event_channels) {
        const std::string head = "time [s]," + header_cell(channel.base_name, channel.unit, channel.datatype) + "\n";
        const fs::path table_file = source / (std::string(channel.base_name) + ".csv");
        // A text table feeds the merged table, or the epoch table with its different name. A
        // recording's own pass without epoch would write to the very path it reads, so nothing is
        // expected there. The check asks is_input and not the disk, because the tool has already
        // run and may have put a table of this name there.
        if (is_input(table_file) && (merged || epoch)) {
            add(std::string(epoch ? channel.epoch_base_name : channel.base_name) + ".csv", head,
                event_table_rows(table_file, channel, time_offset));
        }
        const fs::path stream_file = source / (std::string(channel.base_name) + ".hxd");
        if (fs::exists(stream_file))
            add(std::string(channel.base_name) + ".csv", head, event_stream_rows(stream_file, channel, time_offset));
    }
    for (int row = 0; row < sampled_channel_count; ++row) {
        const SampledChannel& channel = sampled_channels[static_cast<std::size_t>(row)];
        if (!fs::exists(source / (std::string(channel.input_name) + ".wav"))) continue;
        // With quality asked for, a quality channel gets no table of its own; its samples are the
        // last column of the channel that names it.
        if (quality && channel.is_quality) continue;
        const bool with_quality = quality && !channel.quality_name.empty();
        std::string head = "time [s]," + header_cell(channel.input_name, channel.unit, channel.datatype);
        if (with_quality) {
            // Every quality name in the catalog has to name a sampled channel itself, as the
            // header cell takes that channel's unit and datatype.
            const SampledChannel& next = *sampled_channel_named(channel.quality_name);
            head += header_cell(next.input_name, next.unit, next.datatype);
        }
        add(std::string(channel.output_name) + ".csv", head + "\n",
            sampled_rows(source, row, with_quality, time_offset));
    }
    return written;
}

class ReferenceE2E : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ReferenceE2E, EveryTableMatchesThePlainFormulas) {
    const std::vector<std::string>& options = GetParam();
    testing::TempDir dir;
    const fs::path dataset = dir.path() / "data";
    // Long enough for several read blocks of the electrocardiogram and one five-minute value.
    ASSERT_EQ(testing::run_program(TABULON_SYNTH_BINARY, {"--out", dataset.string(), "--duration", "330",
                                                          "--recordings", "2", "--seed", "5", "--event-tables"})
                  .exit_status,
              0);
    // Taken before the tool runs, since it writes its tables beside the raw files. It tells inputs
    // from outputs later and shows at the end that no input changed.
    const auto inputs = testing::snapshot(dataset);

    std::vector<std::string> arguments{dataset.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const testing::ToolRun run = testing::run_tabulon(arguments);
    EXPECT_EQ(run.exit_status, 0) << run.output;

    const auto has = [&](const char* option) {
        return std::find(options.begin(), options.end(), option) != options.end();
    };
    const bool header = !has("-noheader");
    const bool quality = has("-addquality");
    const bool epoch = has("-epoch");
    // In ticks of 1/256 s, this is 1472656250 s since 1970. It has to be the start the synthesizer
    // gives the dataset, or every merged time would be shifted.
    const std::int64_t dataset_start = 377000000000;

    Tables merged;
    std::map<std::string, Tables> own;
    int tables_written = 0;
    for (const char* name : {"record_1", "record_2"}) {
        const fs::path recording = dataset / name;
        const std::string info = read_file(recording / "info.json");
        const auto at = info.find("\"start\": ");
        // The searched text, with its colon and space, is 9 characters long, so the number begins
        // at + 9; stoll stops at the first character that is no digit.
        const std::int64_t start = std::stoll(info.substr(at + 9));
        // Merged times count from the start of the dataset, or from 1970 with epoch. A recording
        // that starts 84480 ticks after the dataset has an offset of 330 s. The factor is a power
        // of two, so the product is exact.
        const double merged_offset = static_cast<double>(epoch ? start : start - dataset_start) * 0.00390625;
        const auto is_input = [&](const fs::path& file) {
            return inputs.count(fs::relative(file, dataset).generic_string()) != 0;
        };
        // Only the first recording may bring the headers: a header in a later pass would make add
        // throw away the merged rows gathered so far.
        const bool first = merged.empty();
        tables_written +=
            expect_pass(recording, is_input, merged, header && first, quality, epoch, true, merged_offset);
        // A recording's own tables count from its own start, hence the offset 0; with epoch they
        // carry the same absolute times as the merged ones.
        tables_written += expect_pass(recording, is_input, own[name], header, quality, epoch, false,
                                      epoch ? static_cast<double>(start) * 0.00390625 : 0);
    }
    // A merged table is counted once for each recording that adds to it, and each recording's own
    // tables come on top.
    EXPECT_EQ(run.output, std::to_string(tables_written) + " file converted\n");

    for (const auto& [name, lines] : merged) {
        const std::string actual = read_file(dataset / name);
        const std::string content = testing::expected_table(lines);
        // The bare comparison keeps a failure short: the message shows where the tables part and
        // not their whole content.
        EXPECT_TRUE(actual == content) << "merged " << name << first_difference(actual, content);
    }
    for (const auto& [recording, tables] : own) {
        for (const auto& [name, lines] : tables) {
            const std::string actual = read_file(dataset / recording / name);
            const std::string content = testing::expected_table(lines);
            EXPECT_TRUE(actual == content) << recording << "/" << name << first_difference(actual, content);
        }
    }
    auto after = testing::snapshot(dataset);
    // Drops the files the run added. An input that was removed or altered still makes the two maps
    // differ.
    for (auto it = after.begin(); it != after.end();) it = inputs.count(it->first) ? std::next(it) : after.erase(it);
    EXPECT_TRUE(after == inputs) << "raw inputs changed";
}

INSTANTIATE_TEST_SUITE_P(Options, ReferenceE2E,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"-epoch"},
                                           std::vector<std::string>{"-addquality", "-noheader"},
                                           std::vector<std::string>{"-epoch", "-addquality"}));

}  // namespace
}  // namespace tabulon
