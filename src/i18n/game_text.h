/*
 * Gives compile-time names to the language keys, so that code such as the attribute table refers
 * to a constant and a misspelt name fails to compile. The key strings themselves are repeated as
 * literals in the default locale, and the compiler does not compare the two.
 */
#pragma once
// Language keys the game passes. A constant's name is its key without the "TEXT_" prefix.

#include <string_view>

namespace qelvar::i18n {

// Holds constants only and needs no instance. Each view refers to a string literal, so it stays
// valid for the whole run and can be used in constexpr tables. As static constexpr members they
// are implicitly inline, so many sources can include this header.
struct GameText {
  // These three are beginnings of keys, not keys to look up.
  static constexpr std::string_view TEXT_PREFIX = "TEXT_";
  static constexpr std::string_view VALUE_PREFIX = "VALUE_";
  static constexpr std::string_view FORMAT_PREFIX = "FORMAT_";

  // To change or add a key, edit the matching Add call in BuildDefaultTexts as well; otherwise
  // DefaultLocale::Find returns nullptr for it.
  static constexpr std::string_view TITLE_INFO_DIALOG = "TEXT_TITLE_INFO_DIALOG";
  static constexpr std::string_view TITLE_ERROR_DIALOG = "TEXT_TITLE_ERROR_DIALOG";
  static constexpr std::string_view TITLE_PROFILE_NAME_DIALOG = "TEXT_TITLE_PROFILE_NAME_DIALOG";
  static constexpr std::string_view CONTENT_PROFILE_NAME_DIALOG = "TEXT_CONTENT_PROFILE_NAME_DIALOG";
  static constexpr std::string_view PLACE_HOLDER_PROFILE_NAME = "TEXT_PLACE_HOLDER_PROFILE_NAME";
  // The default locale also uses the texts of these three keys to compose its "Not enough" errors.
  static constexpr std::string_view TITLE_SOFT_CURRENCY = "TEXT_TITLE_SOFT_CURRENCY";
  static constexpr std::string_view TITLE_HARD_CURRENCY = "TEXT_TITLE_HARD_CURRENCY";
  static constexpr std::string_view TITLE_STAGE_STAMINA = "TEXT_TITLE_STAGE_STAMINA";
  static constexpr std::string_view COMBAT_MISS = "TEXT_COMBAT_MISS";
  static constexpr std::string_view TITLE_LEVEL = "TEXT_TITLE_LEVEL";
  static constexpr std::string_view TITLE_COLLECT_EXP = "TEXT_TITLE_COLLECT_EXP";
  static constexpr std::string_view TITLE_EVOLVE_PRICE = "TEXT_TITLE_EVOLVE_PRICE";
  static constexpr std::string_view TITLE_NEXT_EXP = "TEXT_TITLE_NEXT_EXP";
  static constexpr std::string_view TITLE_REQUIRE_EXP = "TEXT_TITLE_REQUIRE_EXP";
  static constexpr std::string_view TITLE_PRICE = "TEXT_TITLE_PRICE";
  static constexpr std::string_view TITLE_REWARD_EXP = "TEXT_TITLE_REWARD_EXP";
  static constexpr std::string_view TITLE_LEVEL_UP_PRICE = "TEXT_TITLE_LEVEL_UP_PRICE";
  static constexpr std::string_view TITLE_EXP_MAX = "TEXT_TITLE_EXP_MAX";
  // The eight plain attributes, which GetDescription formats as ordinary numbers.
  static constexpr std::string_view TITLE_ATTRIBUTE_HP = "TEXT_TITLE_ATTRIBUTE_HP";
  static constexpr std::string_view TITLE_ATTRIBUTE_PATK = "TEXT_TITLE_ATTRIBUTE_PATK";
  static constexpr std::string_view TITLE_ATTRIBUTE_PDEF = "TEXT_TITLE_ATTRIBUTE_PDEF";
  static constexpr std::string_view TITLE_ATTRIBUTE_MATK = "TEXT_TITLE_ATTRIBUTE_MATK";
  static constexpr std::string_view TITLE_ATTRIBUTE_MDEF = "TEXT_TITLE_ATTRIBUTE_MDEF";
  static constexpr std::string_view TITLE_ATTRIBUTE_SPD = "TEXT_TITLE_ATTRIBUTE_SPD";
  static constexpr std::string_view TITLE_ATTRIBUTE_EVA = "TEXT_TITLE_ATTRIBUTE_EVA";
  static constexpr std::string_view TITLE_ATTRIBUTE_ACC = "TEXT_TITLE_ATTRIBUTE_ACC";
  // The rates, chances and damage rates from here on are formatted as percentages.
  static constexpr std::string_view TITLE_ATTRIBUTE_HP_RATE = "TEXT_TITLE_ATTRIBUTE_HP_RATE";
  static constexpr std::string_view TITLE_ATTRIBUTE_PATK_RATE = "TEXT_TITLE_ATTRIBUTE_PATK_RATE";
  static constexpr std::string_view TITLE_ATTRIBUTE_PDEF_RATE = "TEXT_TITLE_ATTRIBUTE_PDEF_RATE";
  static constexpr std::string_view TITLE_ATTRIBUTE_MATK_RATE = "TEXT_TITLE_ATTRIBUTE_MATK_RATE";
  static constexpr std::string_view TITLE_ATTRIBUTE_MDEF_RATE = "TEXT_TITLE_ATTRIBUTE_MDEF_RATE";
  static constexpr std::string_view TITLE_ATTRIBUTE_SPD_RATE = "TEXT_TITLE_ATTRIBUTE_SPD_RATE";
  static constexpr std::string_view TITLE_ATTRIBUTE_EVA_RATE = "TEXT_TITLE_ATTRIBUTE_EVA_RATE";
  static constexpr std::string_view TITLE_ATTRIBUTE_ACC_RATE = "TEXT_TITLE_ATTRIBUTE_ACC_RATE";
  static constexpr std::string_view TITLE_ATTRIBUTE_CRIT_CHANCE = "TEXT_TITLE_ATTRIBUTE_CRIT_CHANCE";
  static constexpr std::string_view TITLE_ATTRIBUTE_CRIT_DAMAGE_RATE =
      "TEXT_TITLE_ATTRIBUTE_CRIT_DAMAGE_RATE";
  static constexpr std::string_view TITLE_ATTRIBUTE_BLOCK_CHANCE = "TEXT_TITLE_ATTRIBUTE_BLOCK_CHANCE";
  static constexpr std::string_view TITLE_ATTRIBUTE_BLOCK_DAMAGE_RATE =
      "TEXT_TITLE_ATTRIBUTE_BLOCK_DAMAGE_RATE";

  // Here the name drops the first "FORMAT_" of the key, so the doubled word in the value is
  // intended to match the default locale's keys. Shortening it to a single "FORMAT_" would make
  // the lookup of the default text fail.
  static constexpr std::string_view FORMAT_INFO = "FORMAT_FORMAT_INFO";
  static constexpr std::string_view FORMAT_ATTRIBUTE = "FORMAT_FORMAT_ATTRIBUTE";
  static constexpr std::string_view FORMAT_BONUS = "FORMAT_FORMAT_BONUS";
};

}  // namespace qelvar::i18n
