#include "dataset/directory_pass.h"

#include "channels/converter.h"
#include "channels/event_catalog.h"
#include "channels/event_decoder.h"
#include "channels/event_retimer.h"
#include "channels/grouped_table.h"
#include "channels/sampled_catalog.h"
#include "channels/sampled_converter.h"

namespace tabulon {

int run_directory_pass(std::string_view source_directory, std::optional<std::string_view> output_directory,
                       int run_flags, std::int64_t time_base, std::int32_t& converted_files) {
    const ConverterCall call{source_directory, output_directory, run_flags,
                             static_cast<double>(time_base) * 0.00390625, converted_files};
    int gave_up = 0;
    if (!call.has(run_flag::group)) {
        for (int row = 0; row < event_channel_count; ++row) {
            gave_up += retime_event_table(call, row);
            gave_up += decode_event_stream(call, row);
        }
        for (int row = 0; row < sampled_channel_count; ++row) gave_up += convert_sampled_channel(call, row);
    } else if (sampled_channels[11].sample_period == 1.0) {
        // Finding no grouped file is nothing to do; only a real failure counts.
        if (build_grouped_table(call) == GroupedResult::gave_up) ++gave_up;
    }
    return gave_up;
}

}  // namespace tabulon
