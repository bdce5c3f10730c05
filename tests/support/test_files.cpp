/*
 * Makes small datasets in throwaway directories, runs a program as a child process with its
 * standard output captured, and reads the directory back for comparison. In a DatasetDir these
 * steps meet: input() writes a file and remembers its bytes, a run starts the tool, and
 * outcome_of() takes a snapshot, checks the remembered inputs against it and leaves the other
 * files as tables. Starting a child is written twice, with pipes and CreateProcessA on Windows and
 * with popen elsewhere. Set-up that fails throws, while a changed input or a wrong line end is
 * only recorded as a test failure, so the test goes on.
 */
#include "support/test_files.h"

#include "support/unprivileged_run.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tabulon::testing {
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
unsigned long process_id() { return GetCurrentProcessId(); }
#else
long process_id() { return static_cast<long>(::getpid()); }
#endif

}  // namespace

TempDir::TempDir() {
    // The process number alone is not enough: Wine reuses small numbers from one test process to
    // the next.
    static std::atomic<int> sequence{0};
    std::random_device random;
    // create_directories returns false when the directory is already there, so a taken name leads
    // to another try with the next sequence number and a new random one. A real error throws and
    // so ends the loop.
    do {
        path_ = fs::temp_directory_path() / ("tabulon-test-" + std::to_string(process_id()) + "-" +
                                             std::to_string(sequence++) + "-" + std::to_string(random() % 1000000));
    } while (!fs::create_directories(path_));
}

TempDir::~TempDir() {
    // With an error code remove_all does not throw; an exception leaving a destructor would end
    // the test process.
    std::error_code ignored;
#ifdef _WIN32
    // Tests make paths longer than the 260 characters of Windows' plain paths; the "\\?\" form
    // reaches them.
    fs::remove_all(fs::path(L"\\\\?\\" + fs::absolute(path_).make_preferred().wstring()), ignored);
#else
    fs::remove_all(path_, ignored);
#endif
}

void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    // Binary mode keeps Windows from turning LF into CR LF, so the file holds exactly the given
    // bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // Streaming an empty file sets the fail bit of `content`, which does no harm: str() still
    // gives the empty string.
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string wav_bytes(const std::vector<std::int32_t>& samples) {
    // The text is 16 bytes long and resize fills the other 28, so the samples start at byte 44.
    std::string bytes = "RIFF....WAVEfmt ";
    bytes.resize(44, '\x5A');
    for (std::int32_t sample : samples) {
        // Keeps the low 16 bits: -2 becomes 0xFFFE and is written as FE FF. A sample outside the
        // 16-bit range wraps.
        const auto bits = static_cast<std::uint16_t>(sample);
        bytes += static_cast<char>(bits & 0xFF);
        bytes += static_cast<char>(bits >> 8);
    }
    return bytes;
}

std::string hxd_bytes(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& records) {
    std::string bytes;
    for (const auto& [time, value] : records) {
        // Each record takes 16 bytes, the time first. A field of 0x0102 is written as 02 01 and
        // six zero bytes.
        for (std::uint64_t field : {time, value})
            for (int i = 0; i < 8; ++i) bytes += static_cast<char>((field >> (8 * i)) & 0xFF);
    }
    return bytes;
}

std::string info_json(std::int64_t start, std::string_view decoder_version) {
    // The version is put in without escaping, so it must hold no quote or backslash.
    return "{\n    \"decoder_version\": \"" + std::string(decoder_version) +
           "\",\n    \"start\": " + std::to_string(start) + ",\n    \"name\": \"test\"\n}\n";
}

std::string directory_of_length(const TempDir& inside, std::size_t length) {
    std::string directory = inside.slash();
    while (directory.size() < length) {
        // A slash goes at each multiple of 200 and at the last byte. From a start of 30 bytes to a
        // length of 250: 170 letters, a slash at index 200, 48 letters and the final slash. A
        // start that already has `length` bytes or more comes back unchanged.
        const bool component_ends = directory.size() + 1 == length || directory.size() % 200 == 0;
        directory += component_ends ? '/' : 'd';
    }
    return directory;
}

std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Keys have forward slashes on every platform, which lets outcome_of() look up inputs by
        // the same spelling. Directories get no entry, so an empty one does not show.
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).generic_string()] = read_file(entry.path());
    }
    return files;
}

#ifdef _WIN32

namespace {

// One argument as the C runtime's command-line parser (and CommandLineToArgvW) reads it back:
// in double quotes, with every backslash run before a quote (or the closing quote) doubled.
std::string quoted_argument(const std::string& argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three and the quote, which reads back as a
        // backslash and a plain quote. Backslashes before other characters stay as they are, as in
        // C:\dir.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // An argument ending in one backslash gets two here; otherwise the backslash would escape the
    // closing quote.
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

// Closes its handle on every way out, exceptions included. Both null and INVALID_HANDLE_VALUE
// count as no handle, since CreateFileA reports failure with the latter. A copy would close the
// same handle twice, so keep one closer for each handle.
struct HandleCloser {
    HANDLE handle = nullptr;
    ~HandleCloser() {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// A console program's standard output read in text mode: every line must end with CR LF, which
// is read as LF; a bare LF fails the running test.
std::string text_mode(const std::string& raw, const std::string& program) {
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Only a CR directly before an LF is dropped; the next turn finds it in raw[i - 1] and
        // accepts the LF. A CR elsewhere is kept.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r'))
            ADD_FAILURE() << program << " wrote a line feed without carriage return at byte " << i;
        text += raw[i];
    }
    return text;
}

}  // namespace

ToolRun run_program(const std::string& program, const std::vector<std::string>& arguments) {
    // The build names programs by absolute path; under Wine a path of the Linux build tree is one
    // of the current drive, which the full path makes explicit.
    const std::string executable = fs::absolute(fs::path(program)).string();
    std::string command_line = quoted_argument(executable);
    for (const std::string& argument : arguments) command_line += " " + quoted_argument(argument);

    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    HandleCloser read_end;
    HandleCloser write_end;
    if (!CreatePipe(&read_end.handle, &write_end.handle, &inheritable, 0))
        throw std::runtime_error("cannot create a pipe for " + program);
    // CreatePipe made both ends inheritable, but the child needs only the write end.
    SetHandleInformation(read_end.handle, HANDLE_FLAG_INHERIT, 0);
    // Reading from NUL gives end of file at once, so a child that reads its input cannot wait for
    // a console.
    HandleCloser no_input{
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr)};

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = no_input.handle;
    startup.hStdOutput = write_end.handle;
    // Standard error is not captured; it goes where the test's own goes.
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessA takes a writable buffer, so the line is copied with its terminator.
    std::vector<char> writable(command_line.begin(), command_line.end());
    writable.push_back('\0');
    if (!CreateProcessA(executable.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        throw std::runtime_error("cannot run " + command_line + " (error " + std::to_string(GetLastError()) + ")");
    HandleCloser process_handle{process.hProcess};
    HandleCloser thread_handle{process.hThread};
    // Only the child may hold the write end now, so that reading ends when it exits.
    CloseHandle(write_end.handle);
    write_end.handle = nullptr;

    std::string raw;
    std::array<char, 4096> buffer{};
    DWORD got = 0;
    // Reading comes before waiting: a child that fills the pipe would otherwise block while this
    // process waits for it. ReadFile fails once the last write end is closed, which is the normal
    // end here.
    while (ReadFile(read_end.handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0)
        raw.append(buffer.data(), got);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (!GetExitCodeProcess(process.hProcess, &status)) status = static_cast<DWORD>(-1);
    return {static_cast<int>(status), text_mode(raw, program)};
}

#else

ToolRun run_program(const std::string& program, const std::vector<std::string>& arguments) {
    // Makes the shell that popen starts take each word literally. Within single quotes only the
    // single quote is special, so it closes the quotes, adds an escaped quote and opens them
    // again: it's becomes 'it'\''s'.
    const auto quoted = [](const std::string& word) {
        std::string text = "'";
        for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return text + "'";
    };
    std::string command = quoted(program);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
    // pclose waits for the shell. A program that the shell cannot find shows up as exit status
    // 127, not as an exception.
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

#endif

ToolRun run_tabulon(const std::vector<std::string>& arguments) { return run_program(TABULON_BINARY, arguments); }

std::string expected_table(std::string_view lines) {
#ifdef _WIN32
    std::string table;
    table.reserve(lines.size() + lines.size() / 16);
    for (char c : lines) {
        // read_file() returns a table's raw bytes, so expected tables need the CR that text_mode()
        // takes out of standard output.
        if (c == '\n') table += '\r';
        table += c;
    }
    return table;
#else
    return std::string(lines);
#endif
}

std::map<std::string, std::string> expected_tables(std::map<std::string, std::string> tables) {
    for (auto& [relative, lines] : tables) lines = expected_table(lines);
    return tables;
}

void DatasetDir::input(const std::string& relative, std::string_view bytes) {
    write_file(dir_.path() / relative, bytes);
    // Normalized to match the keys of snapshot(): raw/../info.json is remembered as info.json.
    // Writing the same path again replaces the remembered bytes.
    inputs_[fs::path(relative).lexically_normal().generic_string()] = std::string(bytes);
}

DatasetDir::Outcome DatasetDir::run(const std::vector<std::string>& arguments) const {
    return outcome_of(run_tabulon(arguments));
}

// The exit status and output are placeholders; only the tables are kept.
std::map<std::string, std::string> DatasetDir::tables_now() const { return outcome_of(ToolRun{0, ""}).tables; }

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
        // A changed input is reported and still erased, so it does not appear among the tables as
        // well.
        if (found->second != bytes) ADD_FAILURE() << "input changed: " << relative;
        outcome.tables.erase(found);
    }
    return outcome;
}

}  // namespace tabulon::testing
