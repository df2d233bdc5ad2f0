#pragma once
// A scripted playthrough on the real screens, by simulated input only: sign in as a guest,
// then, stage after stage, upgrade the team on the manage screens (level each member up with
// spare characters, equip free pieces on empty slots) and fight the next open stage with a
// helper and auto-play. Prints each battle and what it took.

#include <filesystem>
#include <ostream>

namespace qelvar::app {

struct AutoplayUiOptions {
  std::filesystem::path contentDir;
  std::filesystem::path dataDir;  // the save (a fresh temporary folder when empty)
  int stages = 4;                 // stages to win
  int maxBattles = 40;            // gives up after this many battles
};

// 0 when the stages were won; 1 when the run stopped short (printed to err).
int RunAutoplayUi(const AutoplayUiOptions& options, std::ostream& out, std::ostream& err);

}  // namespace qelvar::app
