// qelvar-content: the content tool. Validates a content folder, lists its
// definitions, exports what the service rules need, prints the JSON Schema of the
// content files and shows how level curves grow.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "data/content_loader.h"
#include "data/tools/content_export.h"
#include "data/tools/content_schema.h"
#include "data/tools/curve_table.h"
#include "platform/core/files.h"

namespace {

namespace data = qelvar::data;

// The sample game next to the working folder, else the one this program was built from.
std::filesystem::path ContentDir(const std::filesystem::path& chosen) {
  if (!chosen.empty()) return chosen;
  if (std::filesystem::is_directory("content/data")) return "content";
  return QELVAR_CONTENT_DIR;
}

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void PrintIssues(const data::ContentLoadResult& result) {
  for (const auto& issue : result.issues) {
    std::cerr << (issue.IsError() ? "error: " : "warning: ") << issue.ToString() << "\n";
  }
}

int Check(const std::filesystem::path& dir) {
  const data::ContentLoadResult result = data::LoadContent(dir);
  PrintIssues(result);
  if (!result.ok()) {
    std::cerr << Count(result.ErrorCount(), "error", "errors") << ", "
              << Count(result.WarningCount(), "warning", "warnings") << "\n";
    return 1;
  }
  std::cout << dir.generic_string() << ": " << data::SummarizeContent(*result.database);
  if (result.WarningCount() > 0) std::cout << "; " << Count(result.WarningCount(), "warning", "warnings");
  std::cout << "\n";
  return 0;
}

// The other commands work on valid content only; warnings are shown and pass.
std::optional<data::ContentLoadResult> LoadValid(const std::filesystem::path& dir) {
  data::ContentLoadResult result = data::LoadContent(dir);
  PrintIssues(result);
  if (!result.ok()) {
    std::cerr << dir.generic_string() << ": " << Count(result.ErrorCount(), "error", "errors")
              << "; run qelvar-content check\n";
    return std::nullopt;
  }
  return result;
}

// To stdout, or atomically to a file so that a reader never sees half a document.
int Emit(const std::string& text, const std::string& outFile) {
  if (outFile.empty()) {
    std::cout << text;
    return 0;
  }
  std::string error;
  if (!qelvar::platform::core::WriteFileAtomically(outFile, text, &error)) {
    std::cerr << outFile << ": " << error << "\n";
    return 1;
  }
  return 0;
}

int List(const std::filesystem::path& dir, const std::string& kind) {
  auto loaded = LoadValid(dir);
  if (!loaded) return 1;
  auto entries = data::ListDefinitions(*loaded->database, kind);
  if (!entries) {
    std::cerr << "unknown kind '" << kind << "'; one of";
    for (const auto& k : data::DefinitionKinds()) std::cerr << " " << k;
    std::cerr << "\n";
    return 2;
  }
  for (const auto& [id, title] : *entries) std::cout << id << (title.empty() ? "" : "\t" + title) << "\n";
  return 0;
}

int Export(const std::filesystem::path& dir, const std::string& outFile) {
  auto loaded = LoadValid(dir);
  if (!loaded) return 1;
  return Emit(data::ExportContent(*loaded->database), outFile);
}

struct CurveOptions {
  std::string id;
  bool json = false;
  std::string svgFile;
  bool tierOnly = false;
  bool itemOnly = false;
};

int Curves(const std::filesystem::path& dir, const CurveOptions& o) {
  auto loaded = LoadValid(dir);
  if (!loaded) return 1;
  std::optional<data::CurveTable::Subject> only;
  if (o.tierOnly) only = data::CurveTable::Subject::Tier;
  if (o.itemOnly) only = data::CurveTable::Subject::Item;
  std::string error;
  auto table = data::BuildCurveTable(*loaded->database, o.id, only, &error);
  if (!table) {
    std::cerr << error << "\n";
    return 1;
  }
  if (!o.svgFile.empty() && Emit(data::CurveTableSvg(*table), o.svgFile) != 0) return 1;
  if (o.json) return Emit(data::CurveTableJson(*table), "");
  if (o.svgFile.empty()) return Emit(data::CurveTableText(*table), "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Qelvar content tool: validates, lists and exports the authored game content."};
  app.require_subcommand(1);
  std::filesystem::path contentDir;
  const char* dirHelp = "content folder (holding data/); default: the sample game";

  std::filesystem::path checkDir;
  auto* check = app.add_subcommand("check", "Validate a content folder; exit 1 listing every fault.");
  check->add_option("DIR", checkDir, dirHelp)->check(CLI::ExistingDirectory);

  std::string kind;
  auto* list = app.add_subcommand("list", "Print the id and title of every definition of one kind.");
  std::string kinds;
  for (const auto& k : data::DefinitionKinds()) kinds += (kinds.empty() ? "" : ", ") + k;
  list->add_option("KIND", kind, "one of " + kinds)->required()->type_name("KIND");
  list->add_option("--content", contentDir, dirHelp)->check(CLI::ExistingDirectory);

  std::string outFile;
  auto* exportCommand = app.add_subcommand(
      "export", "Print one JSON document with the export text of every definition the service rules need.");
  exportCommand->add_option("--out", outFile, "write the document to FILE instead of standard output")
      ->type_name("FILE");
  exportCommand->add_option("--content", contentDir, dirHelp)->check(CLI::ExistingDirectory);

  auto* schema = app.add_subcommand("schema", "Print the JSON Schema of the content files, for editors.");
  schema->add_option("--out", outFile, "write the schema to FILE instead of standard output")->type_name("FILE");

  CurveOptions curveOptions;
  auto* curves = app.add_subcommand(
      "curves",
      "Show a tier's exp, sell-price, level-up-price and reward-exp curves (and the exp total of each level), or "
      "an item's eight attribute curves, at every level from 1 to the highest.");
  curves->add_option("ID", curveOptions.id, "a tier id or an item id (foes included)")->required()->type_name("ID");
  curves->add_flag("--json", curveOptions.json, "print JSON: a \"level\" array and one array per curve");
  curves->add_option("--svg", curveOptions.svgFile, "write an SVG plot of the curves to FILE")->type_name("FILE");
  auto* tierFlag = curves->add_flag("--tier", curveOptions.tierOnly, "ID is a tier");
  curves->add_flag("--item", curveOptions.itemOnly, "ID is an item")->excludes(tierFlag);
  curves->add_option("--content", contentDir, dirHelp)->check(CLI::ExistingDirectory);

  CLI11_PARSE(app, argc, argv);

  if (*check) return Check(ContentDir(checkDir));
  if (*list) return List(ContentDir(contentDir), kind);
  if (*exportCommand) return Export(ContentDir(contentDir), outFile);
  if (*schema) return Emit(data::ContentSchema(), outFile);
  if (*curves) return Curves(ContentDir(contentDir), curveOptions);
  return 0;
}
