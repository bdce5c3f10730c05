/*
 * Examines a dataset's raw files without converting them, to tell what a conversion would read,
 * how large its tables would be and what could go wrong. `inspect_recordings` summarizes the files
 * of each recording, measuring the printed length of their rows in full or by sampling, then has
 * the tables estimated and adds warnings about files, directories and free space. Everything is
 * collected in one `DatasetSummary`, whose opened dataset, directory, start and selection have to
 * be set beforehand. Unreadable files do not stop the work: they set flags and add warnings.
 * `inspect_version` separately adds the decoder version.
 */
#include "dataset/dataset_summary.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "csv/converter.h"
#include "csv/grouped_table.h"
#include "csv/number_format.h"
#include "dataset/table_estimate.h"
#include "platform/buffered_reader.h"
#include "platform/directory_listing.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "read/event_table_source.h"
#include "read/raw_file.h"
#include "read/row_readers.h"

namespace tabulon {
namespace {

// Files up to this size are read whole; larger ones in spread blocks of this total size.
constexpr std::uint64_t whole_read_limit = 64 * 1024;
constexpr std::uint64_t spread_block_count = 32;
// 64 KiB in 32 blocks gives 2,048 bytes a block.
constexpr std::uint64_t spread_block_size = whole_read_limit / spread_block_count;

// The size of `path` for `file`, which counts as unreadable when the size cannot be told.
std::uint64_t file_size(const std::string& path, RawFileSummary& file) {
    // An unknown size is returned as 0, so only `read_failed` tells it from an empty file.
    const std::optional<std::uint64_t> size = file_system().size(path);
    if (!size) file.read_failed = true;
    return size.value_or(0);
}

// Reads `size` bytes into `buffer`; false when the file ends or fails first.
bool read_fully(File& file, char* buffer, std::size_t size) {
    // One read may return fewer bytes than asked for, so it is repeated until the buffer is full;
    // 0 bytes means the end or a failure, which are not told apart here.
    while (size > 0) {
        const std::size_t got = file.read(buffer, size);
        if (got == 0) return false;
        buffer += got;
        size -= got;
    }
    return true;
}

// Shows `examine` the whole units of `unit` bytes from `begin` to `end`: all of them when they
// are few, else spread blocks whose first starts at `begin` and whose last ends at `end`.
// Returns the units shown; sets `failed` when the file could not be read.
template <typename Examine>
std::uint64_t examine_units(const std::string& path, std::uint64_t begin, std::uint64_t end, std::size_t unit,
                            bool& failed, Examine examine) {
    // Returns before opening the file, so a file that holds nothing but its header is not read at
    // all.
    if (end <= begin) return 0;
    // A partial unit at the end is dropped: 101 bytes in units of 2 are 50 units.
    const std::uint64_t units = (end - begin) / unit;
    auto file = file_system().open(path, OpenMode::read_binary);
    if (file == nullptr) {
        failed = true;
        return 0;
    }
    if (units * unit <= whole_read_limit) {
        BufferedReader reader(std::move(file));
        reader.skip(begin);
        std::uint64_t shown = 0;
        // Stops early when the file turns out shorter than expected. That alone is no failure; the
        // smaller count returned lets the caller scale by what was really seen.
        while (shown < units && reader.ensure(unit) >= unit) {
            // The buffer may hold bytes beyond the last unit wanted, hence the limit by the units
            // that remain.
            const std::uint64_t count = std::min<std::uint64_t>(reader.available() / unit, units - shown);
            examine(reader.data(), static_cast<std::size_t>(count));
            reader.consume(static_cast<std::size_t>(count * unit));
            shown += count;
        }
        failed = failed || reader.failed();
        return shown;
    }
    // Blocks hold whole units, so 12-byte units give 170 of them, 2,040 bytes. A unit must not be
    // larger than a block, or the count would be 0.
    const std::uint64_t block_units = spread_block_size / unit;
    std::vector<char> block(block_units * unit);
    std::uint64_t shown = 0;
    for (std::uint64_t k = 0; k < spread_block_count; ++k) {
        // Spreads the starts evenly, multiplying before dividing to keep the precision. For
        // 100,000 units of 2 bytes a block has 1,024 units and the starts are 0, 3,192 and so on
        // up to 98,976, so the last block ends at unit 100,000. Being past the whole-read limit
        // guarantees that `units` exceeds `block_units` and that blocks do not overlap.
        const std::uint64_t first_unit = (units - block_units) * k / (spread_block_count - 1);
        if (!file->seek(begin + first_unit * unit) || !read_fully(*file, block.data(), block.size())) {
            failed = true;
            // The blocks already shown still count, so the caller gets an estimate from them
            // beside the failure flag.
            return shown;
        }
        examine(block.data(), static_cast<std::size_t>(block_units));
        shown += block_units;
    }
    return shown;
}

// Extends a measured total to all rows in proportion: 163,840 bytes over 32,768 rows, for 100,000
// rows, become 500,000. When every row was shown the total stays the same, and with none shown it
// is 0 rather than a division by zero.
double scale_up(double examined, std::uint64_t shown, std::uint64_t total) {
    return shown == 0 ? 0 : examined * static_cast<double>(total) / static_cast<double>(shown);
}

struct TimeBases {
    // Seconds to add to a row's time for each time base. The entries are looked up by the value of
    // `TimeBase`, so they must stand in that enumeration's order.
    std::array<double, time_base_count> seconds;
};

// `size` is the file's, asked once for the whole recording.
RawFileSummary summarize_sampled(const std::string& path, const SampledChannel& channel, std::int64_t key,
                                 std::optional<std::uint64_t> size, const std::vector<std::uint64_t>& checkpoints) {
    RawFileSummary file;
    file.kind = RawKind::sampled;
    file.file_name = sample_file_name(channel);
    file.sampled = &channel;
    file.size = size.value_or(0);
    file.read_failed = !size;
    file.shorter_than_header = file.size < sample_file_header_size;
    // The size is unsigned, so without the test a file shorter than its header would wrap round to
    // a huge amount of data.
    const std::uint64_t data = file.shorter_than_header ? 0 : file.size - sample_file_header_size;
    file.count = samples_in_file_of(file.size);
    file.odd_trailing_byte = data % 2 != 0;
    if (file.count > 0) {
        // The key is the recording's offset, so these times count from the dataset's start. The
        // test on `count` also protects `count - 1` below.
        const SampleClock clock{channel.sample_period, ticks_to_seconds(key), channel.first_sample_time};
        file.has_times = true;
        file.first_time = clock.seconds(0);
        file.last_time = clock.seconds(file.count - 1);
    }
    // Each distinct sample's cell lengths, worked out once.
    std::vector<std::uint8_t> value_length(65536, 0);
    std::vector<std::uint8_t> quality_length(65536, 0);
    const SampleScale scale = sample_scale(channel);
    std::array<char, max_number_length> cell{};
    std::uint64_t values = 0;
    std::uint64_t qualities = 0;
    // Running totals at the checkpoints, when every sample is shown in order.
    const bool whole = data <= whole_read_limit;
    // The number of samples shown before the current one. It equals the sample's index in the file
    // only when the file is read whole, which is why checkpoints are noted in that case alone.
    std::uint64_t index = 0;
    auto checkpoint = checkpoints.begin();
    // Has to run before the current sample is added, so that the totals cover exactly the first
    // `index` samples. With a checkpoint at 3 and cell lengths 4, 5, 4, the fourth sample finds a
    // value total of 13. Checkpoints at or past the sample count are never noted; `prefix_of`
    // answers those with the whole.
    const auto note_checkpoints = [&] {
        for (; whole && checkpoint != checkpoints.end() && *checkpoint <= index; ++checkpoint) {
            if (*checkpoint == index)
                file.prefix_bytes.push_back(
                    {static_cast<double>(index), static_cast<double>(values), static_cast<double>(qualities)});
        }
    };
    const std::uint64_t shown =
        examine_units(path, sample_file_header_size, sample_file_header_size + data, 2, file.read_failed,
                      [&](const char* bytes, std::size_t count) {
                          for (std::size_t k = 0; k < count; ++k, ++index) {
                              note_checkpoints();
                              const std::uint16_t bits = sample_bits(bytes + 2 * k);
                              // Length 0 means not measured yet, since a printed value has at
                              // least one character. A file has at most 65,536 distinct samples,
                              // so formatting is done that many times at most however long the
                              // file is.
                              if (value_length[bits] == 0) {
                                  value_length[bits] = static_cast<std::uint8_t>(
                                      append_fixed(cell.data(), scale.value(bits), channel.decimals) - cell.data());
                                  // The same 16 bits are read as a signed integer here: 0xFFFF is
                                  // -1, two characters, and with the added byte the length is 3.
                                  quality_length[bits] = static_cast<std::uint8_t>(
                                      1 + append_integer(cell.data(), static_cast<std::int16_t>(bits)) - cell.data());
                              }
                              values += value_length[bits];
                              qualities += quality_length[bits];
                          }
                      });
    file.value_bytes = scale_up(static_cast<double>(values), shown, file.count);
    file.quality_cell_bytes = scale_up(static_cast<double>(qualities), shown, file.count);
    return file;
}

RawFileSummary summarize_event_stream(const std::string& path, const EventChannel& channel, const TimeBases& bases) {
    RawFileSummary file;
    file.kind = RawKind::event_stream;
    file.file_name = event_stream_name(channel);
    file.event = &channel;
    file.size = file_size(path, file);
    // Whole records only; bytes of an incomplete record at the end are neither counted nor read.
    file.count = file.size / event_record_size;
    // One writer for each time base, so that each is given only the successive times of its own
    // base.
    std::array<TimeCellWriter, time_base_count> times{};
    std::array<char, max_row_length(1)> cell{};
    std::array<double, time_base_count> rows{};
    double first_time = 0;  // from the file's time base
    double last_time = 0;
    bool first_seen = false;
    const std::uint64_t shown = examine_units(
        path, 0, file.count * event_record_size, event_record_size, file.read_failed,
        [&](const char* bytes, std::size_t count) {
            for (std::size_t k = 0; k < count; ++k, bytes += event_record_size) {
                const EventRow row = event_row(bytes, channel);
                if (!first_seen) first_time = row.time;
                first_seen = true;
                // The last block ends with the last record, so this ends up as the time of the
                // file's final row even when just spread blocks are read, provided no read fails.
                last_time = row.time;
                // The value's text and the line end are the same in all time bases, so they are
                // measured once a row. `cell` may then be overwritten by the time, because only
                // lengths are used.
                const auto value_bytes =
                    static_cast<double>(append_fixed(cell.data(), row.value, channel.decimals) - cell.data()) +
                    line_end_bytes;
                for (std::size_t b = 0; b < time_base_count; ++b) {
                    // The base is added before measuring because it can change the number of
                    // digits: 5 s and 86,405 s differ by four characters before the decimal point.
                    const double time = row.time + bases.seconds[b];
                    rows[b] += static_cast<double>(times[b].append(cell.data(), time) - cell.data()) + value_bytes;
                }
            }
        });
    for (std::size_t b = 0; b < time_base_count; ++b) file.row_bytes[b] = scale_up(rows[b], shown, file.count);
    if (first_seen) {
        const double offset = bases.seconds[static_cast<std::size_t>(TimeBase::relative)];
        file.has_times = true;
        file.first_time = first_time + offset;
        file.last_time = last_time + offset;
    }
    return file;
}

// Measures the rows an event table's re-timed tables would have, as the re-timer reads them.
class EventTableMeasure final : public EventRowSink {
public:
    // Adds straight into the summary passed in, which must outlive this object, as must the
    // channel and the time bases.
    EventTableMeasure(RawFileSummary& file, const EventChannel& channel, const TimeBases& bases)
        : file_(file), channel_(channel), bases_(bases) {}

    void put(std::span<const EventRow> rows) override {
        const double offset = bases_.seconds[static_cast<std::size_t>(TimeBase::relative)];
        for (const EventRow& row : rows) {
            const double value_bytes =
                static_cast<double>(append_fixed(cell_.data(), row.value, channel_.decimals) - cell_.data()) +
                line_end_bytes;
            // All rows of an event table pass through here, so these sums are exact and are not
            // scaled afterwards.
            for (std::size_t b = 0; b < time_base_count; ++b)
                file_.row_bytes[b] +=
                    static_cast<double>(append_time_cell(cell_.data(), row.time + bases_.seconds[b]) - cell_.data()) +
                    value_bytes;
            // `has_times` doubles as the mark of the first row, so it must be set after this test.
            // The times are those of the first and last rows in the file, not the smallest and
            // largest.
            if (!file_.has_times) file_.first_time = row.time + offset;
            file_.last_time = row.time + offset;
            file_.has_times = true;
            // Text rows have no fixed size, so the count comes from reading the table and not from
            // the file's size.
            ++file_.count;
        }
    }

private:
    RawFileSummary& file_;
    const EventChannel& channel_;
    const TimeBases& bases_;
    std::array<char, max_row_length(1)> cell_{};
};

RawFileSummary summarize_event_table(const std::string& path, const EventChannel& channel, const TimeBases& bases) {
    RawFileSummary file;
    file.kind = RawKind::event_table;
    file.file_name = event_table_name(channel);
    file.event = &channel;
    file.size = file_size(path, file);
    auto opened = file_system().open(path, OpenMode::read_text);
    if (opened == nullptr) {
        file.read_failed = true;
        // The summary is returned with its name and size even when the table cannot be opened, so
        // it can still be listed and warned about.
        return file;
    }
    BufferedReader reader(std::move(opened));
    EventTableSource source(reader);
    source.skip_header_line();
    EventTableMeasure measure(file, channel, bases);
    put_event_table_rows(source, measure);
    // Keeps a failure noted earlier, when the size was asked.
    file.read_failed = file.read_failed || reader.failed();
    return file;
}

// A directory or other thing that bears a raw file's name is thereby treated as if the file were
// absent.
bool is_regular(const std::string& path) { return file_system().kind(path) == PathKind::regular_file; }

// Every raw file of one directory, in the order a pass reads them.
void summarize_files(RecordingSummary& recording) {
    std::vector<std::uint64_t> checkpoints;
    // The sampled files present, in catalog order, with their sizes.
    std::vector<std::pair<const SampledChannel*, std::optional<std::uint64_t>>> sampled;
    // All sampled files are sized before any is read, because each one records its running totals
    // at the sample counts of the others. A file of 3,600 samples thus lets a longer one tell the
    // exact bytes of its first 3,600 rows.
    for (const SampledChannel& channel : sampled_channels) {
        const std::string path = recording.directory + sample_file_name(channel);
        if (!is_regular(path)) continue;
        sampled.emplace_back(&channel, file_system().size(path));
        checkpoints.push_back(samples_in_file_of(sampled.back().second.value_or(0)));
    }
    // `summarize_sampled` goes through the checkpoints once, forwards, so they must rise. Equal
    // counts may remain; they only repeat the same totals.
    std::sort(checkpoints.begin(), checkpoints.end());
    const TimeBases bases{{0.0, ticks_to_seconds(recording.offset), ticks_to_seconds(recording.start)}};
    for (const EventChannel& channel : event_channels) {
        const std::string table = recording.directory + event_table_name(channel);
        const std::string stream = recording.directory + event_stream_name(channel);
        if (is_regular(table)) recording.files.push_back(summarize_event_table(table, channel, bases));
        if (is_regular(stream)) recording.files.push_back(summarize_event_stream(stream, channel, bases));
    }
    for (const auto& [channel, size] : sampled) {
        const std::string path = recording.directory + sample_file_name(*channel);
        recording.files.push_back(summarize_sampled(path, *channel, recording.offset, size, checkpoints));
    }
}

// What the warnings put before the name of a file of `recording`: nothing for a file of the
// dataset directory itself.
std::string shown_directory(const RecordingSummary& recording) {
    return recording.name.empty() ? std::string() : recording.name + "/";
}

// Whether a run with `channels` reads `file` (a quality file also for its channel's column).
bool file_selected(const RawFileSummary& file, const ChannelSelection& channels) {
    // The catalog row is found by pointer arithmetic, so `file.event` must point into
    // `event_channels` and not to a copy.
    if (file.kind != RawKind::sampled)
        return channels.keeps_event(static_cast<std::size_t>(file.event - event_channels.data()));
    for (std::size_t row = 0; row < sampled_channels.size(); ++row) {
        const SampledChannel& channel = sampled_channels[row];
        // A quality file counts as read when its own row is selected or when a selected channel
        // names it as its quality, so all catalog rows have to be tried.
        if (channels.keeps_sampled(row) &&
            (&channel == file.sampled || channel.quality_name == file.sampled->input_name))
            return true;
    }
    return false;
}

// The warnings about the files of `recording` a run with `channels` reads (a file it cannot read
// is named whatever the selection, since the listing shows it).
void warn_about_files(const RecordingSummary& recording, std::optional<std::string_view> output_root,
                      const ChannelSelection& channels, std::vector<std::string>& warnings) {
    const std::string where = shown_directory(recording);
    for (const RawFileSummary& file : recording.files) {
        // Stands before the selection test on purpose of order: a file outside the selection is
        // still reported when it cannot be read, and gets none of the warnings below.
        if (file.read_failed) warnings.push_back(where + file.file_name + " cannot be read");
        if (!file_selected(file, channels)) continue;
        // With an output directory the tables go elsewhere and the event table in the dataset
        // stays as it is, so there is nothing to warn about.
        if (file.kind == RawKind::event_table &&
            recording.find(RawKind::event_stream, file.event->base_name) != nullptr && !output_root)
            warnings.push_back(where + file.file_name + " is an event table beside its event stream " +
                               event_stream_name(*file.event) + ": the conversion replaces it");
        if (file.kind != RawKind::sampled) continue;
        if (file.shorter_than_header)
            warnings.push_back(where + file.file_name + " is shorter than its " +
                               std::to_string(sample_file_header_size) + "-byte header: it holds no sample");
        else if (file.odd_trailing_byte)
            warnings.push_back(where + file.file_name + " ends with an odd byte, which is ignored");
        // Channels without a quality name are passed over; for the others the quality file must be
        // in the same recording, as -addquality takes its column from there.
        if (!file.sampled->quality_name.empty() &&
            recording.find(RawKind::sampled, file.sampled->quality_name) == nullptr)
            warnings.push_back("-addquality is impossible: " + where + file.file_name + " has no " +
                               sample_file_name(file.sampled->quality_name));
    }
    // Raw files of two rows with one table (the earlier row's and the later's).
    for (const SampledChannel& later : sampled_channels) {
        const SampledChannel* earlier = earlier_channel_of_table(later);
        if (!channels.keeps_sampled(static_cast<std::size_t>(&later - sampled_channels.data()))) continue;
        // The catalog alone lets two rows name one table; the warning needs both raw files present
        // in this recording. The selection is checked for the later row.
        if (earlier != nullptr && recording.find(RawKind::sampled, earlier->input_name) != nullptr &&
            recording.find(RawKind::sampled, later.input_name) != nullptr)
            warnings.push_back(where + sample_file_name(*earlier) + " and " + sample_file_name(later) +
                               " share one table, " + table_name(*earlier));
    }
}

void warn_about_earlier_tables(DatasetSummary& summary) {
    std::vector<std::string>& warnings = summary.warnings;
    if (summary.recordings_in_dataset) return;  // its own tables are created anew
    std::vector<std::string> found;
    DirectoryListing listing;
    if (listing.open(summary.directory.c_str()) == 0) {
        DirectoryEntry entry;
        for (; listing.has_more(); listing.advance()) {
            // An entry whose details cannot be read is passed over, and the listing goes on with
            // the next one.
            if (listing.read_current(entry) != 0) continue;
            if (summary.merged_table_names.contains(std::string_view(entry.name)) && is_regular(entry.path))
                found.push_back(entry.name);
        }
        if (!listing.is_open()) {  // a step to the next entry failed
            warnings.push_back("the dataset directory cannot be read");
            summary.read_failed = true;
        }
    }
    if (found.empty()) return;
    // Directory order is arbitrary, so sorting makes the warning name the same table each time.
    // Three tables found are shown as the first name "and 2 more".
    std::sort(found.begin(), found.end());
    warnings.push_back("tables from an earlier run are present (" + found.front() +
                       (found.size() > 1 ? " and " + std::to_string(found.size() - 1) + " more" : std::string()) +
                       "): a rerun without -output adds rows to the merged tables");
}

// Why a conversion could not make `path` a directory (with its parents), or "" when it could: it
// is one, or the nearest of its ancestors that exists is one.
std::string cannot_be_directory(const std::string& path) {
    // Climbs from the path towards the root and lets the first thing that exists decide. For
    // /data/out/night with only /data there, two absent steps lead to a directory and the answer
    // is "".
    for (std::filesystem::path at(path); !at.empty(); at = at.parent_path()) {
        switch (file_system().place_kind(at.string())) {
            case PlaceKind::directory:
                return {};
            case PlaceKind::other:
                return at.string() + " is not a directory";
            case PlaceKind::dangling_link:
                return at.string() + " is a link to nothing";
            case PlaceKind::absent:
                // Leaves the switch but not the loop, which goes on with the parent.
                break;
        }
        // The root is its own parent, so without this test an absent root would be asked about for
        // ever. A relative path ends instead when its parent becomes empty.
        if (at == at.parent_path()) break;
    }
    return {};
}

// The directories a run into `output_root` makes: when one cannot be made, a warning says why
// and every option set fails.
void check_output_directories(std::string_view output_root, DatasetSummary& summary) {
    std::vector<std::string> directories{std::string(output_root)};
    // The recordings' own tables need a directory each below the output directory; a dataset that
    // is itself the recording needs none.
    if (!summary.recordings_in_dataset) {
        for (const RecordingSummary& recording : summary.recordings)
            directories.push_back(std::string(output_root) + "/" + recording.name);
    }
    for (const std::string& directory : directories) {
        const std::string why = cannot_be_directory(directory);
        if (why.empty()) continue;
        std::string warning = directory;
        warning += " cannot be created: ";
        warning += why;
        summary.warnings.push_back(std::move(warning));
        // No option set can be written without its directories, so all are marked refused. The
        // estimates must therefore exist before this function is called. One cause is enough, and
        // the first directory that fails ends the search.
        for (OptionSetEstimate& estimate : summary.estimates) estimate.refused = true;
        return;
    }
}

}  // namespace

double RawFileSummary::prefix_of(std::uint64_t rows, std::size_t column, double whole) const {
    // Covers a file shorter than the rows asked for, and the full length, for which no checkpoint
    // is stored.
    if (rows >= count) return whole;
    for (const auto& prefix : prefix_bytes) {
        // An exact running total, if one was noted for this row count. Position 0 of an entry is
        // the row count, so `column` is 1 for the value bytes and 2 for the quality bytes.
        if (prefix[0] == static_cast<double>(rows)) return prefix[column];
    }
    // Otherwise assumes rows of even length: 250 of 1,000 rows with 5,000 bytes in all give 1,250.
    return count == 0 ? 0 : whole * static_cast<double>(rows) / static_cast<double>(count);
}

// The pointer refers into `files` and is valid only as long as no file is added to the recording.
const RawFileSummary* RecordingSummary::find_file(std::string_view file_name) const {
    for (const RawFileSummary& file : files)
        if (file.file_name == file_name) return &file;
    return nullptr;
}

const RawFileSummary* RecordingSummary::find(RawKind kind, std::string_view channel) const {
    for (const RawFileSummary& file : files) {
        if (file.kind != kind) continue;
        // Sampled files are known by their input name and event files by their base name, so
        // `channel` has to be the sort of name that fits `kind`.
        const std::string_view file_channel =
            kind == RawKind::sampled ? file.sampled->input_name : file.event->base_name;
        if (file_channel == channel) return &file;
    }
    return nullptr;
}

void inspect_version(std::string_view dataset_directory, DatasetSummary& summary) {
    DecoderVersion version{};
    const InfoLookup lookup = read_decoder_version(std::string(dataset_directory) + "/" + info_file_name, version);
    if (lookup == InfoLookup::found) summary.decoder_version = version;
    // Any other result leaves the version unset without a warning; only an info file that could
    // not be opened marks the summary as failed.
    if (lookup == InfoLookup::cannot_open) {
        summary.warnings.push_back(std::string(info_file_name) + " cannot be read");
        summary.read_failed = true;
    }
}

void inspect_recordings(std::optional<std::string_view> output_root, DatasetSummary& summary) {
    const OpenedDataset& dataset = summary.dataset;
    for (const std::string& name : dataset.skipped)
        summary.warnings.push_back(name + "/ has no info.json: the conversion skips it");

    // Without recording directories the dataset directory itself is the one recording, with an
    // empty name and offset 0, so the loops below need no second path.
    if (dataset.recordings.empty()) {
        summary.recordings_in_dataset = true;
        summary.recordings.push_back({dataset.slash, "", summary.start, 0, {}});
    }
    for (const Recording& recording : dataset.recordings)
        summary.recordings.push_back({recording.directory, recording.name, recording.start, recording.offset, {}});
    // `summarize_files` comes first because the warnings look up companion files, such as a stream
    // or a quality file, among all files of the recording.
    for (RecordingSummary& recording : summary.recordings) {
        summarize_files(recording);
        warn_about_files(recording, output_root, summary.selection.channels, summary.warnings);
        for (const RawFileSummary& file : recording.files)
            summary.read_failed = summary.read_failed || file.read_failed;
    }
    // Needs the summaries of all recordings, since merged tables hold rows of each; the checks
    // below in turn read the estimates.
    estimate_tables(summary, output_root);
    if (std::ranges::any_of(summary.estimates, &OptionSetEstimate::groups_differ))
        summary.warnings.push_back("the recordings hold different sets of one-hertz channels: -group refuses them");
    if (!output_root) warn_about_earlier_tables(summary);

    for (const OptionSetEstimate& estimate : summary.estimates) {
        if (!estimate.too_long_path.empty())
            summary.warnings.push_back("a table of " + estimate.options + " has a path longer than " +
                                       std::to_string(max_path_length) + " bytes: " + estimate.too_long_path);
    }
    if (output_root) check_output_directories(*output_root, summary);
    summary.destination = std::string(output_root.value_or(summary.directory));
    summary.free_bytes = file_system().free_space(summary.destination);
    // When the free space cannot be told, no comparison is made and no warning given. An estimate
    // equal to the free space still counts as fitting.
    if (summary.free_bytes) {
        for (const OptionSetEstimate& estimate : summary.estimates) {
            if (estimate.bytes <= *summary.free_bytes) continue;
            // Compressed tables take a fraction of their plain bytes, which alone are known.
            if (summary.selection.compression.enabled())
                summary.warnings.push_back("perhaps not enough free space for the tables of " + estimate.options +
                                           ": " + std::to_string(estimate.bytes) + " bytes before compression, " +
                                           std::to_string(*summary.free_bytes) + " free");
            else
                summary.warnings.push_back("not enough free space for the tables of " + estimate.options + ": " +
                                           std::to_string(estimate.bytes) + " bytes needed, " +
                                           std::to_string(*summary.free_bytes) + " free");
        }
    }
}

}  // namespace tabulon
