// qelvar: the game. For now it loads the content and tells what the game holds.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

#include "data/content_loader.h"

namespace {

std::filesystem::path DefaultContentDir() {
  if (std::filesystem::is_directory("content/data")) return "content";
  return QELVAR_CONTENT_DIR;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Qelvar, a turn-based role-playing game."};
  std::filesystem::path contentDir;
  app.add_option("--content", contentDir, "content folder (holding data/); default: the sample game")
      ->check(CLI::ExistingDirectory);
  CLI11_PARSE(app, argc, argv);
  if (contentDir.empty()) contentDir = DefaultContentDir();

  const auto result = qelvar::data::LoadContent(contentDir);
  for (const auto& issue : result.issues) {
    if (issue.IsError()) std::cerr << "error: " << issue.ToString() << "\n";
  }
  if (!result.ok()) {
    std::cerr << "qelvar: the content in " << contentDir.generic_string()
              << " has faults; run qelvar-content check for details\n";
    return 1;
  }
  const auto& db = *result.database;
  std::cout << "Qelvar\n" << qelvar::data::SummarizeContent(db) << "\n\n";
  std::cout << "Stages:\n";
  for (const auto* stage : db.stages) {
    std::cout << "  " << stage->stageNumber << "  " << stage->title << " (" << stage->requireStamina
              << " stamina)\n";
  }
  std::cout << "Characters:\n";
  for (const auto* item : db.items) {
    if (item && item->IsCharacter()) {
      std::cout << "  " << item->title << " [" << (item->itemTier ? item->itemTier->title : "") << "]\n";
    }
  }
  return 0;
}
