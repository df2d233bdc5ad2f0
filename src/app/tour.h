#pragma once
// A walk through every screen of the game by simulated input, on a fresh save, with one
// picture per screen: the login scene and its dialogs, naming the player, the manage scene
// and each of its screens, the dialogs of the shell.

#include <filesystem>
#include <ostream>

namespace qelvar::app {

struct TourOptions {
  std::filesystem::path contentDir;
  std::filesystem::path outDir;   // the pictures, NN-name.png
  std::filesystem::path dataDir;  // the fresh save of the walk (a temporary folder when empty)
  int width = 1280;
  int height = 720;
};

// 0 when every screen was reached and saved; 1 on a fault (printed to err).
int RunTour(const TourOptions& options, std::ostream& out, std::ostream& err);

}  // namespace qelvar::app
