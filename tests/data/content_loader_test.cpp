/*
 * Checks that content given as JSON texts or as a folder turns into a database, or else into
 * issues that say where each fault sits. Tests hand name and text pairs to LoadContentFiles, while
 * two go through LoadContent and the disk. A small settings text and a small definitions text form
 * the good base, and a test replaces one of them or adds files beside it. Results are judged by
 * searching the rendered issues, counting warnings and following pointers inside the database.
 * Errors make ok() false but warnings leave it true, which is how a test tells refused content
 * from content that is kept.
 */
#include "data/content_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

namespace qelvar::data {
namespace {

// A minimal valid content set; each test breaks one part of it.
const char* kGame = R"({"game": {
  "playerMaxLevel": 10,
  "playerExpTable": {"minValue": 10, "maxValue": 100},
  "startCharacters": ["HERO"],
  "unlockStages": ["S1"]
}})";

// The ids tie in with the settings text above: HERO is its start character and S1 its unlocked
// stage, so renaming either one here breaks a reference there. SLIME stands under foes and not
// under items, which lets one set exercise both kinds of lookup.
const char* kItems = R"({
  "tiers": [{"id": "T1", "maxLevel": 10, "expTable": {"minValue": 10, "maxValue": 100, "growth": 1}}],
  "items": [
    {"kind": "character", "id": "HERO", "itemTier": "T1"},
    {"kind": "equipment", "id": "SWORD", "itemTier": "T1", "equippablePositions": ["WEAPON"]}
  ],
  "foes": [{"id": "SLIME", "itemTier": "T1"}],
  "environments": [{"id": "E1", "environmentObjects": ["scenery/tree"]}],
  "stages": [{"id": "S1", "environment": "E1", "waves": [{"foes": [{"character": "SLIME", "level": 2}]}]}]
})";

std::vector<std::string> Messages(const ContentLoadResult& r) {
  std::vector<std::string> out;
  for (const auto& issue : r.issues) out.push_back(issue.ToString());
  return out;
}

// The text may sit anywhere inside a message, so a test can give just the stable part and leave
// out the parser's own wording. It has to fall within a single issue.
bool HasIssue(const ContentLoadResult& r, const std::string& text) {
  const auto messages = Messages(r);
  return std::any_of(messages.begin(), messages.end(),
                     [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

// Streamed into the assertions, so that a failed test shows which issues were really raised.
std::string Dump(const ContentLoadResult& r) {
  std::string all;
  for (const auto& m : Messages(r)) all += m + "\n";
  return all;
}

TEST(ContentLoader, ValidSetLoadsAndResolvesReferences) {
  const auto r = LoadContentFiles({{"game.json", kGame}, {"items.json", kItems}});
  // Has to be an ASSERT: it ends the test on failure, before the lines below dereference the
  // database.
  ASSERT_TRUE(r.ok()) << Dump(r);
  EXPECT_EQ(r.WarningCount(), 0u) << Dump(r);
  const GameDatabase& db = *r.database;
  const BaseItem* hero = db.Items.Find("HERO");
  ASSERT_NE(hero, nullptr);
  // Compares addresses: the hero must point at the very tier object the database lists, not at an
  // equal copy.
  EXPECT_EQ(hero->itemTier, db.itemTiers.at(0));
  EXPECT_EQ(db.Items.Find("SLIME"), nullptr) << "foes met only in waves are not ownable";
  // A dynamic_cast of null gives null, so the one check below covers both a missing stage and an
  // entry of another type.
  const auto* stage = dynamic_cast<const Stage*>(db.Stages.Find("S1"));
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->waves.at(0).foes.at(0).character->id, "SLIME");
  EXPECT_EQ(db.unlockStages.at(0), stage);
  EXPECT_EQ(db.softCurrency.id, "GOLD") << "unauthored fields keep their start values";
}

TEST(ContentLoader, EveryFaultOfOneRunIsNamedByFileAndPointer) {
  const char* broken = R"({
  "tiers": [{"id": "T1", "maxLevel": "ten", "expTable": {"minValue": 10, "maxValue": 100}}],
  "items": [
    {"kind": "character", "id": "HERO", "itemTier": "T9"},
    {"kind": "equipment", "id": "SW\"ORD", "itemTier": "T1"},
    {"kind": "character", "id": "MAGE", "itemTier": "T1", "maxStack": 0, "skills": ["FIREBALL"]},
    {"kind": "robot", "id": "R2"},
    {"kind": "character", "itemTier": "T1"}
  ],
  "stages": [{"id": "S1", "rewardItems": [{"item": "HERO", "randomRate": 1.5}]}]
})";
  // The cut text is 11 characters long, so the parser meets the end of input at column 12. The
  // faults in items.json must still be reported beside it: a syntax error in one file may not hide
  // what is wrong in another.
  const auto r = LoadContentFiles({{"game.json", kGame}, {"items.json", broken}, {"cut.json", R"({"items": [)"}});
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(HasIssue(r, "items.json /tiers/0/maxLevel: expected an integer, got a string")) << Dump(r);
  EXPECT_TRUE(HasIssue(r, "items.json /items/0/itemTier: no tier 'T9'")) << Dump(r);
  // Inside the raw string the backslash and quote form a JSON escape. The file is therefore well
  // formed, and the id reaches the check as SW"ORD.
  EXPECT_TRUE(HasIssue(r, "items.json /items/1/id: 'SW\"ORD' must not hold a double quote")) << Dump(r);
  EXPECT_TRUE(HasIssue(r, "items.json /items/2/maxStack: must be at least 1")) << Dump(r);
  EXPECT_TRUE(HasIssue(r, "items.json /items/2/skills/0: no skill 'FIREBALL'")) << Dump(r);
  EXPECT_TRUE(HasIssue(r, "items.json /items/3/kind: unknown value 'robot'")) << Dump(r);
  // An entry without an id can be named by its position only; /items/4 is the fifth one, counted
  // from zero.
  EXPECT_TRUE(HasIssue(r, "items.json /items/4: missing required field 'id'")) << Dump(r);
  EXPECT_TRUE(HasIssue(r, "items.json /stages/0/rewardItems/0/randomRate: must be at most 1")) << Dump(r);
  EXPECT_TRUE(HasIssue(r, "cut.json:1:12: malformed JSON")) << Dump(r);
  ASSERT_NE(r.database, nullptr);
}

TEST(ContentLoader, WrongShapesAreFaultsNotCrashes) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"([1, 2])", "x.json: expected an object at the top, got an array"},
      {R"({"items": {"id": "A"}})", "x.json /items: expected an array, got an object"},
      {R"({"items": [42]})", "x.json /items/0: expected an object, got an integer"},
      {R"({"potions": []})", "x.json /potions: unknown section 'potions'"},
      {R"({"tiers": [{"id": "T", "maxLevel": 5, "expTable": 100}]})",
       "x.json /tiers/0/expTable: expected an object, got an integer"},
      {R"({"tiers": [{"id": "T", "maxLevel": 99999999999, "expTable": {"minValue": 1, "maxValue": 2}}]})",
       "x.json /tiers/0/maxLevel: must be at most 100000"},
      {R"({"stages": [{"id": "S", "waves": [{"useRandomFoes": true}]}]})",
       "x.json /stages/0/randomFoes: a wave uses random foes but the stage has no foe sets"},
      {"{\"tiers\": [{\"id\": \"A\\u0001\"}]}",
       "must not hold a double quote, a backslash or a control character"},
      {"", "x.json:1:1: malformed JSON"},
      {"{\"tiers\": [\n  {\"maxLevel\": 1e309}]}",
       "x.json:2:20: malformed JSON: number overflow parsing '1e309'"},
      {R"({"tiers": [{"id": "T", "maxLevel": 1000000000000000000000000000000, "expTable": 1}]})",
       "x.json /tiers/0/maxLevel: out of range: must be at most 100000"},
      {R"({"tiers": [{"id": "T", "maxLevel": -1e30, "expTable": 1}]})",
       "x.json /tiers/0/maxLevel: out of range: must be at least 1"},
      {R"({"tiers": [{"id": "T", "maxLevel": 2.5, "expTable": 1}]})",
       "x.json /tiers/0/maxLevel: expected an integer, got a number"},
      {"{\"tiers\": [{\"id\": \"A\xFF\"}]}", "last read: '\"A\\xFF'"},
  };
  // EXPECT lets the remaining rows run after a failure, and the streamed text tells which row it
  // was.
  for (const auto& c : cases) {
    const auto r = LoadContentFiles({{"game.json", kGame}, {"x.json", c.text}});
    EXPECT_FALSE(r.ok()) << c.text;
    EXPECT_TRUE(HasIssue(r, c.expected)) << c.text << "\n" << Dump(r);
  }
}

TEST(ContentLoader, DuplicatesAndUnknownFieldsAreWarningsAndTheFirstWins) {
  const char* dupes = R"({
  "tiers": [
    {"id": "T1", "title": "First", "maxLevel": 10, "expTable": {"minValue": 1, "maxValue": 2}},
    {"id": "T1", "title": "Second", "maxLevel": 10, "expTable": {"minValue": 1, "maxValue": 2}}
  ],
  "items": [
    {"kind": "character", "id": "HERO", "title": "First", "itemTier": "T1"},
    {"kind": "character", "id": "HERO", "title": "Second", "itemTier": "T1", "colour": "red"}
  ],
  "stages": [{"id": "S1", "waves": [{"foes": [{"character": "HERO"}]}]}]
})";
  // S1 is there because the settings unlock it. Its wave names HERO, so a wave may use a character
  // from the items as well as one from the foes.
  const auto r = LoadContentFiles({{"game.json", kGame}, {"items.json", dupes}});
  ASSERT_TRUE(r.ok()) << Dump(r);
  EXPECT_TRUE(HasIssue(r, "items.json /tiers/1: duplicate tier id 'T1'")) << Dump(r);
  EXPECT_TRUE(HasIssue(r, "items.json /items/1: duplicate item id 'HERO'")) << Dump(r);
  // The unknown field is on the second HERO, the one that loses, so a dropped duplicate still has
  // its fields checked.
  EXPECT_TRUE(HasIssue(r, "items.json /items/1/colour: unknown field 'colour'")) << Dump(r);
  const BaseItem* hero = r.database->Items.Find("HERO");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->title, "First");
  // The second tier must be left out of the list altogether, not merely hidden behind the first.
  ASSERT_EQ(r.database->itemTiers.size(), 1u);
  EXPECT_EQ(r.database->itemTiers[0]->title, "First");
}

TEST(ContentLoader, AMalformedFileIsToldBeforeTheFaultsItLeavesInOthers) {
  // The tier and the foe were in the cut file: the stage's references fail too.
  const char* stages =
      R"({"stages": [{"id": "S1", "environment": "E1", "waves": [{"foes": [{"character": "SLIME"}]}]}],
    "environments": [{"id": "E1", "environmentObjects": ["scenery/tree"]}]})";
  const char* cut =
      R"({"tiers": [{"id": "T1", "maxLevel": 10, "expTable": {"minValue": 10, "maxValue": 100}}],
    "items": [{"kind": "character", "id": "HERO", "itemTier": "T1"}], "foes": [{"id": "SLIME", "itemT)";
  // The cut file is both passed last and last by name, yet its issue must come first. In plain
  // file order the reader would start with "no character 'SLIME'", which is a mere consequence of
  // the cut.
  const auto r = LoadContentFiles({{"a_stages.json", stages}, {"game.json", kGame}, {"z_items.json", cut}});
  ASSERT_GE(r.issues.size(), 2u) << Dump(r);
  // The text breaks off on its second line, hence the 2; the column is left open.
  EXPECT_NE(r.issues[0].ToString().find("z_items.json:2:"), std::string::npos) << Dump(r);
  EXPECT_NE(r.issues[0].message.find("malformed JSON"), std::string::npos) << Dump(r);
  EXPECT_TRUE(HasIssue(r, "a_stages.json /stages/0/waves/0/foes/0/character: no character 'SLIME'"))
      << Dump(r);
}

TEST(ContentLoader, MissingGameSettingsAreBlamedOnTheFileMeantToHoldThem) {
  // The empty settings file stands between two others, so a loader that blamed simply the first or
  // the last file would fail here.
  const auto empty = LoadContentFiles({{"data/animations.json", R"({"attackAnimations": []})"},
                                       {"data/game.json", ""},
                                       {"data/items.json", kItems}});
  EXPECT_TRUE(HasIssue(empty, "data/game.json: no \"game\" object")) << Dump(empty);
  EXPECT_FALSE(HasIssue(empty, "data/animations.json: no \"game\"")) << Dump(empty);
  // With no game.json among the files there is none to blame, and the issue is filed under
  // "content" instead.
  const auto none = LoadContentFiles({{"data/items.json", kItems}});
  EXPECT_TRUE(HasIssue(none, "content: no \"game\" object")) << Dump(none);
}

TEST(ContentLoader, AssetIdsThatCouldLeaveTheContentFolderAreWarnedAbout) {
  // Five ids break the path rule, each in its own way: leading ".." segments, an empty segment in
  // hits//slash, a leading slash, a "." segment, and ".." further along the path.
  const char* content = R"({
  "tiers": [{"id": "T1", "maxLevel": 10, "expTable": {"minValue": 10, "maxValue": 100}}],
  "items": [{"kind": "character", "id": "HERO", "itemTier": "T1", "model": "../../secret"}],
  "attackAnimations": [{"id": "HIT", "damage": "hits//slash", "animationClip": "/etc/passwd"}],
  "skillCastAnimations": [{"id": "CAST", "castEffects": {"bodyEffect": "effects/./glow", "floorEffect": "effects/ok"}}],
  "environments": [{"id": "E1", "environmentObjects": ["scenery/tree", "scenery/../../x"]}],
  "stages": [{"id": "S1", "environment": "E1", "waves": [{"foes": [{"character": "HERO"}]}]}]
})";
  const auto r = LoadContentFiles({{"game.json", kGame}, {"x.json", content}});
  ASSERT_TRUE(r.ok()) << Dump(r);
  for (const char* at :
       {"x.json /items/0/model: asset '../../secret'", "x.json /attackAnimations/0/damage: asset",
        "x.json /attackAnimations/0/animationClip: asset",
        "x.json /skillCastAnimations/0/castEffects/bodyEffect: asset",
        "x.json /environments/0/environmentObjects/1: asset 'scenery/../../x'"})
    EXPECT_TRUE(HasIssue(r, at)) << at << "\n" << Dump(r);
  // The exact count also shows that effects/ok and scenery/tree draw no warning.
  EXPECT_EQ(r.WarningCount(), 5u) << Dump(r);
}

TEST(ContentLoader, AStageWithoutEnvironmentIsWarnedAboutAndKept) {
  const char* plain = R"({"stages": [{"id": "S2", "waves": [{"foes": [{"character": "SLIME"}]}]}]})";
  // SLIME is defined in items.json and resolves across files, which leaves the missing environment
  // as the one thing to warn about.
  const auto r = LoadContentFiles({{"game.json", kGame}, {"items.json", kItems}, {"plain.json", plain}});
  ASSERT_TRUE(r.ok()) << Dump(r);
  EXPECT_EQ(r.WarningCount(), 1u) << Dump(r);
  EXPECT_TRUE(HasIssue(r, "plain.json /stages/0: stage has no environment")) << Dump(r);
  EXPECT_NE(r.database->Stages.Find("S2"), nullptr);
}

TEST(ContentLoader, FoesAreNotItemsAPlayerCanBeGiven) {
  const char* content = R"({
  "tiers": [{"id": "T1", "maxLevel": 10, "expTable": {"minValue": 1, "maxValue": 2}}],
  "items": [{"kind": "character", "id": "HERO", "itemTier": "T1"}],
  "foes": [{"id": "SLIME", "itemTier": "T1"}],
  "lootBoxes": [{"id": "BOX", "lootboxPacks": [{"price": 1}], "lootboxRewards": [{"item": "SLIME", "randomWeight": 1}]}],
  "stages": [{"id": "S1"}]
})";
  // SLIME is defined, but as a foe. Loot box rewards are looked up among the items alone, so the
  // id counts as unknown there.
  const auto r = LoadContentFiles({{"game.json", kGame}, {"items.json", content}});
  EXPECT_TRUE(HasIssue(r, "/lootBoxes/0/lootboxRewards/0/item: no item 'SLIME'")) << Dump(r);
}

TEST(ContentLoader, MissingGameSettingsAndMissingFolder) {
  const auto r = LoadContentFiles({{"items.json", kItems}});
  EXPECT_TRUE(HasIssue(r, "no \"game\" object in any content file")) << Dump(r);

  const support::TempFolder folder("no-content");
  // The child folder is never created. The load must answer with a failed result that still
  // carries a database, rather than throw.
  const auto none = LoadContent(folder / "no-such-content");
  EXPECT_FALSE(none.ok());
  EXPECT_NE(none.database, nullptr);
}

TEST(ContentLoader, SampleGameLoadsWithoutFaults) {
  const auto r = LoadContent(QELVAR_CONTENT_DIR);
  EXPECT_TRUE(r.ok()) << Dump(r);
  // Stricter than ok(): a new warning rule that the sample game breaks makes this test fail.
  EXPECT_EQ(r.WarningCount(), 0u) << Dump(r);
  EXPECT_FALSE(r.database->Items.empty());
  EXPECT_FALSE(r.database->Stages.empty());
}

}  // namespace
}  // namespace qelvar::data

namespace qelvar::data {
namespace {

TEST(ContentLoader, ManyHelperPlayersAcrossFilesAllResolve) {
  std::string helpers = R"({"fakePlayers": [)";
  for (int i = 0; i < 40; ++i) {
    helpers += std::string(i ? "," : "") + R"({"profileName": "H)" + std::to_string(i) +
               R"(", "level": 3, "mainCharacter": "HERO", "mainCharacterLevel": 2})";
  }
  helpers += "]}";
  // a.json comes before items.json and z.json after it, so HERO is referred to both before and
  // after the file that defines it.
  const auto r = LoadContentFiles({{"game.json", kGame}, {"a.json", helpers}, {"items.json", kItems}, {"z.json", helpers}});
  ASSERT_TRUE(r.ok()) << Dump(r);
  // Both files carry the same 40 names and 2 x 40 = 80 players are expected: equal names are not
  // dropped as duplicates, unlike equal item ids.
  ASSERT_EQ(r.database->fakePlayers.size(), 80u);
  // Looks at each of the 80, so a single reference lost while the list grows is noticed.
  for (const FakePlayer& p : r.database->fakePlayers) ASSERT_EQ(p.mainCharacter, r.database->Items.Find("HERO"));
}

}  // namespace
}  // namespace qelvar::data
