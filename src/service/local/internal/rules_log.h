#pragma once
// Log helpers of the local rules.

#include <string>

namespace qelvar::service::local {

// A content fault shows up on every call that meets it: each text is logged once
// per run.
void WarnOnce(const std::string& text);

}  // namespace qelvar::service::local
