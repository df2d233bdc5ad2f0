#pragma once
// The game data a server serves: a content folder (checked like the game
// checks it) or an export document (qelvar-content export).

#include <filesystem>
#include <memory>
#include <string>

namespace qelvar::data {
class GameDatabase;
}

namespace qelvar::server {

// None, with every reason in `error`, when the content cannot be read or has errors.
std::unique_ptr<data::GameDatabase> LoadServerContent(const std::filesystem::path& path, std::string& error);

}  // namespace qelvar::server
