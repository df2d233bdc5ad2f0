/*
 * Assembles the built-in texts once and serves them as an ordered list or by key.
 * BuildDefaultTexts collects the general texts and then the screen texts in a TableBuilder, and
 * Texts keeps the result for the life of the program. Find looks keys up in an index that points
 * into that same list, so the list must not change after it is built.
 */
#include "i18n/default_locale.h"

#include <functional>
#include <map>

#include "i18n/screen_texts.h"

namespace qelvar::i18n {
namespace {

// Collects entries in the order they are added and can read back earlier ones while the table is
// still growing. Duplicate keys are not rejected.
class TableBuilder {
 public:
  void Add(std::string key, std::string text) { entries_.push_back({std::move(key), std::move(text)}); }
  // A linear search that returns the first match, or an empty string for a key not added yet. The
  // reference points into entries_, so a later Add may invalidate it.
  const std::string& Text(std::string_view key) const {
    for (const auto& entry : entries_) {
      if (entry.key == key) return entry.text;
    }
    // Static, so that the returned reference outlives the call.
    static const std::string kEmpty;
    return kEmpty;
  }
  // Moves the entries out, so it has to be the last call on the builder.
  std::vector<TextEntry> Take() { return std::move(entries_); }

 private:
  std::vector<TextEntry> entries_;
};

std::vector<TextEntry> BuildDefaultTexts() {
  TableBuilder t;
  // The "Not enough" texts are joined here, once: a language that renames a
  // currency does not change them.
  auto Add = [&t](std::string key, std::string text) { t.Add(std::move(key), std::move(text)); };
  // The lambda's return type is deduced as a plain std::string, so callers get a copy that later
  // Adds cannot invalidate.
  auto Text = [&t](std::string_view key) { return t.Text(key); };
  Add("TEXT_TITLE_INFO_DIALOG", "Info");
  Add("TEXT_TITLE_ERROR_DIALOG", "Error");
  Add("TEXT_TITLE_PROFILE_NAME_DIALOG", "Name");
  Add("TEXT_CONTENT_PROFILE_NAME_DIALOG", "Enter your name");
  Add("TEXT_PLACE_HOLDER_PROFILE_NAME", "Enter your name...");
  Add("TEXT_TITLE_SOFT_CURRENCY", "Gold(s)");
  Add("TEXT_TITLE_HARD_CURRENCY", "Gem(s)");
  Add("TEXT_TITLE_STAGE_STAMINA", "Stamina");
  Add("TEXT_COMBAT_MISS", "Miss");
  Add("TEXT_TITLE_LEVEL", "Level");
  Add("TEXT_TITLE_COLLECT_EXP", "Collect Exp");
  Add("TEXT_TITLE_EVOLVE_PRICE", "Evolve Price");
  Add("TEXT_TITLE_NEXT_EXP", "Next Exp");
  Add("TEXT_TITLE_REQUIRE_EXP", "Require Exp");
  Add("TEXT_TITLE_PRICE", "Price");
  Add("TEXT_TITLE_REWARD_EXP", "Reward Exp");
  Add("TEXT_TITLE_LEVEL_UP_PRICE", "Level Up Price");
  Add("TEXT_TITLE_EXP_MAX", "Max");
  // These twenty attribute keys are the ones GetDescription passes on through the GameText
  // constants, so both spellings must agree.
  Add("TEXT_TITLE_ATTRIBUTE_HP", "Hp");
  Add("TEXT_TITLE_ATTRIBUTE_PATK", "P.Atk");
  Add("TEXT_TITLE_ATTRIBUTE_PDEF", "P.Def");
  Add("TEXT_TITLE_ATTRIBUTE_MATK", "M.Atk");
  Add("TEXT_TITLE_ATTRIBUTE_MDEF", "M.Def");
  Add("TEXT_TITLE_ATTRIBUTE_SPD", "Speed");
  Add("TEXT_TITLE_ATTRIBUTE_EVA", "Evasion");
  Add("TEXT_TITLE_ATTRIBUTE_ACC", "Accuracy");
  Add("TEXT_TITLE_ATTRIBUTE_HP_RATE", "Hp Rate");
  Add("TEXT_TITLE_ATTRIBUTE_PATK_RATE", "P.Atk Rate");
  Add("TEXT_TITLE_ATTRIBUTE_PDEF_RATE", "P.Def Rate");
  Add("TEXT_TITLE_ATTRIBUTE_MATK_RATE", "M.Atk Rate");
  Add("TEXT_TITLE_ATTRIBUTE_MDEF_RATE", "M.Def Rate");
  Add("TEXT_TITLE_ATTRIBUTE_SPD_RATE", "Speed Rate");
  Add("TEXT_TITLE_ATTRIBUTE_EVA_RATE", "Evasion Rate");
  Add("TEXT_TITLE_ATTRIBUTE_ACC_RATE", "Accuracy Rate");
  Add("TEXT_TITLE_ATTRIBUTE_CRIT_CHANCE", "Critical Chance");
  Add("TEXT_TITLE_ATTRIBUTE_CRIT_DAMAGE_RATE", "Critical Damage Rate");
  Add("TEXT_TITLE_ATTRIBUTE_BLOCK_CHANCE", "Block Chance");
  Add("TEXT_TITLE_ATTRIBUTE_BLOCK_DAMAGE_RATE", "Block Damage Rate");
  // The placeholders are stored as they stand; nothing in this builder fills them in.
  Add("FORMAT_FORMAT_INFO", "{0}{1}");
  Add("FORMAT_FORMAT_ATTRIBUTE", "{0}: {1}{2}");
  Add("FORMAT_FORMAT_BONUS", "{0}{1}");
  Add("ERROR_EMPTY_USERNAME_OR_PASSWORD", "Username or password is empty");
  Add("ERROR_EXISTED_USERNAME", "Username is already used");
  Add("ERROR_EMPTY_PROFILE_NAME", "Name is empty");
  Add("ERROR_EXISTED_PROFILE_NAME", "Name is already used");
  Add("ERROR_INVALID_PROFILE_NAME", "Name is too long or holds characters that cannot be shown");
  Add("ERROR_INVALID_USERNAME_OR_PASSWORD", "Username or password is invalid");
  Add("ERROR_INVALID_LOGIN_TOKEN", "Invalid login token");
  Add("ERROR_INVALID_PLAYER_DATA", "Invalid player data");
  Add("ERROR_INVALID_PLAYER_ITEM_DATA", "Invalid player item data");
  Add("ERROR_INVALID_ITEM_DATA", "Invalid item data");
  Add("ERROR_INVALID_FORMATION_DATA", "Invalid formation data");
  Add("ERROR_INVALID_STAGE_DATA", "Invalid stage data");
  Add("ERROR_INVALID_LOOT_BOX_DATA", "Invalid loot box data");
  Add("ERROR_INVALID_IAP_PACKAGE_DATA", "Invalid IAP package data");
  Add("ERROR_INVALID_EQUIP_POSITION", "Invalid equip position");
  Add("ERROR_INVALID_BATTLE_SESSION", "Invalid battle session");
  // Gives "Not enough Gold(s)". The currency titles must be added before these three lines,
  // because a missing key reads as empty and would leave only "Not enough ".
  Add("ERROR_NOT_ENOUGH_SOFT_CURRENCY", "Not enough " + Text("TEXT_TITLE_SOFT_CURRENCY"));
  Add("ERROR_NOT_ENOUGH_HARD_CURRENCY", "Not enough " + Text("TEXT_TITLE_HARD_CURRENCY"));
  Add("ERROR_NOT_ENOUGH_STAGE_STAMINA", "Not enough " + Text("TEXT_TITLE_STAGE_STAMINA"));
  Add("ERROR_NOT_ENOUGH_ITEMS", "Not enough items");
  Add("ERROR_CANNOT_EVOLVE", "Cannot evolve");
  Add("ERROR_NOT_AVAILABLE", "Services not available");
  Add("ERROR_UNKNOW", "Unknown error");
  // Screen texts come last, so if one repeats a key from above, Find returns the earlier text.
  for (const TextEntry& entry : ScreenTexts()) Add(entry.key, entry.text);
  return t.Take();
}

}  // namespace

// The local static is initialised on the first call, once even with several threads, and the
// returned reference stays valid afterwards.
const std::vector<TextEntry>& DefaultLocale::Texts() {
  static const std::vector<TextEntry> texts = BuildDefaultTexts();
  return texts;
}

const std::string* DefaultLocale::Find(std::string_view key) {
  // The index copies no text: its keys and values point into the list held by Texts, which is
  // const and so does not reallocate.
  static const auto index = [] {
    std::map<std::string_view, const std::string*, std::less<>> byKey;
    // emplace does not overwrite, so the first entry of a repeated key wins, as in
    // TableBuilder::Text.
    for (const auto& entry : Texts()) byKey.emplace(entry.key, &entry.text);
    return byKey;
  }();
  auto it = index.find(key);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace qelvar::i18n
