// The event tables a run in place reads that an earlier run of this tool wrote: a first run
// writes the stream X.hxd of a recording as the table X.csv beside it, and a second run takes
// that table for an event table of the recording, re-timing its events into the merged table
// before the stream's own (README, "Known quirks"). The bytes stay as they always were, since
// scripts rely on them; the run says so once per table, on standard error.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "catalog/event_catalog.h"

namespace tabulon {

class EarlierTables {
public:
    // Called by the re-timer with the event table `path` of `channel` it is converting and the
    // first line it read of it (line end included, as read). When that line is the header row
    // this tool writes for the channel and the channel's event stream is beside the table (in
    // `source_directory`), prints once per path: "Tabulon: <path> was written by an earlier run;
    // its events are converted again (convert with -output DIR to avoid this)".
    void note_read(const std::string& path, std::string_view source_directory, const EventChannel& channel,
                   std::string_view first_line);

private:
    std::set<std::string, std::less<>> reported_;
};

// The warning for `path`, with its line end.
std::string earlier_table_warning(std::string_view path);

}  // namespace tabulon
