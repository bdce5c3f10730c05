// The info.json line scanner against glibc's sscanf with the same patterns.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "info/info_line_scanner.h"
#include "support/fuzz_checks.h"

using tabulon::fuzzing::require;

// Gives one line to both scanners and to sscanf and compares the conversion count and the numbers.
// Spaces in the patterns match whitespace of any length, even none, so the scanners must be as
// lenient. Returning -1 keeps an overlong input out of the corpus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The tool reads lines into a 512-byte buffer; sscanf needs the terminating NUL.
    if (size > 511) return -1;
    const std::string line(reinterpret_cast<const char*>(data), size);
    // The input may contain NUL bytes. sscanf stops at the first one while `line` carries them
    // all, so the scanners have to stop there too.
    const char* text = line.c_str();

    long expected[3] = {0, 0, 0};
    // Can be -1 as well as 0 to 3, when the text ends before the first conversion.
    const int returned =
        std::sscanf(text, "    \"decoder_version\": \"%li.%li.%li", &expected[0], &expected[1], &expected[2]);
    const tabulon::VersionLineScan scan = tabulon::scan_version_line(line);
    require(scan.converted == returned, "version line: conversion count differs from sscanf", line);
    const std::int64_t values[3] = {scan.major, scan.minor, scan.patch};
    // Numbers that were not converted must be 0: after "0.4.x" the count is 2 and the patch number
    // is checked against 0.
    for (int k = 0; k < 3; ++k)
        require(values[k] == (k < returned ? expected[k] : 0), "version line: a number differs from sscanf", line);

    for (const std::string_view key : {std::string_view("start"), std::string_view("start_timestamp")}) {
        long long value = 0;
        const int converted = key == "start" ? std::sscanf(text, "    \"start\": %lld", &value)
                                             : std::sscanf(text, "    \"start_timestamp\": %lld", &value);
        const std::optional<std::int64_t> scanned = tabulon::scan_start_line(line, key);
        // Both 0 and -1 from sscanf mean that no value was found.
        require(scanned.has_value() == (converted == 1), "start line: conversion differs from sscanf", line);
        if (scanned) require(*scanned == value, "start line: value differs from sscanf", line);
    }
    return 0;
}
