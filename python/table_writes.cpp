#include "table_writes.h"

#include "csv/converter.h"
#include "csv/event_decoder.h"
#include "csv/event_retimer.h"
#include "csv/grouped_table.h"
#include "csv/sampled_converter.h"
#include "dataset/directory_pass.h"
#include "platform/file_system.h"

namespace tabulon::python {
namespace {

bool raw_file_present(std::string_view directory, std::string_view base_name, std::string_view extension) {
    std::string path(directory);
    path += base_name;
    path += extension;
    return file_system().kind(path) == PathKind::regular_file;
}

// The write of a planned table, named without ".csv".
TableWrite planned_write(const TablePlan& plan, WriteKind kind, const ConverterCall& call) {
    TableWrite write{};
    write.table = plan.file_name.substr(0, plan.file_name.size() - table_extension.size());
    write.mode = plan.mode;
    write.kind = kind;
    write.header_row = call.has(run_flag::header);
    write.source_directory = std::string(call.source_directory);
    write.time_offset = call.time_offset;
    return write;
}

}  // namespace

void list_pass_writes(std::string_view source_directory, std::optional<std::string_view> output_directory,
                      int run_flags, std::int64_t time_base, std::vector<TableWrite>& writes) {
    const ConverterCall call{source_directory, output_directory, run_flags, ticks_to_seconds(time_base)};
    for (const PassStep& step : directory_pass_steps(run_flags)) {
        switch (step.kind) {
            case PassStepKind::event_table: {
                const auto plan = plan_retimed_table(call, *step.event);
                if (!plan || !raw_file_present(source_directory, step.event->base_name, table_extension)) break;
                writes.push_back(planned_write(*plan, WriteKind::event_table, call));
                writes.back().event = step.event;
                break;
            }
            case PassStepKind::event_stream:
                if (!raw_file_present(source_directory, step.event->base_name, event_stream_extension)) break;
                writes.push_back(
                    planned_write(plan_event_stream_table(call, *step.event), WriteKind::event_stream, call));
                writes.back().event = step.event;
                break;
            case PassStepKind::sampled: {
                const SampledChannel& channel = *step.sampled;
                const auto plan = plan_sampled_table(call, channel);
                if (!plan || !raw_file_present(source_directory, channel.input_name, sample_file_extension)) break;
                TableWrite write = planned_write(*plan, WriteKind::sampled, call);
                write.sampled = &channel;
                if (call.has(run_flag::add_quality) && !channel.quality_name.empty()) {
                    write.quality = sampled_channel_named(channel.quality_name);
                    if (!raw_file_present(source_directory, channel.quality_name, sample_file_extension)) {
                        write.kind = WriteKind::refused;
                        write.message = quality_file_missing;
                        write.message.pop_back();  // the line end
                    }
                }
                writes.push_back(std::move(write));
                break;
            }
            case PassStepKind::grouped: {
                const std::uint32_t present = grouped_channels_present(source_directory);
                if (present == 0) break;
                writes.push_back(planned_write(plan_grouped_table(call), WriteKind::grouped, call));
                writes.back().grouped_present = present;
                break;
            }
        }
    }
}

}  // namespace tabulon::python
