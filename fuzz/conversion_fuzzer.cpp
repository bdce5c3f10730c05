// A whole run of the tool on a small dataset made from the input: info.json with a start, up to
// three recording directories with their own info.json, a few raw files. Checked: the exit
// status is 0 or 1, the raw inputs are byte for byte unchanged, no descriptor is left open, and
// every table the run wrote is well formed.
#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "cli/command_line.h"
#include "support/fuzz_checks.h"

namespace fs = std::filesystem;
using tabulon::fuzzing::require;

namespace {

// One directory serves the whole process: LLVMFuzzerInitialize makes it, each run empties and
// rebuilds "ds" below it, and the exit handler removes it. It is a global because that handler
// cannot capture anything.
fs::path work_directory;

// Replaces an existing file of that name. The parent directory must exist, since an ofstream does
// not create it; a failed open or write ends in require.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(out), "cannot write a dataset file", path.string());
}

// Binary mode keeps the bytes exact for the comparison of inputs. A file that cannot be opened
// reads as an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts the entries of /proc/self/fd, among them the descriptor the iterator itself holds. Both
// counts of a run include that extra one, so they can be compared directly: with 0, 1 and 2 open
// the result is 4.
std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Every regular file under `root` with its bytes, by path.
std::map<fs::path, std::string> snapshot(const fs::path& root) {
    std::map<fs::path, std::string> files;
    // Directories are passed over, so an empty directory made by the run would not show up in the
    // comparison.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[entry.path()] = read_file(entry.path());
    return files;
}

// Two of the eight draws give a broken file: arbitrary bytes or nothing. The other six build a
// plausible one around `start`. A provider that has run out of data returns the low end of a
// range, so an exhausted input lands in case 0 with an empty string.
std::string info_file(FuzzedDataProvider& input, std::int64_t start, bool dataset) {
    switch (input.ConsumeIntegralInRange(0, 7)) {
        case 0:
            return input.ConsumeRandomLengthString(300);  // anything at all
        case 1:
            return {};  // no start
        default:
            break;
    }
    std::string text = "{\n";
    // A dataset's file gets the version line without a draw, a recording's only when the bool says
    // so. One draw in ten swaps 0.4.1 for up to 20 arbitrary bytes, which may hold quotes or line
    // breaks and so upset the lines around them.
    if (dataset || input.ConsumeBool())
        text += "    \"decoder_version\": \"" +
                (input.ConsumeIntegralInRange(0, 9) == 0 ? input.ConsumeRandomLengthString(20) : std::string("0.4.1")) +
                "\",\n";
    // One draw in six uses the longer key, so both spellings of the start line reach the tool.
    text += std::string("    \"") + (input.ConsumeIntegralInRange(0, 5) == 0 ? "start_timestamp" : "start") +
            "\": " + std::to_string(start) + ",\n}\n";
    return text;
}

// Half of the draws give a start in an ordinary range of 2^24 values; the others give any 64-bit
// value or a value within 3 of a chosen boundary.
std::int64_t dataset_start(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 5)) {
        case 0:
            return input.ConsumeIntegral<std::int64_t>();
        case 1:
            return 300000000000 + input.ConsumeIntegralInRange<std::int64_t>(-3, 3);
        case 2:
            // The product is 549755813632, which divided by 256 is exactly the largest signed
            // 32-bit integer. Offsets -3 to 3 put the start on both sides of the step from
            // 2147483646 to 2147483647. The 64-bit operand keeps the multiplication from
            // overflowing int.
            return std::int64_t{0x7FFFFFFF} * 256 + input.ConsumeIntegralInRange<std::int64_t>(-3, 3);
        default:
            return 377000000000 + input.ConsumeIntegralInRange<std::int64_t>(0, 1 << 24);
    }
}

// A few raw files in `directory`. An event channel gets a stream or a table, never both: the
// stream's table would take the event table's name.
void add_raw_files(FuzzedDataProvider& input, const fs::path& directory) {
    const int count = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i) {
        const int kind = input.ConsumeIntegralInRange(0, 2);
        if (kind == 0) {
            // The range is inclusive at both ends, hence size() - 1. A channel drawn twice just
            // has its file overwritten by the later draw.
            const auto& channel = tabulon::sampled_channels[input.ConsumeIntegralInRange<std::size_t>(
                0, tabulon::sampled_channels.size() - 1)];
            // Half of the files start with 44 filler bytes, so that the random bytes land in the
            // samples. The rest begin with random bytes and may be shorter than 44 in total.
            const std::string header = input.ConsumeBool() ? std::string(44, 'h') : std::string();
            write_file(directory / (std::string(channel.input_name) + ".wav"),
                       header + input.ConsumeRandomLengthString(2048));
            continue;
        }
        const auto& channel =
            tabulon::event_channels[input.ConsumeIntegralInRange<std::size_t>(0, tabulon::event_channels.size() - 1)];
        const std::string base(channel.base_name);
        // A skipped draw is not repeated, so the directory can end up with fewer files than
        // `count`.
        if (fs::exists(directory / (base + ".hxd")) || fs::exists(directory / (base + ".csv"))) continue;
        write_file(directory / (base + (kind == 1 ? ".hxd" : ".csv")), input.ConsumeRandomLengthString(1024));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tabulon::fuzzing::silence_standard_output();
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tabulon_conversion_fuzzer.XXXXXX";
    const char* made = ::mkdtemp(pattern);
    require(made != nullptr, "cannot make a temporary directory");
    work_directory = made;
    // Registered after the global path was constructed, the handler runs before that path is
    // destroyed. The error_code overload keeps a failed removal from throwing during exit.
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(work_directory, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const fs::path dataset = work_directory / "ds";
    // Leftovers of the previous input, its tables above all, would otherwise be taken for inputs
    // of this one.
    fs::remove_all(dataset);
    fs::create_directory(dataset);

    std::vector<std::string> words = {"Tabulon", dataset.string()};
    // Each of the low five bits adds one option independently: 5 gives -addquality and -epoch.
    const std::uint8_t options = input.ConsumeIntegral<std::uint8_t>();
    if ((options & 1) != 0) words.emplace_back("-addquality");
    if ((options & 2) != 0) words.emplace_back("-group");
    if ((options & 4) != 0) words.emplace_back("-epoch");
    if ((options & 8) != 0) words.emplace_back("-noheader");
    const bool report = (options & 16) != 0;  // alone, the page instead of the tables
    if (report) words.emplace_back("-report");

    const std::int64_t start = dataset_start(input);
    write_file(dataset / "info.json", info_file(input, start, true));
    const int recordings = input.ConsumeIntegralInRange(0, 3);
    std::int64_t recording_start = start;
    for (int k = 1; k <= recordings; ++k) {
        const fs::path recording = dataset / ("record_" + std::to_string(k));
        fs::create_directory(recording);
        // Wraps like the tool's own start arithmetic: a garbage dataset start may be near the limit.
        const auto step = input.ConsumeIntegralInRange<std::int64_t>(-256, 1 << 20);
        // The sum is made in unsigned arithmetic because signed overflow is undefined. A step of
        // -256 becomes 2^64 - 256, and adding that modulo 2^64 takes 256 away.
        recording_start =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(recording_start) + static_cast<std::uint64_t>(step));
        // One draw in eight leaves the recording without an info.json.
        if (input.ConsumeIntegralInRange(0, 7) != 0)
            write_file(recording / "info.json", info_file(input, recording_start, false));
        add_raw_files(input, recording);
    }
    // Tables merged from the recordings go into the dataset directory: raw files only there
    // when it is the recording itself.
    if (recordings == 0) add_raw_files(input, dataset);

    // Both baselines must be taken after the last dataset file is written and before the tool
    // runs, or the fuzzer's own files would count as the tool's output.
    const std::map<fs::path, std::string> inputs = snapshot(dataset);
    const std::size_t descriptors = open_descriptors();
    std::vector<const char*> argv;
    // The pointers refer into `words`, which must not change from here until the run returns.
    for (const std::string& word : words) argv.push_back(word.c_str());
    const int status = tabulon::run_command_line(static_cast<int>(argv.size()), argv.data());
    std::fflush(stdout);

    require(status == 0 || status == 1, "an exit status other than 0 or 1");
    require(open_descriptors() == descriptors, "a descriptor was left open");
    const std::map<fs::path, std::string> after = snapshot(dataset);
    for (const auto& [path, bytes] : inputs) {
        const auto found = after.find(path);
        require(found != after.end(), "an input disappeared", path.string());
        require(found->second == bytes, "an input changed", path.string());
    }
    // Whatever was not in the first snapshot was written by the run: with -report that may only be
    // the page, otherwise only tables.
    for (const auto& [path, bytes] : after) {
        if (inputs.count(path) != 0) continue;
        if (report) {
            require(path == dataset / "report.html", "-report wrote a file other than report.html", path.string());
            // The script tag shows that the data block was begun, and the closing tag at the very
            // end that nothing after it was lost.
            require(bytes.find("<script type=\"application/json\" id=\"tabulon-report\">") != std::string::npos &&
                        bytes.ends_with("</html>\n"),
                    "a report page cut short", path.string());
            continue;
        }
        require(path.extension() == ".csv", "a file other than a table was written", path.string());
        const std::string defect = tabulon::fuzzing::table_defect(bytes);
        // The message carries at most the first 2000 bytes of the table, to keep a failure
        // readable.
        require(defect.empty(), "a malformed table: " + defect, path.string() + "\n" + bytes.substr(0, 2000));
    }
    return 0;
}
