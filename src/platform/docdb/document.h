#pragma once

#include <nlohmann/json_fwd.hpp>

namespace qelvar::platform::docdb {

// A document is a JSON object keyed by its text field "Id". Callers that build or
// read documents include <nlohmann/json.hpp> in their own .cpp files.
using Document = nlohmann::json;

inline constexpr const char* kIdField = "Id";

}  // namespace qelvar::platform::docdb
