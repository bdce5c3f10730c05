// The top-level text and number fields of a dataset's info.json, for the report's header. The
// file is read as JSON as far as it is JSON: the fields before the first fault are kept.
#pragma once

#include <string_view>
#include <vector>

#include "report/report_data.h"

namespace tabulon::report {

// The fields of the top-level object of `text` whose values are strings or numbers, in the
// order given, each key once (the first); objects, arrays, booleans and null are passed over.
std::vector<InfoField> info_fields(std::string_view text);

}  // namespace tabulon::report
