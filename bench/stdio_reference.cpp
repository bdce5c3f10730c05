// tabulon_stdio_reference: the plain formatted-output way of writing the sampled-channel tables,
// kept as the baseline that Tabulon's own reading and writing are measured against.
//
//   usage: tabulon_stdio_reference DATASET_DIR OUTPUT_DIR
//
// Every sample is read with its own two-byte fread() and every row is written with one
// fprintf("%.8f,%.*f\n") through the C library's default buffering; nothing else is done to
// make it fast. It writes the tables that a run of Tabulon with no option writes for the
// sampled channels, with the same bytes, but into OUTPUT_DIR instead of the dataset:
//   OUTPUT_DIR/<table>.csv              every recording in start order on the dataset time base
//   OUTPUT_DIR/<recording>/<table>.csv  each recording on its own time base
// A dataset directory without recording directories gives OUTPUT_DIR/<table>.csv alone.
// Event channels are not converted.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "catalog/sampled_catalog.h"

namespace fs = std::filesystem;

namespace {

struct Recording {
    long long start;
    std::string name;
};

bool failed = false;

bool read_start(const std::string& info_path, long long& start) {
    std::FILE* info = std::fopen(info_path.c_str(), "r");
    if (info == nullptr) return false;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, info) != nullptr) {
        found = std::sscanf(line, " \"start\": %lld", &start) == 1 ||
                std::sscanf(line, " \"start_timestamp\": %lld", &start) == 1;
    }
    std::fclose(info);
    return found;
}

// One sampled channel of one directory into one table.
void convert(const std::string& source, const std::string& output, const tabulon::SampledChannel& channel, bool header,
             bool append, double time_offset) {
    const std::string raw_path = source + std::string(channel.input_name) + ".wav";
    std::FILE* raw = std::fopen(raw_path.c_str(), "rb");
    if (raw == nullptr) return;
    const std::string table_path = output + std::string(channel.output_name) + ".csv";
    std::FILE* table = std::fopen(table_path.c_str(), append ? "a" : "w");
    if (table == nullptr) {
        std::fprintf(stderr, "tabulon_stdio_reference: cannot create %s\n", table_path.c_str());
        std::fclose(raw);
        failed = true;
        return;
    }
    std::fseek(raw, 44, SEEK_SET);
    if (header) {
        std::fprintf(table, "time [s],%.*s [%.*s] (/api/datatype/%i/),\n", static_cast<int>(channel.input_name.size()),
                     channel.input_name.data(), static_cast<int>(channel.unit.size()), channel.unit.data(),
                     channel.datatype);
    }
    const int decimals = channel.decimals;
    const bool is_signed = channel.signed_samples;
    unsigned char bytes[2];
    for (std::uint64_t i = 0; std::fread(bytes, 1, 2, raw) == 2; ++i) {
        const auto bits = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
        const double sample =
            is_signed ? static_cast<double>(static_cast<std::int16_t>(bits)) : static_cast<double>(bits);
        const double value = sample * channel.value_scale + channel.value_offset;
        const double time = static_cast<double>(i) * channel.sample_period + time_offset + channel.first_sample_time;
        if (decimals < 0) {
            std::fprintf(table, "%.8f,\n", time);
        } else {
            std::fprintf(table, "%.8f,%.*f\n", time, decimals, value);
        }
    }
    std::fclose(raw);
    if (std::fclose(table) != 0) {
        std::fprintf(stderr, "tabulon_stdio_reference: cannot write %s\n", table_path.c_str());
        failed = true;
    }
}

void convert_directory(const std::string& source, const std::string& output, bool header, bool append,
                       double time_offset) {
    for (const tabulon::SampledChannel& channel : tabulon::sampled_channels) {
        convert(source, output, channel, header, append, time_offset);
    }
}

bool make_directory(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error) std::fprintf(stderr, "tabulon_stdio_reference: cannot create %s\n", path.c_str());
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tabulon_stdio_reference DATASET_DIR OUTPUT_DIR\n", stderr);
        return 2;
    }
    const std::string dataset = std::string(argv[1]) + "/";
    const std::string output = std::string(argv[2]) + "/";

    long long dataset_start = 0;
    if (!read_start(dataset + "info.json", dataset_start)) {
        std::fprintf(stderr, "tabulon_stdio_reference: no start in %sinfo.json\n", dataset.c_str());
        return 1;
    }
    std::vector<Recording> recordings;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(argv[1], error)) {
        const std::string name = entry.path().filename().string();
        long long start = 0;
        if (entry.is_directory(error) && name.find("record_") != std::string::npos &&
            read_start(dataset + name + "/info.json", start)) {
            recordings.push_back({start - dataset_start, name});
        }
    }
    std::stable_sort(recordings.begin(), recordings.end(),
                     [](const Recording& a, const Recording& b) { return a.start < b.start; });

    if (!make_directory(output)) return 1;
    if (recordings.empty()) {
        convert_directory(dataset, output, true, false, 0.0);
        return failed ? 1 : 0;
    }
    bool first = true;
    for (const Recording& recording : recordings) {
        const std::string source = dataset + recording.name + "/";
        const std::string own_output = output + recording.name + "/";
        if (!make_directory(own_output)) return 1;
        convert_directory(source, output, first, !first, static_cast<double>(recording.start) * 0.00390625);
        convert_directory(source, own_output, true, false, 0.0);
        first = false;
    }
    return failed ? 1 : 0;
}
