#pragma once
// The back ends every rule case runs against. Each makes a fresh store in the
// folder it is given.

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "service/base_game_service.h"

namespace qelvar::data {
class GameDatabase;
}
namespace qelvar::platform::core {
class Clock;
class Preferences;
class RandomSource;
}  // namespace qelvar::platform::core
namespace qelvar::player {
class PlayerCaches;
}

namespace qelvar::rules_testing {

struct BackendEnv {
  std::filesystem::path folder;
  const data::GameDatabase& database;
  platform::core::Preferences& preferences;
  const platform::core::Clock& clock;
  platform::core::RandomSource& random;
  player::PlayerCaches& caches;
};

struct Backend {
  std::string name;
  // Usernames and profile names compare with case, accents and surrounding
  // spaces ignored.
  bool normalizedText = false;
  std::function<std::unique_ptr<service::BaseGameService>(const BackendEnv&)> make;
};

std::vector<Backend> AllBackends();

inline void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

}  // namespace qelvar::rules_testing
