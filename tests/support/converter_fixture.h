// Directories for calling one converter directly, and the catalog rows by name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "csv/converter.h"
#include "support/converter_call.h"
#include "support/test_files.h"

namespace tabulon::testing {

inline constexpr ConverterOutcome done = ConverterOutcome::done;
inline constexpr ConverterOutcome nothing_to_do = ConverterOutcome::nothing_to_do;
inline constexpr ConverterOutcome gave_up = ConverterOutcome::gave_up;

// The catalog rows named so (a test fails at once on an unknown name).
const SampledChannel& sampled(std::string_view input_name);
const EventChannel& event(std::string_view base_name);

using Converter = std::function<ConverterResult(const ConverterCall&)>;
using EventConverter = ConverterResult (*)(const ConverterCall&, const EventChannel&);

// A source directory holding the raw files, and an output directory for the calls that write
// their tables elsewhere.
struct ConverterDirs {
    TempDir source;
    TempDir output;

    void put(std::string_view name, std::string_view bytes) const;
    void put_output(std::string_view name, std::string_view bytes) const;
    void raw(std::string_view input_name, const std::vector<std::int32_t>& samples) const;  // "<name>.wav"
    std::string source_file(std::string_view name) const;
    std::string output_file(std::string_view name) const;
    bool source_has(std::string_view name) const;

    ConverterResult run(const Converter& convert, const RunOptions& flags, double time_offset = 0,
                        bool to_output = false) const;
    // The sampled channel `input_name`.
    ConverterResult convert(std::string_view input_name, const RunOptions& flags, double time_offset = 0,
                            bool to_output = false) const;
    // `converter` on the event channel `base_name`.
    ConverterResult run(EventConverter converter, std::string_view base_name, const RunOptions& flags,
                        double time_offset = 0, bool to_output = false) const;
};

}  // namespace tabulon::testing
