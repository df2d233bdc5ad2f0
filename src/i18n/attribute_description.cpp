/*
 * Builds the display text of an attribute set by walking a fixed table that pairs each field with
 * its language key and number style. GetDescription reads the same field from both sets through a
 * member pointer and leaves the wording of each line to LanguageManager::FormatAttribute.
 */
#include "i18n/attribute_description.h"

#include <array>
#include <string_view>

#include "i18n/game_text.h"
#include "i18n/language_manager.h"

namespace qelvar::i18n {
namespace {

using data::CalculationAttributes;

// One row of the table: which field to read, the key of its title, and whether it is shown as a
// percentage.
struct AttributeLine {
  float CalculationAttributes::*field;
  std::string_view key;
  bool asPercent;
};

// Row order is display order. The size must match the number of rows: a larger one would add rows
// with a null member pointer, which GetDescription would then dereference.
constexpr std::array<AttributeLine, 20> kLines{{
    {&CalculationAttributes::hp, GameText::TITLE_ATTRIBUTE_HP, false},
    {&CalculationAttributes::pAtk, GameText::TITLE_ATTRIBUTE_PATK, false},
    {&CalculationAttributes::pDef, GameText::TITLE_ATTRIBUTE_PDEF, false},
    {&CalculationAttributes::mAtk, GameText::TITLE_ATTRIBUTE_MATK, false},
    {&CalculationAttributes::mDef, GameText::TITLE_ATTRIBUTE_MDEF, false},
    {&CalculationAttributes::spd, GameText::TITLE_ATTRIBUTE_SPD, false},
    {&CalculationAttributes::eva, GameText::TITLE_ATTRIBUTE_EVA, false},
    {&CalculationAttributes::acc, GameText::TITLE_ATTRIBUTE_ACC, false},
    {&CalculationAttributes::hpRate, GameText::TITLE_ATTRIBUTE_HP_RATE, true},
    {&CalculationAttributes::pAtkRate, GameText::TITLE_ATTRIBUTE_PATK_RATE, true},
    {&CalculationAttributes::pDefRate, GameText::TITLE_ATTRIBUTE_PDEF_RATE, true},
    {&CalculationAttributes::mAtkRate, GameText::TITLE_ATTRIBUTE_MATK_RATE, true},
    {&CalculationAttributes::mDefRate, GameText::TITLE_ATTRIBUTE_MDEF_RATE, true},
    {&CalculationAttributes::spdRate, GameText::TITLE_ATTRIBUTE_SPD_RATE, true},
    {&CalculationAttributes::evaRate, GameText::TITLE_ATTRIBUTE_EVA_RATE, true},
    {&CalculationAttributes::accRate, GameText::TITLE_ATTRIBUTE_ACC_RATE, true},
    {&CalculationAttributes::critChance, GameText::TITLE_ATTRIBUTE_CRIT_CHANCE, true},
    {&CalculationAttributes::critDamageRate, GameText::TITLE_ATTRIBUTE_CRIT_DAMAGE_RATE, true},
    {&CalculationAttributes::blockChance, GameText::TITLE_ATTRIBUTE_BLOCK_CHANCE, true},
    {&CalculationAttributes::blockDamageRate, GameText::TITLE_ATTRIBUTE_BLOCK_DAMAGE_RATE, true},
}};

}  // namespace

std::string GetDescription(const CalculationAttributes& attributes, const CalculationAttributes& bonus) {
  std::string text;
  // Must iterate by reference, because the line-break test below compares the address of the row
  // with that of the last one.
  for (const auto& line : kLines) {
    const float value = attributes.*line.field;
    const float bonusValue = bonus.*line.field;
    // The two values are tested separately, not as a sum, so 5 with a bonus of -5 still gets a
    // line.
    if (value == 0 && bonusValue == 0) continue;
    text += LanguageManager::FormatAttribute(line.key, value, bonusValue, line.asPercent);
    // Every line but the last possible one ends with a break.
    if (&line != &kLines.back()) text += '\n';
  }
  // Empty when both sets are all zero. With only hp and critChance set, the text is two lines,
  // each ending in a break.
  return text;
}

}  // namespace qelvar::i18n
