#pragma once

#include <string>
#include <string_view>

namespace qelvar::platform::docdb {

// The form text equality compares: compatibility decomposition, marks stripped,
// case folded, Unicode white space trimmed at both ends. "  Éric " and "eric" give
// the same form; an empty result means "absent". Bytes that are not valid UTF-8 are
// kept as they are, with ASCII letters lowered and ASCII white space trimmed.
std::string NormalizeText(std::string_view text);

// NormalizeText(text) == normalized and NormalizeText(text).empty(), without
// making the form when the text is ASCII.
bool NormalizedEquals(std::string_view text, std::string_view normalized);
bool NormalizesToEmpty(std::string_view text);

}  // namespace qelvar::platform::docdb
