/*
 * Writes a game database as one JSON text, builds a new database from such a text, and lists the
 * ids and titles of a database's definitions by kind. Writing goes member by member through the
 * definitions' own ToJson, with null entries left out. Reading checks format and version, creates
 * the definitions in an order that lets most references be found at once, and queues the forward
 * ones until all items and stages exist. Faults found while reading are thrown as exceptions and
 * become an error text only at ReadContentExport. The listings work on the database directly and
 * share nothing with the export.
 */
#include "data/content_export.h"

#include <climits>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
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
    // out stays empty until the first kept element, so skipped elements leave no stray comma: "a",
    // "", "b" come out as a and b with one comma between them.
    out += out.empty() ? "\n" : ",\n";
    out += e;
  }
  return out.empty() ? "[]" : "[" + out + "\n]";
}

// toText may return an empty text to drop an element, which is how the callers below leave out
// null pointers.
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
    // The first item with an id wins. The set insert stands last in the condition, so a null item
    // or an empty id never enters the set. Ids must be unique here because the reader refuses a
    // second item with the same id.
    if (item && !item->Id().empty() && seen.insert(item->Id()).second) items.push_back(item);
  };
  // The table goes first to keep its order; start items and characters are appended only when the
  // table lacks them, so that their ids can be found on reading.
  for (const BaseItem* item : db.items) add(item);
  for (const ItemAmount& start : db.startItems) add(start.item);
  for (const CharacterItem* character : db.startCharacters) add(character);
  return items;
}

// Both exp values are computed from the player for whoever uses the text; the reader in this file
// takes the levels and skips them. A player without a main character gets an empty id.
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

// Gives no text at all, rather than a quoted empty string, when there is no definition, so the
// array rule can leave the entry out.
std::string IdOf(const NamedDefinition* def) { return def ? json_text::String(def->Id()) : std::string(); }

}  // namespace

// The reader looks members up by key, so their order in the text is free for it; the keys
// themselves must match those that ExportReader asks for.
std::string ExportContent(const GameDatabase& db) {
  const std::string database = json_text::Object()
                                   .Add("playerMaxLevel", json_text::Int(db.playerMaxLevel))
                                   .Add("playerExpTable", db.playerExpTable.ToJson())
                                   .Add("revivePrice", json_text::Int(db.revivePrice))
                                   .Add("resetItemLevelAfterEvolve", json_text::Bool(db.resetItemLevelAfterEvolve))
                                   .Text();
  std::string out = "{\n";
  // JSON allows no comma after the final member, so exactly one call, the final one, passes last =
  // true. A new member belongs before it.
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
  // Only ids are written here, as the full definitions already stand under items; the same goes
  // for the stages below.
  member("startCharacters", json_text::ArrayOf(db.startCharacters, [](const CharacterItem* c) { return IdOf(c); }));
  member("unlockStages", json_text::ArrayOf(db.unlockStages, [](const BaseStage* s) { return IdOf(s); }));
  member("fakePlayers", LinesOf(db.fakePlayers, [&](const FakePlayer& p) { return FakePlayerText(db, p); }), true);
  out += "}\n";
  return out;
}

namespace {

using Json = nlohmann::json;

// A fault of the document; caught at the edge and turned into the error text.
struct ExportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// where names the place in the error text, as in: items x: missing "category". A value that is not
// an object gets the same message as an absent key. The result refers into the document and copies
// nothing.
const Json& Member(const Json& object, const char* key, const std::string& where) {
  if (!object.is_object() || !object.contains(key)) throw ExportError(where + ": missing \"" + key + "\"");
  return object.at(key);
}

int32_t Int32(const Json& object, const char* key, const std::string& where) {
  const Json& v = Member(object, key, where);
  // The range is checked in 64 bits before narrowing, so 2147483648 is refused instead of
  // wrapping. A number written as 1.0 is refused too, since the parser holds it as floating point.
  if (!v.is_number_integer() || v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX) {
    throw ExportError(where + "." + key + ": expected a 32-bit integer");
  }
  return v.get<int32_t>();
}

// Whole numbers pass as well, so a growth written as 1 reads as 1.0.
float Float(const Json& object, const char* key, const std::string& where) {
  const Json& v = Member(object, key, where);
  if (!v.is_number()) throw ExportError(where + "." + key + ": expected a number");
  return v.get<float>();
}

// Flags are integers in the document: 0 is false and other values are true, while a JSON true or
// false is refused.
bool Flag(const Json& object, const char* key, const std::string& where) { return Int32(object, key, where) != 0; }

std::string Text(const Json& object, const char* key, const std::string& where) {
  const Json& v = Member(object, key, where);
  if (!v.is_string()) throw ExportError(where + "." + key + ": expected a string");
  return v.get<std::string>();
}

// An absent list is an error; an empty one is fine and leaves the target without entries.
const Json& List(const Json& object, const char* key, const std::string& where) {
  const Json& v = Member(object, key, where);
  if (!v.is_array()) throw ExportError(where + "." + key + ": expected an array");
  return v;
}

Int32Attribute Curve(const Json& object, const char* key, const std::string& where) {
  const Json& v = Member(object, key, where);
  // Extends the path so that a fault deep inside can be found, as in:
  // stageStamina.maxAmountTable.growth: expected a number.
  const std::string at = where + "." + key;
  Int32Attribute curve;
  curve.minValue = Int32(v, "minValue", at);
  curve.maxValue = Int32(v, "maxValue", at);
  curve.growth = Float(v, "growth", at);
  return curve;
}

// Holds the state of a single read: the database being filled, the lookup maps by id, and the
// queue of references to set at the end. Read hands the database away, so a reader serves for one
// call.
class ExportReader {
 public:
  explicit ExportReader(const Json& doc) : doc_(doc), db_(std::make_unique<GameDatabase>()) {}

  std::unique_ptr<GameDatabase> Read() {
    // The object test comes first because value() throws on anything else. A format that is not a
    // string also throws from the JSON library and is reported as malformed.
    if (!doc_.is_object() || doc_.value("format", "") != kContentExportFormat) {
      throw ExportError("not a qelvar-export document");
    }
    // An absent version counts as 0 and appears as 0 in the message.
    if (doc_.value("version", 0) != kContentExportVersion) {
      throw ExportError("export version " + doc_.value("version", Json(0)).dump() + " is not " +
                        std::to_string(kContentExportVersion));
    }
    GameDatabase& db = *db_;
    const Json& settings = Member(doc_, "database", "document");
    db.playerMaxLevel = Int32(settings, "playerMaxLevel", "database");
    db.playerExpTable = Curve(settings, "playerExpTable", "database");
    db.revivePrice = Int32(settings, "revivePrice", "database");
    db.resetItemLevelAfterEvolve = Flag(settings, "resetItemLevelAfterEvolve", "database");
    db.softCurrency = ReadCurrency(Member(doc_, "softCurrency", "document"), "softCurrency");
    db.hardCurrency = ReadCurrency(Member(doc_, "hardCurrency", "document"), "hardCurrency");
    ReadStamina(Member(doc_, "stageStamina", "document"));
    // Drops whatever a fresh database holds here, so that the document's formations are not added
    // to it.
    db.stageFormations.clear();
    for (const Json& f : List(doc_, "stageFormations", "document")) {
      // Only the id is taken from the document; the other two fields stay empty.
      db.stageFormations.push_back(Formation{Text(f, "id", "stageFormations"), "", ""});
    }
    // Items must come before everything that names them, because drops, rewards and start items
    // are looked up at once. Stages in turn must come before the database's unlockStages.
    for (const Json& item : List(doc_, "items", "document")) ReadItem(item);
    for (const Json& stage : List(doc_, "stages", "document")) ReadStage(stage);
    for (const Json& box : List(doc_, "lootBoxes", "document")) ReadLootBox(box);
    for (const Json& package : List(doc_, "iapPackages", "document")) ReadPackage(package);
    for (const Json& a : List(doc_, "startItems", "document")) db.startItems.push_back(Amount(a, "startItems"));
    for (const Json& id : List(doc_, "startCharacters", "document")) {
      db.startCharacters.push_back(ItemById(IdText(id, "startCharacters"), "startCharacters")->AsCharacter());
    }
    for (const Json& id : List(doc_, "unlockStages", "document")) {
      db.unlockStages.push_back(StageById(IdText(id, "unlockStages"), "unlockStages"));
    }
    for (const Json& p : List(doc_, "fakePlayers", "document")) ReadFakePlayer(p);
    // Runs once all items and stages are known and before Setup, which therefore sees the links
    // between definitions already set.
    ResolveLater();
    db.Setup();
    return std::move(db_);
  }

 private:
  // For elements of an array that are plain strings and so have no key to name in the message.
  static std::string IdText(const Json& v, const std::string& where) {
    if (!v.is_string()) throw ExportError(where + ": expected an id");
    return v.get<std::string>();
  }

  Currency ReadCurrency(const Json& v, const std::string& where) {
    Currency c;
    c.id = Text(v, "id", where);
    c.startAmount = Int32(v, "startAmount", where);
    return c;
  }

  // Fills the database's own stamina record in place, so fields not read here keep their values.
  void ReadStamina(const Json& v) {
    Stamina& s = db_->stageStamina;
    s.id = Text(v, "id", "stageStamina");
    s.maxAmountTable = Curve(v, "maxAmountTable", "stageStamina");
    s.recoverUnit = static_cast<StaminaUnit>(Int32(v, "recoverUnit", "stageStamina"));
    s.recoverDuration = Int32(v, "recoverDuration", "stageStamina");
  }

  const ItemTier* Tier(const Json& v, const std::string& where) {
    const std::string id = Text(v, "id", where);
    // Each item carries its whole tier in the text, but the items that name one tier must share
    // one object. The first occurrence creates it; for later ones only the id is read and the rest
    // of their tier is skipped.
    if (auto it = tiers_.find(id); it != tiers_.end()) return it->second;
    auto& tier = db_->Make<ItemTier>();
    tier.id = id;
    tier.maxLevel = Int32(v, "maxLevel", where);
    tier.expTable = Curve(v, "expTable", where);
    tier.sellPriceTable = Curve(v, "sellPriceTable", where);
    tier.levelUpPriceTable = Curve(v, "levelUpPriceTable", where);
    tier.rewardExpTable = Curve(v, "rewardExpTable", where);
    tier.evolvePrice = Int32(v, "evolvePrice", where);
    tier.sortWeight = static_cast<uint16_t>(Int32(v, "sortWeight", where));
    // The database's list, the map and the items all keep this address, so a definition from Make
    // must stay where it is while more are made.
    db_->itemTiers.push_back(&tier);
    tiers_.emplace(id, &tier);
    return &tier;
  }

  // Evolve items and unlocked stages may name definitions further down.
  template <class Evolve>
  void ReadEvolve(const Json& v, Evolve& evolve, const std::string& where) {
    const std::string at = where + ".evolveInfo";
    for (const Json& m : List(v, "requiredMaterials", at)) {
      const std::string id = Text(m, "id", at);
      const int32_t amount = Int32(m, "amount", at);
      // The queued step remembers a position, not an address, because requiredMaterials may move
      // its elements as it grows. The evolve record itself sits in a definition from Make, so a
      // reference to it holds. The id and path are copied, as they outlive this loop only that
      // way.
      const size_t index = evolve.requiredMaterials.size();
      evolve.requiredMaterials.push_back({nullptr, amount});
      later_.push_back([this, &evolve, index, id, at] {
        evolve.requiredMaterials[index].item = ItemById(id, at);
      });
    }
    const std::string target = Text(v, "evolveItem", at);
    // An empty id means the item does not evolve; evolveItem stays null.
    if (target.empty()) return;
    later_.push_back([this, &evolve, target, at] {
      using Target = std::remove_cv_t<std::remove_pointer_t<decltype(evolve.evolveItem)>>;
      // A character must evolve into a character and an equipment into an equipment; the cast
      // yields null for the other kind, which ends the read with an error.
      evolve.evolveItem = dynamic_cast<const Target*>(ItemById(target, at));
      if (!evolve.evolveItem) throw ExportError(at + ": '" + target + "' is an item of another kind");
    });
  }

  void ReadItem(const Json& v) {
    const std::string id = Text(v, "id", "items");
    const std::string where = "items " + id;
    BaseActorItem* item = nullptr;
    // The key decides the kind, not its content: an empty list of positions still makes an
    // equipment. The type text cannot decide, since an item may carry a kind name of its own.
    if (v.contains("equippablePositions")) {
      auto& e = db_->Make<EquipmentItem>();
      for (const Json& p : List(v, "equippablePositions", where)) e.equippablePositions.push_back(IdText(p, where));
      ReadEvolve(Member(v, "evolveInfo", where), e.evolveInfo, where);
      item = &e;
    } else {
      auto& c = db_->Make<CharacterItem>();
      ReadEvolve(Member(v, "evolveInfo", where), c.evolveInfo, where);
      item = &c;
    }
    // From here both kinds are filled through their common base. Fields not read, such as title,
    // attributes and skills, are left at their defaults by the reader.
    item->id = id;
    item->category = Text(v, "category", where);
    item->itemTier = Tier(Member(v, "itemTier", where), where + ".itemTier");
    const std::string type = Text(v, "type", where);
    // Type() falls back to the class name when type is empty, so a text of "CharacterItem" on a
    // character is not stored; only a kind name that differs is.
    if (type != item->ClassName()) item->type = type;
    item->maxStack = Int32(v, "maxStack", where);
    item->useFixSellPrice = Flag(v, "useFixSellPrice", where);
    item->fixSellPrice = Int32(v, "fixSellPrice", where);
    item->useFixLevelUpPrice = Flag(v, "useFixLevelUpPrice", where);
    item->fixLevelUpPrice = Int32(v, "fixLevelUpPrice", where);
    item->useFixRewardExp = Flag(v, "useFixRewardExp", where);
    item->fixRewardExp = Int32(v, "fixRewardExp", where);
    // Later lookups go by id alone, so a second item with the same id would make them ambiguous.
    if (!items_.emplace(id, item).second) throw ExportError(where + ": a second item with this id");
    db_->items.push_back(item);
  }

  // Looks the item up at once, so it may only be used after the items have been read; the same
  // holds for Amount.
  ItemDrop Drop(const Json& v, const std::string& where) {
    ItemDrop drop;
    drop.item = ItemById(Text(v, "id", where), where);
    drop.amount = Int32(v, "amount", where);
    drop.randomRate = Float(v, "randomRate", where);
    return drop;
  }

  ItemAmount Amount(const Json& v, const std::string& where) {
    return ItemAmount{ItemById(Text(v, "id", where), where), Int32(v, "amount", where)};
  }

  void ReadStage(const Json& v) {
    auto& stage = db_->Make<Stage>();
    stage.id = Text(v, "id", "stages");
    const std::string where = "stages " + stage.id;
    stage.requireStamina = Int32(v, "requireStamina", where);
    stage.randomSoftCurrencyMinAmount = Int32(v, "randomSoftCurrencyMinAmount", where);
    stage.randomSoftCurrencyMaxAmount = Int32(v, "randomSoftCurrencyMaxAmount", where);
    stage.rewardPlayerExp = Int32(v, "rewardPlayerExp", where);
    stage.rewardCharacterExp = Int32(v, "rewardCharacterExp", where);
    for (const Json& d : List(v, "rewardItems", where)) stage.rewardItems.push_back(Drop(d, where));
    const Json& unlocks = List(v, "unlockStages", where);
    // The slots are made up front, so each queued step fills its own place and the order of the
    // document is kept. They hold null until ResolveLater.
    stage.unlockStages.assign(unlocks.size(), nullptr);
    for (size_t i = 0; i < unlocks.size(); ++i) {
      const std::string id = IdText(unlocks[i], where);
      // Queued because a stage often unlocks one further down the list, which is not in stages_
      // yet.
      later_.push_back([this, &stage, i, id, where] { stage.unlockStages[i] = StageById(id, where); });
    }
    if (!stages_.emplace(stage.id, &stage).second) throw ExportError(where + ": a second stage with this id");
    db_->stages.push_back(&stage);
  }

  void ReadLootBox(const Json& v) {
    auto& box = db_->Make<LootBox>();
    box.id = Text(v, "id", "lootBoxes");
    const std::string where = "lootBoxes " + box.id;
    box.requirementType = static_cast<LootBoxRequirementType>(Int32(v, "requirementType", where));
    for (const Json& p : List(v, "lootboxPacks", where)) {
      // Filled by position: the amount opened first, then the price.
      box.lootboxPacks.push_back({Int32(p, "openAmount", where), Int32(p, "price", where)});
    }
    for (const Json& r : List(v, "lootboxRewards", where)) {
      LootBoxReward reward;
      // Item id, amount and weight lie side by side in one object, so Amount and the weight read
      // from the same r.
      reward.rewardItem = Amount(r, where);
      reward.randomWeight = Int32(r, "randomWeight", where);
      box.lootboxRewards.push_back(reward);
    }
    db_->lootBoxes.push_back(&box);
  }

  void ReadPackage(const Json& v) {
    // The text has one id for a package, and it serves as both the product id and the definition
    // id.
    auto& package = db_->Make<IapPackage>();
    package.productId = Text(v, "id", "iapPackages");
    package.id = package.productId;
    const std::string where = "iapPackages " + package.productId;
    package.rewardSoftCurrency = Int32(v, "rewardSoftCurrency", where);
    package.rewardHardCurrency = Int32(v, "rewardHardCurrency", where);
    for (const Json& a : List(v, "rewardItems", where)) package.rewardItems.push_back(Amount(a, where));
    db_->iapPackages.push_back(&package);
  }

  void ReadFakePlayer(const Json& v) {
    FakePlayer player;
    // Players have no id, so the profile name stands in for one in error texts.
    player.profileName = Text(v, "profileName", "fakePlayers");
    const std::string where = "fakePlayers " + player.profileName;
    player.level = Int32(v, "level", where);
    player.mainCharacterLevel = Int32(v, "mainCharacterLevel", where);
    const std::string character = Text(v, "mainCharacter", where);
    // A helper may lead with a foe, which is not exported: such a helper has no character here.
    if (auto it = items_.find(character); it != items_.end()) player.mainCharacter = it->second->AsCharacter();
    db_->fakePlayers.push_back(player);
  }

  // Throws instead of returning null, so callers may use the result without a check. StageById
  // keeps the same rule.
  const BaseItem* ItemById(const std::string& id, const std::string& where) {
    auto it = items_.find(id);
    if (it == items_.end()) throw ExportError(where + ": no item '" + id + "'");
    return it->second;
  }

  const BaseStage* StageById(const std::string& id, const std::string& where) {
    auto it = stages_.find(id);
    if (it == stages_.end()) throw ExportError(where + ": no stage '" + id + "'");
    return it->second;
  }

  void ResolveLater() {
    // Runs the steps in the order they were queued; an id that is still unknown now throws and
    // ends the read.
    for (auto& resolve : later_) resolve();
    later_.clear();
  }

  // Held by reference: the document must outlive the reader.
  const Json& doc_;
  std::unique_ptr<GameDatabase> db_;
  std::map<std::string, const ItemTier*> tiers_;
  std::map<std::string, const BaseItem*> items_;
  std::map<std::string, const BaseStage*> stages_;
  // References to set once all definitions exist. The steps capture this and references into
  // definitions, so they must run while the reader and its database are alive.
  std::vector<std::function<void()>> later_;
};

}  // namespace

// Returns null on a fault and describes it in error, unless error is null; on success error is
// left as it was. A database filled halfway is destroyed together with its reader. Exceptions
// other than the two kinds caught here pass through to the caller.
std::unique_ptr<GameDatabase> ReadContentExport(std::string_view text, std::string* error) {
  try {
    const Json doc = Json::parse(text);
    return ExportReader(doc).Read();
  } catch (const ExportError& e) {
    if (error) *error = e.what();
  } catch (const Json::exception& e) {
    if (error) *error = std::string("malformed export: ") + e.what();
  }
  return nullptr;
}

namespace {

using Listing = std::vector<std::pair<std::string, std::string>>;

// Serves ranges of pointers and ranges of plain records. Null pointers are skipped; pointers are
// asked for Id(), records for their id field.
template <class Range, class Title>
Listing ListOf(const Range& range, Title&& title) {
  Listing out;
  for (const auto& entry : range) {
    // The decay strips the reference and const that the loop variable adds, without which the
    // pointer test would be false for every range.
    if constexpr (std::is_pointer_v<std::decay_t<decltype(entry)>>) {
      if (entry) out.emplace_back(entry->Id(), title(*entry));
    } else {
      out.emplace_back(entry.id, title(entry));
    }
  }
  return out;
}

// Generic lambdas, so one title rule fits each definition type that has a title; kinds listed with
// kNoTitle get an empty second text.
const auto kTitle = [](const auto& def) { return def.title; };
const auto kNoTitle = [](const auto&) { return std::string(); };

// Goes through the items table alone: a start item absent from that table is exported but not
// listed here.
Listing Items(const GameDatabase& db, bool characters, bool equipment) {
  Listing out;
  for (const BaseItem* item : db.items) {
    if (item && ((characters && item->IsCharacter()) || (equipment && item->IsEquipment()))) {
      out.emplace_back(item->Id(), item->title);
    }
  }
  return out;
}

// Animations of one of the two sections the content files name.
template <class Kind>
Listing AnimationsOf(const GameDatabase& db) {
  Listing out;
  // Both kinds share one table, so the cast picks out those wanted. It gives null for a null entry
  // as well, which drops it.
  for (const AnimationData* a : db.animations)
    if (dynamic_cast<const Kind*>(a)) out.emplace_back(a->Id(), std::string());
  return out;
}

}  // namespace

// The sections of the content files, then the groups and settings the game adds.
std::vector<std::string> DefinitionKinds() {
  // Each name needs a branch in ListDefinitions, which would otherwise answer it with no value.
  // The kinds overlap: a character appears under both items and characters.
  return {
      "tiers",        "items",      "foes",       "skills",      "attackAnimations", "skillCastAnimations",
      "environments", "stages",     "lootBoxes",  "iapPackages", "fakePlayers",      "characters",
      "equipment",    "animations", "formations", "currencies"};
}

// An unknown kind gives no value, while a known kind without entries gives an empty list, so a
// caller can tell them apart. Names must match exactly, case included.
std::optional<Listing> ListDefinitions(const GameDatabase& db, std::string_view kind) {
  if (kind == "items") return Items(db, true, true);
  if (kind == "characters") return Items(db, true, false);
  if (kind == "equipment") return Items(db, false, true);
  if (kind == "foes") return ListOf(db.foes, kTitle);
  if (kind == "tiers") return ListOf(db.itemTiers, kTitle);
  if (kind == "skills") return ListOf(db.skills, kTitle);
  if (kind == "animations") return ListOf(db.animations, kNoTitle);
  if (kind == "attackAnimations") return AnimationsOf<AttackAnimationData>(db);
  if (kind == "skillCastAnimations") return AnimationsOf<SkillCastAnimationData>(db);
  if (kind == "environments") return ListOf(db.environments, kNoTitle);
  if (kind == "stages") return ListOf(db.stages, kTitle);
  if (kind == "lootBoxes") return ListOf(db.lootBoxes, kTitle);
  if (kind == "iapPackages") return ListOf(db.iapPackages, kTitle);
  if (kind == "formations") return ListOf(db.stageFormations, kTitle);
  if (kind == "currencies") {
    // The second text is a fixed label here, not a title from the database.
    return Listing{{db.softCurrency.id, "soft currency"}, {db.hardCurrency.id, "hard currency"}};
  }
  if (kind == "fakePlayers") {
    Listing out;
    for (const FakePlayer& p : db.fakePlayers) {
      // The profile name takes the place of the id and the main character's id that of the title;
      // it is empty without a character.
      out.emplace_back(p.profileName, p.mainCharacter ? p.mainCharacter->Id() : std::string());
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace qelvar::data
