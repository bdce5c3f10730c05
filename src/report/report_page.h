// The report page: one self-contained HTML file (XHTML syntax, so that XML tools read it too)
// that a browser shows without a network and without scripts, with inline CSS and SVG, printable
// on A4 landscape pages; a small script, on which nothing depends, shows a minute's numbers
// under the pointer. Every number it shows is also in the JSON of
// <script type="application/json" id="tabulon-report">.
#pragma once

#include <string_view>

#include "platform/buffered_writer.h"
#include "report/report_data.h"

namespace tabulon::report {

inline constexpr std::string_view report_file_name = "report.html";

// Writes the page of `data` to `out`, a piece at a time.
void write_report_page(const ReportData& data, BufferedWriter& out);

}  // namespace tabulon::report
