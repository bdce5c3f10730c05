#include "support/test_files.h"

#include "support/unprivileged_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tabulon::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<int> sequence{0};
    path_ = fs::temp_directory_path() /
            ("tabulon-test-" + std::to_string(::getpid()) + "-" + std::to_string(sequence++));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string wav_bytes(const std::vector<std::int32_t>& samples) {
    std::string bytes = "RIFF....WAVEfmt ";
    bytes.resize(44, '\x5A');
    for (std::int32_t sample : samples) {
        const auto bits = static_cast<std::uint16_t>(sample);
        bytes += static_cast<char>(bits & 0xFF);
        bytes += static_cast<char>(bits >> 8);
    }
    return bytes;
}

std::string hxd_bytes(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& records) {
    std::string bytes;
    for (const auto& [time, value] : records) {
        for (std::uint64_t field : {time, value})
            for (int i = 0; i < 8; ++i) bytes += static_cast<char>((field >> (8 * i)) & 0xFF);
    }
    return bytes;
}

std::string info_json(std::int64_t start, std::string_view decoder_version) {
    return "{\n    \"decoder_version\": \"" + std::string(decoder_version) + "\",\n    \"start\": " +
           std::to_string(start) + ",\n    \"name\": \"test\"\n}\n";
}

std::string directory_of_length(const TempDir& inside, std::size_t length) {
    std::string directory = inside.slash();
    while (directory.size() < length) {
        const bool component_ends = directory.size() + 1 == length || directory.size() % 200 == 0;
        directory += component_ends ? '/' : 'd';
    }
    return directory;
}

std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = read_file(entry.path());
    }
    return files;
}

ToolRun run_tabulon(const std::vector<std::string>& arguments) {
    std::string command = "'" TABULON_BINARY "'";
    for (const std::string& argument : arguments) {
        command += " '";
        for (char c : argument) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += "'";
    }
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

void DatasetDir::input(const std::string& relative, std::string_view bytes) {
    write_file(dir_.path() / relative, bytes);
    inputs_[fs::path(relative).lexically_normal().string()] = std::string(bytes);
}

DatasetDir::Outcome DatasetDir::run(const std::vector<std::string>& arguments) const {
    return outcome_of(run_tabulon(arguments));
}

DatasetDir::Outcome DatasetDir::run_unprivileged(const std::vector<std::string>& arguments) const {
    return outcome_of(run_tabulon_unprivileged(arguments));
}

DatasetDir::Outcome DatasetDir::outcome_of(ToolRun tool) const {
    Outcome outcome{tool.exit_status, std::move(tool.output), snapshot(dir_.path())};
    for (const auto& [relative, bytes] : inputs_) {
        const auto found = outcome.tables.find(relative);
        if (found == outcome.tables.end()) {
            ADD_FAILURE() << "input removed: " << relative;
            continue;
        }
        if (found->second != bytes) ADD_FAILURE() << "input changed: " << relative;
        outcome.tables.erase(found);
    }
    return outcome;
}

}  // namespace tabulon::testing
