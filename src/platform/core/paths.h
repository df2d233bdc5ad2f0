#pragma once

#include <filesystem>
#include <optional>

namespace qelvar::platform::core {

// The folder for the player's saved data, created (with its parents) when
// missing: the override when given and not empty, else $XDG_DATA_HOME/qelvar
// when that is set and absolute, else $HOME/.local/share/qelvar.
std::filesystem::path UserDataDir(const std::optional<std::filesystem::path>& override = {});

// False on desktop systems.
bool IsMobilePlatform();

}  // namespace qelvar::platform::core
