// One converter call as the converter tests and benchmarks make it: a pass's directories, its
// options and time offset, its write planned and executed at once.
#pragma once

#include <optional>
#include <string_view>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "csv/grouped_table.h"
#include "csv/planned_write.h"

namespace tabulon {

struct ConverterCall {
    std::string_view source_directory;                 // ends with "/"
    std::optional<std::string_view> output_directory;  // the merged tables' directory; none: in place
    RunOptions options;
    double time_offset = 0;                                          // seconds added to every time written
    std::optional<std::string_view> in_place_tables = std::nullopt;  // where an in-place pass's tables go
    RunTables* run_tables = nullptr;
    EarlierTables* earlier_tables = nullptr;
    double window_shift = 0.0;

    std::string_view table_directory() const {
        return output_directory.value_or(in_place_tables.value_or(source_directory));
    }

    PassSetting setting() const {
        PassSetting setting;
        setting.source_directory = source_directory;
        setting.table_directory = table_directory();
        setting.gathered = output_directory.has_value();
        setting.options = options;
        setting.window_shift = window_shift;
        return setting;
    }

    ConverterResult execute(std::optional<PlannedWrite> write) const {
        if (!write) return ConverterResult::nothing_to_do();
        write->time_offset = time_offset;
        return execute_write(*write, WriteContext{run_tables, earlier_tables});
    }
};

inline ConverterResult convert_sampled_channel(const ConverterCall& call, const SampledChannel& channel) {
    return call.execute(plan_sampled_write(call.setting(), channel));
}
inline ConverterResult build_grouped_table(const ConverterCall& call) {
    return call.execute(plan_grouped_write(call.setting(), grouped_channels_present(call.source_directory)));
}
// The same, by a name of its own (for where a function is passed).
inline ConverterResult grouped_table_call(const ConverterCall& call) { return build_grouped_table(call); }
inline ConverterResult decode_event_stream(const ConverterCall& call, const EventChannel& channel) {
    return call.execute(plan_event_stream_write(call.setting(), channel));
}
inline ConverterResult retime_event_table(const ConverterCall& call, const EventChannel& channel) {
    return call.execute(plan_event_table_write(call.setting(), channel));
}

}  // namespace tabulon
