// What a run was asked for, as the converters, the passes, discovery and the output tree see it.
// The command line's option table fills it; the Python module builds the same value.
#pragma once

#include "csv/selection.h"
#include "platform/compression.h"

namespace tabulon {

struct RunOptions {
    bool header = true;           // header rows (cleared by -noheader)
    bool epoch = false;           // times since 1970
    bool group = false;           // the grouped one-hertz table instead of the channels' own
    bool add_quality = false;     // quality columns beside their channels
    ChannelSelection channels{};  // -channels: the tables converted
    TimeWindow window{};          // -from, -to: the rows kept (resolved once the dataset start is known)
    Compression compression{};    // -compress: tables written as X.csv.gz or X.csv.zst
    bool merged_only = false;     // -merged: only the merged tables, not each recording's own

    bool operator==(const RunOptions&) const = default;
};

}  // namespace tabulon
