// Assembling the data records of one EDF+ file: each signal's stored samples (pads included)
// as digital codes, then the annotation signal, handed to the file's WriteBehind.
#pragma once

#include <cstdint>
#include <vector>

#include "edf/edf_annotations.h"
#include "edf/edf_file_plan.h"
#include "edf/edf_layout.h"
#include "platform/write_behind.h"

namespace tabulon::edf {

// Chooses the signals that the writer's thread reads: the assembling thread reads the rest and
// makes the annotations, and would otherwise have twice the writer's work. The largest signals
// go to the writer while they make up at most a third of the samples' bytes.
void share_reading(std::vector<SignalSource>& signals);

// Writes the data records of a file laid out as `layout` through `writer`; `shift`: ticks from
// the header's whole second to the file start.
void write_records(EdfFilePlan& plan, const EdfLayout& layout, std::int64_t shift, Annotations& annotations,
                   WriteBehind& writer);

}  // namespace tabulon::edf
