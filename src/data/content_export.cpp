#include "data/content_export.h"

#include <set>
#include <type_traits>
#include <vector>

#include "data/game_database.h"
#include "data/json_text.h"

namespace qelvar::data {
namespace {

// "[\n<e1>,\n<e2>\n]": the array rule of the export texts (empty elements left
// out), one element a line so that every text stands as written.
std::string Lines(const std::vector<std::string>& elements) {
  std::string out;
  for (const std::string& e : elements) {
    if (e.empty()) continue;
    out += out.empty() ? "\n" : ",\n";
    out += e;
  }
  return out.empty() ? "[]" : "[" + out + "\n]";
}

template <class Range, class ToText>
std::string LinesOf(const Range& range, ToText&& toText) {
  std::vector<std::string> texts;
  for (const auto& element : range) texts.push_back(toText(element));
  return Lines(texts);
}

// Every item the Items table holds, in its order: the owned items are found
// there, start items and start characters included.
std::vector<const BaseItem*> ExportedItems(const GameDatabase& db) {
  std::vector<const BaseItem*> items;
  std::set<std::string> seen;
  auto add = [&](const BaseItem* item) {
    if (item && !item->Id().empty() && seen.insert(item->Id()).second) items.push_back(item);
  };
  for (const BaseItem* item : db.items) add(item);
  for (const ItemAmount& start : db.startItems) add(start.item);
  for (const CharacterItem* character : db.startCharacters) add(character);
  return items;
}

std::string FakePlayerText(const GameDatabase& db, const FakePlayer& player) {
  return json_text::Object()
      .Add("profileName", json_text::String(player.profileName))
      .Add("level", json_text::Int(player.level))
      .Add("exp", json_text::Int(player.GetExp(db)))
      .Add("mainCharacter", json_text::String(player.mainCharacter ? player.mainCharacter->Id() : std::string()))
      .Add("mainCharacterLevel", json_text::Int(player.mainCharacterLevel))
      .Add("mainCharacterExp", json_text::Int(player.GetMainCharacterExp()))
      .Text();
}

std::string IdOf(const NamedDefinition* def) { return def ? json_text::String(def->Id()) : std::string(); }

}  // namespace

std::string ExportContent(const GameDatabase& db) {
  const std::string database = json_text::Object()
                                   .Add("playerMaxLevel", json_text::Int(db.playerMaxLevel))
                                   .Add("playerExpTable", db.playerExpTable.ToJson())
                                   .Add("revivePrice", json_text::Int(db.revivePrice))
                                   .Add("resetItemLevelAfterEvolve", json_text::Bool(db.resetItemLevelAfterEvolve))
                                   .Text();
  std::string out = "{\n";
  auto member = [&](const char* key, const std::string& value, bool last = false) {
    out += json_text::String(key) + ":" + value + (last ? "\n" : ",\n");
  };
  member("format", json_text::String(kContentExportFormat));
  member("version", json_text::Int(kContentExportVersion));
  member("database", database);
  member("softCurrency", db.softCurrency.ToJson());
  member("hardCurrency", db.hardCurrency.ToJson());
  member("stageStamina", db.stageStamina.ToJson());
  member("stageFormations", LinesOf(db.stageFormations, [](const Formation& f) { return f.ToJson(); }));
  member("items", LinesOf(ExportedItems(db), [](const BaseItem* item) { return item->ToJson(); }));
  member("stages", LinesOf(db.stages, [](const BaseStage* s) { return s ? s->ToJson() : std::string(); }));
  member("lootBoxes", LinesOf(db.lootBoxes, [](const LootBox* b) { return b ? b->ToJson() : std::string(); }));
  member("iapPackages", LinesOf(db.iapPackages, [](const IapPackage* p) { return p ? p->ToJson() : std::string(); }));
  member("startItems", LinesOf(db.startItems, [](const ItemAmount& a) { return a.ToJson(); }));
  member("startCharacters", json_text::ArrayOf(db.startCharacters, [](const CharacterItem* c) { return IdOf(c); }));
  member("unlockStages", json_text::ArrayOf(db.unlockStages, [](const BaseStage* s) { return IdOf(s); }));
  member("fakePlayers", LinesOf(db.fakePlayers, [&](const FakePlayer& p) { return FakePlayerText(db, p); }), true);
  out += "}\n";
  return out;
}

namespace {

using Listing = std::vector<std::pair<std::string, std::string>>;

template <class Range, class Title>
Listing ListOf(const Range& range, Title&& title) {
  Listing out;
  for (const auto& entry : range) {
    if constexpr (std::is_pointer_v<std::decay_t<decltype(entry)>>) {
      if (entry) out.emplace_back(entry->Id(), title(*entry));
    } else {
      out.emplace_back(entry.id, title(entry));
    }
  }
  return out;
}

const auto kTitle = [](const auto& def) { return def.title; };
const auto kNoTitle = [](const auto&) { return std::string(); };

Listing Items(const GameDatabase& db, bool characters, bool equipment) {
  Listing out;
  for (const BaseItem* item : db.items) {
    if (item && ((characters && item->IsCharacter()) || (equipment && item->IsEquipment()))) {
      out.emplace_back(item->Id(), item->title);
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> DefinitionKinds() {
  return {"items",  "characters", "equipment",   "foes",        "tiers",       "skills",     "animations",
          "environments", "stages", "lootBoxes", "iapPackages", "fakePlayers", "formations", "currencies"};
}

std::optional<Listing> ListDefinitions(const GameDatabase& db, std::string_view kind) {
  if (kind == "items") return Items(db, true, true);
  if (kind == "characters") return Items(db, true, false);
  if (kind == "equipment") return Items(db, false, true);
  if (kind == "foes") return ListOf(db.foes, kTitle);
  if (kind == "tiers") return ListOf(db.itemTiers, kTitle);
  if (kind == "skills") return ListOf(db.skills, kTitle);
  if (kind == "animations") return ListOf(db.animations, kNoTitle);
  if (kind == "environments") return ListOf(db.environments, kNoTitle);
  if (kind == "stages") return ListOf(db.stages, kTitle);
  if (kind == "lootBoxes") return ListOf(db.lootBoxes, kTitle);
  if (kind == "iapPackages") return ListOf(db.iapPackages, kTitle);
  if (kind == "formations") return ListOf(db.stageFormations, kTitle);
  if (kind == "currencies") {
    return Listing{{db.softCurrency.id, "soft currency"}, {db.hardCurrency.id, "hard currency"}};
  }
  if (kind == "fakePlayers") {
    Listing out;
    for (const FakePlayer& p : db.fakePlayers) {
      out.emplace_back(p.profileName, p.mainCharacter ? p.mainCharacter->Id() : std::string());
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace qelvar::data
