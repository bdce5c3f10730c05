#include "dataset/directory_pass.h"

#include "channels/event_catalog.h"
#include "channels/event_decoder.h"
#include "channels/event_retimer.h"
#include "channels/grouped_table.h"
#include "channels/sampled_catalog.h"
#include "channels/sampled_converter.h"

namespace tabulon {

PassResult run_directory_pass(std::string_view source_directory, std::optional<std::string_view> output_directory,
                              int run_flags, std::int64_t time_base, std::optional<std::string_view> in_place_tables,
                              RunTables* run_tables) {
    const ConverterCall call{source_directory, output_directory,
                             run_flags,        static_cast<double>(time_base) * seconds_per_tick,
                             in_place_tables,  run_tables};
    PassResult pass;
    if (call.has(run_flag::group)) {
        pass += build_grouped_table(call);
        return pass;
    }
    for (const EventChannel& channel : event_channels) {
        pass += retime_event_table(call, channel);
        pass += decode_event_stream(call, channel);
    }
    for (const SampledChannel& channel : sampled_channels) pass += convert_sampled_channel(call, channel);
    return pass;
}

}  // namespace tabulon
