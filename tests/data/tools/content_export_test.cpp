/*
 * Checks the export of a whole database to one JSON document, its reading back, and the listing of
 * definitions by kind. SampleExport loads the sample content and exports it once, then compares
 * that text with the database it came from, both as parsed JSON and as raw lines. The reader is
 * tested by a round trip and by documents it must refuse. Small databases built by hand cover
 * entries the export has to leave out.
 */
#include "data/tools/content_export.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "data/content_loader.h"
#include "data/game_database.h"

namespace qelvar::data {
namespace {

using Json = nlohmann::json;

// Cuts the text at each newline and drops one trailing comma, so a list entry compares equal
// whether or not another follows it. Text after the last newline is not returned: "a,\nb\n" gives
// "a" and "b", but "a,\nb" gives only "a".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == ',') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class SampleExport : public ::testing::Test {
 protected:
  // The order matters: the assertion leaves this function when the load failed, so ExportContent
  // never runs on a database that did not load properly.
  static void SetUpTestSuite() {
    loaded_ = new ContentLoadResult(LoadContent(QELVAR_CONTENT_DIR));
    ASSERT_TRUE(loaded_->ok());
    text_ = new std::string(ExportContent(*loaded_->database));
  }
  static void TearDownTestSuite() {
    delete text_;
    delete loaded_;
  }
  const GameDatabase& db() const { return *loaded_->database; }
  const std::string& text() const { return *text_; }

  // The text must stand on a line of its own, exactly as written.
  void ExpectLine(const std::string& expected) const {
    // The whole line has to match. A definition that is split over lines, indented or followed by
    // other text is not found.
    const auto lines = SplitLines(text());
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }

  static ContentLoadResult* loaded_;
  static std::string* text_;
};
ContentLoadResult* SampleExport::loaded_ = nullptr;
std::string* SampleExport::text_ = nullptr;

TEST_F(SampleExport, ParsesWithTheDocumentedMembersInOrder) {
  const Json doc = Json::parse(text());
  ASSERT_TRUE(doc.is_object());
  const std::vector<std::string> keys = {"format",      "version",      "database",    "softCurrency",
                                         "hardCurrency", "stageStamina", "stageFormations", "items",
                                         "stages",      "lootBoxes",    "iapPackages", "startItems",
                                         "startCharacters", "unlockStages", "fakePlayers"};
  // Json keeps object members sorted by key, so the parsed document can only show which members
  // exist. Their order is checked in the raw text below.
  std::set<std::string> actual;
  for (const auto& [key, value] : doc.items()) actual.insert(key);
  EXPECT_EQ(actual, std::set<std::string>(keys.begin(), keys.end()));
  for (size_t i = 1; i < keys.size(); ++i) {
    // Members begin their lines; the same keys inside definition texts do not.
    EXPECT_LT(text().find("\n\"" + keys[i - 1] + "\":"), text().find("\n\"" + keys[i] + "\":")) << keys[i];
  }
  EXPECT_EQ(doc["format"], "qelvar-export");
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["database"]["playerMaxLevel"], db().playerMaxLevel);
  // Both sides are parsed, so this compares values; the exact wording of definition texts is left
  // to the next test.
  EXPECT_EQ(doc["database"]["playerExpTable"], Json::parse(db().playerExpTable.ToJson()));
  EXPECT_EQ(doc["database"]["revivePrice"], db().revivePrice);
  // The flag is exported as the number 0 or 1, not as true or false.
  EXPECT_EQ(doc["database"]["resetItemLevelAfterEvolve"], db().resetItemLevelAfterEvolve ? 1 : 0);
}

TEST_F(SampleExport, EveryDefinitionTextStandsExactlyAsItsClassWritesIt) {
  // Single definitions share their line with the member key, while list entries stand alone.
  ExpectLine("\"softCurrency\":" + db().softCurrency.ToJson());
  ExpectLine("\"hardCurrency\":" + db().hardCurrency.ToJson());
  ExpectLine("\"stageStamina\":" + db().stageStamina.ToJson());
  for (const Formation& f : db().stageFormations) ExpectLine(f.ToJson());
  // Walks the Items table and not the items list, because the table also holds items that come
  // only from the start lists.
  for (const auto& [id, item] : db().Items) ExpectLine(item->ToJson());
  for (const BaseStage* stage : db().stages) ExpectLine(stage->ToJson());
  for (const LootBox* box : db().lootBoxes) ExpectLine(box->ToJson());
  for (const IapPackage* package : db().iapPackages) ExpectLine(package->ToJson());
  for (const ItemAmount& start : db().startItems) ExpectLine(start.ToJson());
}

TEST_F(SampleExport, CarriesEveryDefinitionTheServiceRulesLookUp) {
  const Json doc = Json::parse(text());
  // Collects the ids of an array in order. A null key means that the elements are plain strings
  // and not objects with an id member.
  auto ids = [](const Json& array, const char* key) {
    std::vector<std::string> out;
    for (const Json& e : array) out.push_back(key ? e[key].get<std::string>() : e.get<std::string>());
    return out;
  };
  std::vector<std::string> items;
  for (const auto& [id, item] : db().Items) items.push_back(id);
  // Comparing vectors also checks the order: the items must be exported in the order in which the
  // table is walked.
  EXPECT_EQ(ids(doc["items"], "id"), items);
  std::vector<std::string> stages;
  for (const auto& [id, stage] : db().Stages) stages.push_back(id);
  EXPECT_EQ(ids(doc["stages"], "id"), stages);
  // The tables hold valid entries only once each, so equal sizes show that nothing was repeated or
  // lost.
  EXPECT_EQ(doc["lootBoxes"].size(), db().LootBoxes.size());
  EXPECT_EQ(doc["iapPackages"].size(), db().IapPackages.size());
  EXPECT_EQ(doc["stageFormations"].size(), db().Formations.size());
  EXPECT_EQ(doc["startItems"].size(), db().startItems.size());
  EXPECT_EQ(ids(doc["startCharacters"], nullptr), (std::vector<std::string>{"KNIGHT", "ARCHER", "ACOLYTE"}));
  EXPECT_EQ(ids(doc["unlockStages"], nullptr), (std::vector<std::string>{"STAGE_1_1"}));

  // Every id the texts name is itself in the document.
  const std::set<std::string> itemSet(items.begin(), items.end());
  for (const Json& item : doc["items"]) {
    const std::string evolve = item["evolveInfo"]["evolveItem"];
    // An empty evolveItem means that the item does not evolve, so there is no id to look up.
    if (!evolve.empty()) {
      EXPECT_TRUE(itemSet.count(evolve)) << evolve;
    }
    for (const Json& m : item["evolveInfo"]["requiredMaterials"]) EXPECT_TRUE(itemSet.count(m["id"])) << m;
  }
  for (const Json& stage : doc["stages"]) {
    for (const Json& drop : stage["rewardItems"]) EXPECT_TRUE(itemSet.count(drop["id"])) << drop;
  }
  for (const Json& box : doc["lootBoxes"]) {
    for (const Json& reward : box["lootboxRewards"]) EXPECT_TRUE(itemSet.count(reward["id"])) << reward;
  }

  ASSERT_EQ(doc["fakePlayers"].size(), db().fakePlayers.size());
  for (size_t i = 0; i < db().fakePlayers.size(); ++i) {
    const FakePlayer& p = db().fakePlayers[i];
    const Json& e = doc["fakePlayers"][i];
    EXPECT_EQ(e["profileName"], p.profileName);
    // The document carries the experience total worked out from the helper's level, so it must
    // equal what GetExp() gives for this database.
    EXPECT_EQ(e["exp"], p.GetExp(db()));
    EXPECT_EQ(e["mainCharacter"], p.mainCharacter->Id());
    EXPECT_EQ(e["mainCharacterExp"], p.GetMainCharacterExp());
    EXPECT_TRUE(itemSet.count(e["mainCharacter"])) << "the helper's character and its tier are exported";
  }
}

TEST_F(SampleExport, ReadsBackIntoADatabaseThatExportsTheSameDocument) {
  std::string error;
  const auto read = ReadContentExport(text(), &error);
  ASSERT_NE(read, nullptr) << error;
  // Exporting again and comparing the text covers each value the export writes, without a list of
  // fields to keep up to date here.
  EXPECT_EQ(ExportContent(*read), text());
  // The rules find what they need through the tables.
  const BaseItem* knight = read->Items.Find("KNIGHT");
  ASSERT_NE(knight, nullptr);
  EXPECT_EQ(knight->itemTier->maxLevel, db().Items.Find("KNIGHT")->itemTier->maxLevel);
  const auto* evolve = knight->AsCharacter()->evolveInfo.evolveItem;
  ASSERT_NE(evolve, nullptr);
  // This compares addresses, not ids: the evolve target must be the very object in the read table,
  // not a second copy of it.
  EXPECT_EQ(evolve, read->Items.Find(evolve->Id())) << "references point into the read database";
  EXPECT_EQ(read->Stages.size(), db().Stages.size());
  EXPECT_EQ(read->unlockStages.at(0), read->Stages.Find("STAGE_1_1"));
  // The document gives the helper's experience as a total, so the helper read back must arrive at
  // the same total again.
  EXPECT_EQ(read->fakePlayers.at(0).GetExp(*read), db().fakePlayers.at(0).GetExp(db()));
  EXPECT_EQ(read->fakePlayers.at(0).GetMainCharacterExp(), db().fakePlayers.at(0).GetMainCharacterExp());
}

TEST(ContentExportReader, RefusesWhatIsNotAReadableExport) {
  // Each document gets one step further than the one before: it parses, then has the right format,
  // then the right version, then a database member, which finally holds a string where a number
  // belongs.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"{", "malformed export"},
      {R"({"format":"other","version":1})", "not a qelvar-export document"},
      {R"({"format":"qelvar-export","version":2})", "export version 2 is not 1"},
      {R"({"format":"qelvar-export","version":1})", "document: missing \"database\""},
      {R"({"format":"qelvar-export","version":1,"database":{"playerMaxLevel":"9"}})",
       "database.playerMaxLevel: expected a 32-bit integer"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(ReadContentExport(c.text, &error), nullptr) << c.text;
    // Only part of the message is compared, so it may say more than the expected words.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }

  // A reference to an item the document does not hold.
  GameDatabase db;
  auto& tier = db.Make<ItemTier>();
  tier.id = "T";
  // One item and no other definitions keep the document small, and make HERO the only item with an
  // evolveItem to alter.
  auto& hero = db.Make<CharacterItem>();
  hero.id = "HERO";
  hero.itemTier = &tier;
  db.items = {&hero};
  db.Setup();
  std::string text = ExportContent(db);
  const std::string from = R"("evolveItem":"")";
  // Swaps the empty reference for an id that no item has. If the expected text were not in the
  // export, find() would return npos and replace() would throw, so the test cannot pass on an
  // unaltered document.
  text.replace(text.find(from), from.size(), R"("evolveItem":"GHOST")");
  std::string error;
  EXPECT_EQ(ReadContentExport(text, &error), nullptr);
  // The full message is compared here: it must name the definition and field that hold the
  // reference as well as the id that was not found.
  EXPECT_EQ(error, "items HERO.evolveInfo: no item 'GHOST'");
}

TEST(ContentExport, InvalidEntriesAreLeftOutAndStartItemsAreExportedOnce) {
  GameDatabase db;
  auto& tier = db.Make<ItemTier>();
  tier.id = "T";
  auto& hero = db.Make<CharacterItem>();
  hero.id = "HERO";
  hero.itemTier = &tier;
  auto& orphan = db.Make<CharacterItem>();  // no tier: no text
  orphan.id = "ORPHAN";
  auto& gem = db.Make<EquipmentItem>();  // only a start item
  gem.id = "GEM_STONE";
  gem.itemTier = &tier;
  db.items = {&hero, nullptr, &orphan};
  // Only the first entry is valid: the second has amount 0 and the third has no item. HERO is
  // still exported once as an item, although it is in three lists.
  db.startItems = {{&gem, 1}, {&hero, 0}, {nullptr, 3}};
  db.startCharacters = {&hero};
  // A new database already holds formations, so the list has to be emptied for the empty-array
  // check at the end.
  db.stageFormations.clear();
  db.Setup();

  const std::string text = ExportContent(db);
  const Json doc = Json::parse(text);
  // HERO comes from the item list and GEM_STONE from the start items, which follow it. ORPHAN
  // writes no text and so leaves no entry.
  ASSERT_EQ(doc["items"].size(), 2u) << text;
  EXPECT_EQ(doc["items"][0]["id"], "HERO");
  EXPECT_EQ(doc["items"][1]["id"], "GEM_STONE");
  EXPECT_EQ(doc["startItems"], Json::parse(R"([{"id":"GEM_STONE","amount":1}])"));
  EXPECT_EQ(doc["stageFormations"], Json::array());
  // The parsed check above cannot see layout; this one requires the empty list to stay on its
  // member's line.
  EXPECT_NE(text.find("\"stageFormations\":[],\n"), std::string::npos) << "an empty list is []";
}

TEST(ContentListing, IdsAndTitlesInContentOrder) {
  const auto r = LoadContent(QELVAR_CONTENT_DIR);
  ASSERT_TRUE(r.ok());
  const auto stages = ListDefinitions(*r.database, "stages");
  ASSERT_TRUE(stages.has_value());
  ASSERT_FALSE(stages->empty());
  // Each entry pairs the id with the title, and the first stage in the content must come first in
  // the list.
  EXPECT_EQ(stages->front(), (std::pair<std::string, std::string>{"STAGE_1_1", "Forest Edge"}));
  const auto characters = ListDefinitions(*r.database, "characters");
  const auto equipment = ListDefinitions(*r.database, "equipment");
  const auto items = ListDefinitions(*r.database, "items");
  // Characters and equipment must add up to the full item list, so no item is missing from both or
  // counted in both.
  EXPECT_EQ(characters->size() + equipment->size(), items->size());
  // Each kind that DefinitionKinds() offers must be accepted. An unknown kind gives no value at
  // all, which a caller can tell from a known kind with an empty list.
  for (const std::string& kind : DefinitionKinds()) EXPECT_TRUE(ListDefinitions(*r.database, kind)) << kind;
  EXPECT_FALSE(ListDefinitions(*r.database, "potions").has_value());
}

}  // namespace
}  // namespace qelvar::data
