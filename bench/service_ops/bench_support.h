#pragma once
// Pieces both service benchmarks build their worlds and calls from; their game
// is the small game's benchmark form (support::MakeBenchGame).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/game_database.h"
#include "service/base_game_service.h"
#include "service/local/local_game_service.h"
#include "service/local/password_hash.h"
#include "support/small_game.h"
#include "support/temp_folder.h"

namespace qelvar::bench {

[[noreturn]] inline void Die(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// Where a benchmark makes its folder: QELVAR_BENCH_DIR to measure a chosen disk,
// else the temporary folder.
inline std::filesystem::path BenchFolderParent() {
  const char* dir = std::getenv("QELVAR_BENCH_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

// The cheap password hash: a benchmark of the rules, not of the hash.
inline service::local::LocalServiceSettings TestSpeed() {
  service::local::LocalServiceSettings settings;
  settings.passwordHash = service::local::PasswordHashSettings::TestSpeed();
  return settings;
}

inline service::ItemAmounts OneOfEach(const std::vector<std::string>& ids) {
  service::ItemAmounts amounts;
  for (const std::string& id : ids) amounts[id] = 1;
  return amounts;
}

}  // namespace qelvar::bench
