#include "dataset/directory_pass.h"

#include "csv/event_decoder.h"
#include "csv/event_retimer.h"
#include "csv/grouped_table.h"
#include "csv/sampled_converter.h"

namespace tabulon {

std::vector<PassStep> directory_pass_steps(int run_flags) {
    if ((run_flags & run_flag::group) != 0) return {{PassStepKind::grouped}};
    std::vector<PassStep> steps;
    for (const EventChannel& channel : event_channels) {
        steps.push_back({PassStepKind::event_table, &channel});
        steps.push_back({PassStepKind::event_stream, &channel});
    }
    for (const SampledChannel& channel : sampled_channels) steps.push_back({PassStepKind::sampled, nullptr, &channel});
    return steps;
}

PassResult run_directory_pass(std::string_view source_directory, std::optional<std::string_view> output_directory,
                              int run_flags, std::int64_t time_base, std::optional<std::string_view> in_place_tables,
                              RunTables* run_tables) {
    const ConverterCall call{source_directory, output_directory, run_flags, ticks_to_seconds(time_base),
                             in_place_tables,  run_tables};
    PassResult pass;
    for (const PassStep& step : directory_pass_steps(run_flags)) {
        switch (step.kind) {
            case PassStepKind::event_table:
                pass += retime_event_table(call, *step.event);
                break;
            case PassStepKind::event_stream:
                pass += decode_event_stream(call, *step.event);
                break;
            case PassStepKind::sampled:
                pass += convert_sampled_channel(call, *step.sampled);
                break;
            case PassStepKind::grouped:
                pass += build_grouped_table(call);
                break;
        }
    }
    return pass;
}

}  // namespace tabulon
