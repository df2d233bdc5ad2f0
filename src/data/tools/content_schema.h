#pragma once
// A JSON Schema (draft 2020-12) of the content files, so that an editor checks
// and completes them as they are typed. It mirrors what the content loader reads:
// the same sections, fields, enum names, required fields and ranges.

#include <string>

namespace qelvar::data {

// The schema document, indented for reading.
std::string ContentSchema();

}  // namespace qelvar::data
