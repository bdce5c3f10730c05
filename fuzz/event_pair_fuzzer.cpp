// The event pair scanner against glibc's fscanf("%le,%le") on the same bytes: the return value,
// both doubles bit for bit and the stream position after every scan, until a scan converts nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "read/event_pair_scanner.h"
#include "support/fuzz_checks.h"

using tabulon::fuzzing::require;

namespace {

std::uint64_t bits(double value) {
    std::uint64_t result = 0;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;  // fmemopen refuses an empty buffer
    std::string text(reinterpret_cast<const char*>(data), size);
    std::FILE* stream = fmemopen(text.data(), text.size(), "r");
    require(stream != nullptr, "fmemopen failed");

    tabulon::StringCharSource source(text);
    for (std::size_t scans = 0; scans <= size + 1; ++scans) {
        double time = 0.0;
        double value = 0.0;
        const int converted = std::fscanf(stream, "%le,%le", &time, &value);
        const long position = std::ftell(stream);
        const tabulon::EventPairScan scan = tabulon::scan_event_pair(source);

        require(scan.converted == converted, "a conversion count differs from fscanf", text);
        if (converted >= 1) require(bits(scan.time) == bits(time), "a time differs from fscanf", text);
        if (converted == 2) require(bits(scan.value) == bits(value), "a value differs from fscanf", text);
        require(position >= 0 && source.position() == static_cast<std::size_t>(position),
                "the position differs from fscanf's", text);
        if (converted < 1) break;
    }
    std::fclose(stream);
    return 0;
}
