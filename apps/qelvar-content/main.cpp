// qelvar-content: the content tool. Validates a content folder, lists its
// definitions, exports what the service rules need, prints the JSON Schema of the
// content files and shows how level curves grow.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "data/content_export.h"
#include "data/content_loader.h"
#include "data/content_schema.h"
#include "data/curve_table.h"
#include "i18n/language_file.h"
#include "icons_command.h"
#include "platform/core/files.h"
#include "platform/core/printable_text.h"

namespace {

namespace data = qelvar::data;

// The sample game next to the working folder, else the one this program was built from.
std::filesystem::path ContentDir(const std::filesystem::path& chosen) {
  // A chosen folder is returned as it is. The options that feed it have already checked that it
  // exists.
  if (!chosen.empty()) return chosen;
  if (std::filesystem::is_directory("content/data")) return "content";
  return QELVAR_CONTENT_DIR;
}

// Only exactly 1 takes the singular: "0 errors", "1 error", "2 errors".
std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Goes to stderr, warnings included, so that a listing or export on stdout stays free of them.
void PrintIssues(const std::vector<data::ContentIssue>& issues) {
  for (const auto& issue : issues) {
    std::cerr << (issue.IsError() ? "error: " : "warning: ") << issue.ToString() << "\n";
  }
}

// The language files <dir>/languages/*.json as the game reads them: a file it would
// refuse is an error, keys it would ignore and patterns that lose or invent a
// placeholder are warnings.
void CheckLanguages(const std::filesystem::path& dir, std::vector<data::ContentIssue>& issues) {
  namespace fs = std::filesystem;
  const fs::path folder = dir / "languages";
  std::error_code ec;
  // A content folder without languages/ has nothing to check and is no fault. With ec an
  // unreadable path gives false here instead of an exception.
  if (!fs::is_directory(folder, ec)) return;
  std::vector<fs::path> files;
  // increment(ec) is used because ++ would throw on a read error; here the error ends the loop and
  // the files found so far are checked.
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
  // A directory is listed in no fixed order; sorting makes the files be checked in the same order
  // on each machine.
  std::sort(files.begin(), files.end());
  using Severity = data::ContentIssue::Severity;
  for (const fs::path& path : files) {
    const std::string name = path.generic_string();
    const std::string code = path.stem().string();
    // Only a warning, and the file's text is still checked below, so a misnamed file shows its
    // other problems in the same run.
    if (!qelvar::i18n::IsLanguageCode(code)) {
      issues.push_back(
          {Severity::Warning, name, "", 0, 0,
           "'" + qelvar::platform::core::PrintableText(code) +
               "' is not a language code (letters, digits, '-' and '_'); the game never loads it"});
    }
    std::string error;
    const auto text = qelvar::platform::core::ReadTextFile(path, &error);
    if (!text) {
      // Without text there is nothing more to check, so this file ends here and the next one is
      // still read.
      issues.push_back({Severity::Error, name, "", 0, 0, "cannot read: " + error});
      continue;
    }
    // The place inside the file is carried over, so that a language issue can be shown and sorted
    // like one from the content loader.
    for (const auto& issue : qelvar::i18n::CheckLanguageText(*text)) {
      issues.push_back({issue.fault ? Severity::Error : Severity::Warning, name, issue.pointer, issue.line,
                        issue.column, issue.message});
    }
  }
}

// Puts content and language issues into one sorted list before printing, so that the counts cover
// both. Warnings alone still exit with 0.
int Check(const std::filesystem::path& dir) {
  const data::ContentLoadResult result = data::LoadContent(dir);
  std::vector<data::ContentIssue> issues = result.issues;
  CheckLanguages(dir, issues);
  data::SortContentIssues(issues);
  PrintIssues(issues);
  const auto errors = static_cast<size_t>(
      std::count_if(issues.begin(), issues.end(), [](const data::ContentIssue& i) { return i.IsError(); }));
  // What is not an error counts as a warning: 5 issues with 2 errors leave 3 warnings.
  const size_t warnings = issues.size() - errors;
  if (errors > 0) {
    std::cerr << Count(errors, "error", "errors") << ", " << Count(warnings, "warning", "warnings") << "\n";
    return 1;
  }
  // The database is read only here, after the branch for errors has returned.
  std::cout << dir.generic_string() << ": " << data::SummarizeContent(*result.database);
  if (warnings > 0) std::cout << "; " << Count(warnings, "warning", "warnings");
  std::cout << "\n";
  return 0;
}

// The other commands work on valid content only; warnings are shown and pass.
std::optional<data::ContentLoadResult> LoadValid(const std::filesystem::path& dir) {
  data::ContentLoadResult result = data::LoadContent(dir);
  PrintIssues(result.issues);
  if (!result.ok()) {
    std::cerr << dir.generic_string() << ": " << Count(result.ErrorCount(), "error", "errors")
              << "; run qelvar-content check\n";
    // The issues are already printed, so callers need only return 1 when they get nothing back.
    return std::nullopt;
  }
  return result;
}

// To stdout, or atomically to a file so that a reader never sees half a document.
int Emit(const std::string& text, const std::string& outFile) {
  // An empty name stands for stdout. The result is an exit code, which most callers hand straight
  // on.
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
  // An unknown kind gives no entries at all, which is not the same as a known kind with an empty
  // list. It exits with 2, to tell a wrong argument from bad content, which exits with 1.
  auto entries = data::ListDefinitions(*loaded->database, kind);
  if (!entries) {
    std::cerr << "unknown kind '" << kind << "'; one of";
    for (const auto& k : data::DefinitionKinds()) std::cerr << " " << k;
    std::cerr << "\n";
    return 2;
  }
  // A definition without a title prints its id alone, with no tab after it.
  for (const auto& [id, title] : *entries) std::cout << id << (title.empty() ? "" : "\t" + title) << "\n";
  return 0;
}

int Export(const std::filesystem::path& dir, const std::string& outFile) {
  auto loaded = LoadValid(dir);
  if (!loaded) return 1;
  return Emit(data::ExportContent(*loaded->database), outFile);
}

// Filled straight from the command line of curves. --tier and --item exclude each other there, so
// at most one of the two flags is set.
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
  // Left unset when neither flag is given, so the lookup of the id is not narrowed to tiers or
  // items.
  std::optional<data::CurveTable::Subject> only;
  if (o.tierOnly) only = data::CurveTable::Subject::Tier;
  if (o.itemOnly) only = data::CurveTable::Subject::Item;
  std::string error;
  auto table = data::BuildCurveTable(*loaded->database, o.id, only, &error);
  if (!table) {
    std::cerr << error << "\n";
    return 1;
  }
  // The plot comes first, and a failure to write it ends the command before anything is printed.
  // With --svg and --json both are produced, with --svg alone stdout stays empty, and the text
  // table appears only when neither is given.
  if (!o.svgFile.empty() && Emit(data::CurveTableSvg(*table), o.svgFile) != 0) return 1;
  if (o.json) return Emit(data::CurveTableJson(*table), "");
  if (o.svgFile.empty()) return Emit(data::CurveTableText(*table), "");
  return 0;
}

}  // namespace

// The options write into local variables of main through references, so those must be declared
// here, where they live until the commands below have read them.
int main(int argc, char** argv) {
  CLI::App app{"Qelvar content tool: validates, lists and exports the authored game content."};
  // Must precede the options and subcommands, which take over these defaults when they are added.
  app.option_defaults()->always_capture_default();
  // Exactly one subcommand is wanted, so a call without any is refused by the parse.
  app.require_subcommand(1);
  std::filesystem::path contentDir;
  const char* sampleGame = "content/ of the working folder, else the sample game";
  // Before the command or after it: both name the same folder.
  auto addContentOption = [&](CLI::App& command) {
    command.add_option("--content", contentDir, "content folder (holding data/)")
        ->default_str(sampleGame)
        ->check(CLI::ExistingDirectory);
  };
  addContentOption(app);

  std::filesystem::path checkDir;
  auto* check = app.add_subcommand("check", "Validate a content folder; exit 1 listing every fault.");
  check->add_option("DIR", checkDir, "content folder (holding data/)")
      ->default_str(std::string("--content, else ") + sampleGame)
      ->check(CLI::ExistingDirectory);
  addContentOption(*check);

  std::string kind;
  auto* list = app.add_subcommand("list", "Print the id and title of every definition of one kind.");
  std::string kinds;
  // Built from the same list that the error for an unknown kind prints, so help and check cannot
  // drift apart. The test for empty keeps a comma from standing before the first kind.
  for (const auto& k : data::DefinitionKinds()) kinds += (kinds.empty() ? "" : ", ") + k;
  list->add_option("KIND", kind, "one of " + kinds)->required()->type_name("KIND");
  addContentOption(*list);

  // Shared by export and schema; as only one subcommand can run, they never both set it.
  std::string outFile;
  auto* exportCommand = app.add_subcommand(
      "export", "Print one JSON document with the export text of every definition the service rules need.");
  exportCommand->add_option("--out", outFile, "write the document to FILE")
      ->type_name("FILE")
      ->default_str("standard output");
  addContentOption(*exportCommand);

  auto* schema = app.add_subcommand("schema", "Print the JSON Schema of the content files, for editors.");
  schema->add_option("--out", outFile, "write the schema to FILE")
      ->type_name("FILE")
      ->default_str("standard output");

  CurveOptions curveOptions;
  auto* curves = app.add_subcommand(
      "curves",
      "Show a tier's exp, sell-price, level-up-price and reward-exp curves (and the exp total of each level), or "
      "an item's eight attribute curves, at every level from 1 to the highest.");
  curves->add_option("ID", curveOptions.id, "a tier id or an item id (foes included)")->required()->type_name("ID");
  curves->add_flag("--json", curveOptions.json, "print JSON: a \"level\" array and one array per curve");
  curves->add_option("--svg", curveOptions.svgFile, "write an SVG plot of the curves to FILE")
      ->type_name("FILE")
      ->default_str("no plot");
  auto* tierFlag = curves->add_flag("--tier", curveOptions.tierOnly, "ID is a tier");
  curves->add_flag("--item", curveOptions.itemOnly, "ID is an item")->excludes(tierFlag);
  addContentOption(*curves);

  // The constructor adds the subcommand to app, so this has to stand before the parse.
  qelvar::content::IconsCommand icons(app);

  CLI11_PARSE(app, argc, argv);

  // The DIR argument wins over --content, and only when both are empty does ContentDir look for a
  // folder itself.
  if (*check) return Check(ContentDir(checkDir.empty() ? contentDir : checkDir));
  if (*list) return List(ContentDir(contentDir), kind);
  if (*exportCommand) return Export(ContentDir(contentDir), outFile);
  // The schema is made without loading any content, so a broken content folder does not keep it
  // from being printed.
  if (*schema) return Emit(data::ContentSchema(), outFile);
  if (*curves) return Curves(ContentDir(contentDir), curveOptions);
  if (icons) return icons.Run();
  return 0;
}
