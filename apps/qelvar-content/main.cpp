// qelvar-content: the content tool. `check` validates a content folder and names
// every fault by file and JSON pointer.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

#include "data/content_loader.h"

namespace {

// The sample game next to the working folder, else the one this program was built from.
std::filesystem::path DefaultContentDir() {
  if (std::filesystem::is_directory("content/data")) return "content";
  return QELVAR_CONTENT_DIR;
}

int Check(const std::filesystem::path& dir) {
  const qelvar::data::ContentLoadResult result = qelvar::data::LoadContent(dir);
  for (const auto& issue : result.issues) {
    std::cerr << (issue.IsError() ? "error: " : "warning: ") << issue.ToString() << "\n";
  }
  if (!result.ok()) {
    std::cerr << result.ErrorCount() << (result.ErrorCount() == 1 ? " error" : " errors") << ", "
              << result.WarningCount() << (result.WarningCount() == 1 ? " warning" : " warnings") << "\n";
    return 1;
  }
  std::cout << dir.generic_string() << ": " << qelvar::data::SummarizeContent(*result.database);
  if (result.WarningCount() > 0) {
    std::cout << "; " << result.WarningCount() << (result.WarningCount() == 1 ? " warning" : " warnings");
  }
  std::cout << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Qelvar content tool: validates and exports the authored game content."};
  app.require_subcommand(1);

  std::filesystem::path checkDir;
  auto* check = app.add_subcommand("check", "Validate a content folder; exit 1 listing every fault.");
  check->add_option("DIR", checkDir, "content folder (holding data/); default: the sample game")
      ->check(CLI::ExistingDirectory);

  CLI11_PARSE(app, argc, argv);

  if (*check) return Check(checkDir.empty() ? DefaultContentDir() : checkDir);
  return 0;
}
