#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qelvar::platform::core {

// The whole file, or nullopt with a reason in *error.
std::optional<std::string> ReadTextFile(const std::filesystem::path& path,
                                        std::string* error = nullptr);

// Replaces the file so that a reader or a crash sees either the old contents or
// the new, never a mix: a temporary in the same folder is written, synced and
// renamed over the target, then the folder is synced. On failure the target is
// untouched, the temporary removed, and the reason is put in *error (except
// when only the final folder sync fails: the new contents are then in place but
// may not survive a power cut, and that is reported too). An existing target
// keeps its permissions; a new one gets `newFileMode` (less the umask).
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view contents,
                         std::string* error = nullptr, unsigned newFileMode = 0666);

}  // namespace qelvar::platform::core
