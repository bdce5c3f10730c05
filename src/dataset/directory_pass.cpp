/*
 * Carries out one planned pass: the settings its writes share are gathered into a single
 * ConverterCall, each write's kind picks the converter, and the results are summed into one
 * PassResult.
 */
#include "dataset/directory_pass.h"

#include "csv/event_decoder.h"
#include "csv/event_retimer.h"
#include "csv/grouped_table.h"
#include "csv/sampled_converter.h"

namespace tabulon {

PassResult run_directory_pass(const PlannedPass& pass, std::optional<std::string_view> output_directory,
                              std::optional<std::string_view> in_place_tables, RunTables* run_tables,
                              EarlierTables* earlier_tables) {
    ConverterCall call{pass.source_directory, output_directory, pass.options,
                       pass.time_offset(),    in_place_tables,  run_tables};
    call.earlier_tables = earlier_tables;
    call.window_shift = pass.window_shift;
    PassResult result;
    // No result is looked at between writes, so one that reports a failure does not keep the later
    // ones from being made.
    for (const PlannedWrite& write : pass.writes) {
        switch (write.kind) {
            case WriteKind::event_table:
                // Event kinds dereference write.event and sampled ones write.sampled, so the plan
                // must have set the pointer that matches the kind.
                result += retime_event_table(call, *write.event);
                break;
            case WriteKind::event_stream:
                result += decode_event_stream(call, *write.event);
                break;
            case WriteKind::sampled:
                result += convert_sampled_channel(call, *write.sampled);
                break;
            case WriteKind::grouped:
                // Takes no channel from the write: the table is built from the call's directory
                // and options alone.
                result += build_grouped_table(call);
                break;
        }
    }
    return result;
}

}  // namespace tabulon
