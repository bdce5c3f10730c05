// How the converter fuzz targets read their input: a few leading control bytes (the choices of
// the call), then the bytes of the raw files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "csv/converter.h"

namespace tabulon::fuzzing {

class ControlBytes {
public:
    ControlBytes(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t byte() {
        if (rest_.empty()) return 0;
        const auto value = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }
    std::uint64_t u64() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= std::uint64_t{byte()} << (8 * i);
        return value;
    }

    // The seconds added to every time: one control byte picks how, eight bytes give the value.
    // Mostly what a dataset gives (none, or a whole number of ticks since 1970), sometimes any
    // count of ticks, rarely any double.
    double time_offset() {
        const std::uint8_t how = byte();
        const std::uint64_t raw = u64();
        switch (how % 8) {
            case 0:
            case 1:
            case 2:
                return 0.0;
            case 3:
            case 4:
                return static_cast<double>(raw % (std::uint64_t{1} << 40)) * seconds_per_tick;
            case 5:
            case 6:
                return static_cast<double>(static_cast<std::int64_t>(raw)) * seconds_per_tick;
            default: {
                double value = 0;
                std::memcpy(&value, &raw, sizeof value);
                return value;
            }
        }
    }

    // Number of control bytes that a seed must put before the file bytes: see each target.
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

}  // namespace tabulon::fuzzing
