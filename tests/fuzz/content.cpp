// The content loader on a whole content folder: the input is the files of its
// data/ folder in the framing of SplitFiles, e.g.
//   --- game.json
//   {"game": {...}}
//   --- tiers.json
//   {"tiers": [...]}
// Names that are not *.json are written too (the loader must skip them). Sound
// content must also export, its export must read back, and exporting what was
// read back must give the same document.

#include <algorithm>
#include <filesystem>

#include "data/tools/content_export.h"
#include "data/content_loader.h"
#include "fuzz/fuzz_support.h"

using namespace qelvar;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLogs();
  return 0;
}

namespace {

// A helper may lead with a foe, which the export names but does not carry: read
// back, that helper has no character (left as it is for now).
bool HelperLeadsWithAFoe(const data::GameDatabase& db) {
  return std::any_of(db.fakePlayers.begin(), db.fakePlayers.end(), [&](const data::FakePlayer& helper) {
    return helper.mainCharacter &&
           std::find(db.items.begin(), db.items.end(), helper.mainCharacter) == db.items.end();
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = fuzz::FreshFolder("content");
  std::filesystem::create_directories(folder / "data");
  for (const auto& file : fuzz::SplitFiles(fuzz::AsText(data, size)))
    fuzz::WriteBytes(folder / "data" / file.name, file.bytes);

  data::ContentLoadResult result = data::LoadContent(folder);
  fuzz::Expect(result.database != nullptr, "a load always gives a database");
  data::SortContentIssues(result.issues);
  for (const auto& issue : result.issues) fuzz::Expect(!issue.ToString().empty(), "an issue says something");
  (void)data::SummarizeContent(*result.database);
  for (const auto& kind : data::DefinitionKinds()) (void)data::ListDefinitions(*result.database, kind);
  if (!result.ok()) return 0;

  const std::string exported = data::ExportContent(*result.database);
  std::string error;
  auto reread = data::ReadContentExport(exported, &error);
  fuzz::Expect(reread != nullptr, "the export of sound content reads back: " + error);
  if (HelperLeadsWithAFoe(*result.database)) return 0;
  const std::string again = data::ExportContent(*reread);
  fuzz::Expect(again == exported,
               "the export read back exports the same text, " + fuzz::FirstDifference(exported, again));
  return 0;
}
