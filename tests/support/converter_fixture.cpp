/*
 * Places input files in a pair of temporary directories, runs one converter on them and reads the
 * results back. Both channel calls look up their catalog row by name, wrap the converter in a
 * lambda and hand it to the general run, which alone builds the ConverterCall. Inputs have to be
 * put in place before a run.
 */
#include "support/converter_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "csv/sampled_converter.h"

namespace tabulon::testing {

const SampledChannel& sampled(std::string_view input_name) {
    const SampledChannel* channel = sampled_channel_named(input_name);
    if (channel == nullptr) throw std::invalid_argument("no sampled channel " + std::string(input_name));
    return *channel;
}

const EventChannel& event(std::string_view base_name) {
    // Iterating by reference matters: the address returned is the catalog's own row, not a loop
    // copy that dies on return.
    for (const EventChannel& channel : event_channels) {
        if (channel.base_name == base_name) return channel;
    }
    throw std::invalid_argument("no event channel " + std::string(base_name));
}

void ConverterDirs::put(std::string_view name, std::string_view bytes) const {
    write_file(source.path() / name, bytes);
}
void ConverterDirs::put_output(std::string_view name, std::string_view bytes) const {
    write_file(output.path() / name, bytes);
}
void ConverterDirs::raw(std::string_view input_name, const std::vector<std::int32_t>& samples) const {
    put(std::string(input_name) + ".wav", wav_bytes(samples));
}
std::string ConverterDirs::source_file(std::string_view name) const { return read_file(source.path() / name); }
std::string ConverterDirs::output_file(std::string_view name) const { return read_file(output.path() / name); }
bool ConverterDirs::source_has(std::string_view name) const { return std::filesystem::exists(source.path() / name); }

ConverterResult ConverterDirs::run(const Converter& convert, const RunOptions& flags, double time_offset,
                                   bool to_output) const {
    // ConverterCall keeps only string views, so these strings need names that outlive the call;
    // views of temporaries would dangle.
    const std::string source_slash = source.slash();
    const std::string output_slash = output.slash();
    // Without to_output the optional stays empty, and table_directory() falls back to the source
    // directory, since in_place_tables is left unset here.
    const ConverterCall call{source_slash, to_output ? std::optional<std::string_view>(output_slash) : std::nullopt,
                             flags, time_offset};
    return convert(call);
}

ConverterResult ConverterDirs::convert(std::string_view input_name, const RunOptions& flags, double time_offset,
                                       bool to_output) const {
    const SampledChannel& channel = sampled(input_name);
    // Capturing by reference is enough because run calls the lambda before it returns.
    return run([&](const ConverterCall& call) { return convert_sampled_channel(call, channel); }, flags, time_offset,
               to_output);
}

ConverterResult ConverterDirs::run(EventConverter converter, std::string_view base_name, const RunOptions& flags,
                                   double time_offset, bool to_output) const {
    const EventChannel& channel = event(base_name);
    return run([&](const ConverterCall& call) { return converter(call, channel); }, flags, time_offset, to_output);
}

}  // namespace tabulon::testing
