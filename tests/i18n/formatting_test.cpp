/*
 * Pins the text that LanguageManager makes from numbers, bonuses and attribute values, up to the
 * multi-line description built by GetDescription. Patterns from the text table join a title, a
 * formatted value and a signed bonus. The number locale and the text table are static state, which
 * the fixture sets to comma groups and English before each test, so a test may change them without
 * putting them back. In the case tables the formatting runs while the array is built; the loop
 * afterwards only compares.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "data/attributes.h"
#include "i18n/attribute_description.h"
#include "i18n/language_manager.h"
#include "i18n_fixture.h"
#include "platform/core/log.h"

namespace qelvar::i18n {
namespace {

using LM = LanguageManager;
using platform::core::LogCapture;
using platform::core::LogLevel;
using testing::I18nTest;

struct NumberCase {
  const char* what;
  std::string text;
  std::string expected;
};

// Formatted inside the test body: the fixture pins the locale first.
TEST_F(I18nTest, FormatNumberCases) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Must exist before the table: the warning checked at the end is logged while the rows are being
  // built.
  LogCapture capture({.silenceStderr = true});
  // The sign follows the rounded value: -0.4 rounds to 0 and loses its minus. A percent is the
  // value times 100, so INT_MAX needs more than 32 bits: 2,147,483,647 gives 214,748,364,700.
  // Results beyond the signed 64-bit range stop at its ends, since casting such a float to an
  // integer is undefined in C++.
  const NumberCase cases[] = {
      {"int with digit groups", LM::FormatNumber(1234567), "1,234,567"},
      {"int zero", LM::FormatNumber(0), "0"},
      {"int negative keeps its groups", LM::FormatNumber(-1234), "-1,234"},
      {"int below a thousand has no separator", LM::FormatNumber(999), "999"},
      {"int as percent", LM::FormatNumber(3, true), "300%"},
      {"int as percent does not overflow", LM::FormatNumber(INT_MAX, true), "214,748,364,700%"},
      {"int minimum", LM::FormatNumber(INT_MIN), "-2,147,483,648"},
      {"float half rounds away from zero", LM::FormatNumber(2.5f), "3"},
      {"negative half rounds away from zero", LM::FormatNumber(-2.5f), "-3"},
      {"below a half rounds down", LM::FormatNumber(2.4f), "2"},
      {"float as percent", LM::FormatNumber(0.25f, true), "25%"},
      {"half as percent", LM::FormatNumber(0.5f, true), "50%"},
      {"small negative never shows -0", LM::FormatNumber(-0.4f), "0"},
      {"negative zero never shows -0", LM::FormatNumber(-0.0f), "0"},
      {"tiny negative percent never shows -0", LM::FormatNumber(-0.001f, true), "0%"},
      {"large float", LM::FormatNumber(1e12), "1,000,000,000,000"},
      {"float grouped", LM::FormatNumber(1234567.0f), "1,234,567"},
      {"huge float is clamped, not undefined", LM::FormatNumber(1e30), "9,223,372,036,854,775,807"},
      {"huge negative float is clamped", LM::FormatNumber(-1e30f), "-9,223,372,036,854,775,808"},
      {"NaN shows 0", LM::FormatNumber(kNan), "0"},
      {"infinity shows 0", LM::FormatNumber(kInf, true), "0%"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Cannot format the number"));
}

TEST_F(I18nTest, FormatNumberUsesTheLocaleGroups) {
  // The classic locale has no digit groups, so the separators must come from the locale and not be
  // fixed in FormatNumber.
  LM::SetNumberLocale(std::locale::classic());
  EXPECT_EQ(LM::FormatNumber(1234567), "1234567");
  LM::SetNumberLocale(MakeDigitGroupLocale('.'));
  EXPECT_EQ(LM::FormatNumber(-1234567.0f), "-1.234.567");
}

TEST_F(I18nTest, FormatBonusCases) {
  // A bonus is empty when its rounded form is 0, not just when the value is: 0.004 as a percent is
  // 0.4, which shows as 0. INT_MIN is the edge case for splitting off the sign, because its
  // magnitude 2,147,483,648 does not fit in an int.
  const NumberCase cases[] = {
      {"positive", LM::FormatBonus(150), "+150"},
      {"negative", LM::FormatBonus(-20), "-20"},
      {"negative five", LM::FormatBonus(-5), "-5"},
      {"zero is empty", LM::FormatBonus(0), ""},
      {"float zero is empty", LM::FormatBonus(0.0f), ""},
      {"negative float zero is empty", LM::FormatBonus(-0.0f), ""},
      {"NaN is empty", LM::FormatBonus(std::nanf("")), ""},
      {"percent", LM::FormatBonus(0.1f, true), "+10%"},
      {"negative percent", LM::FormatBonus(-0.25, true), "-25%"},
      {"int percent", LM::FormatBonus(2, true), "+200%"},
      {"grouped", LM::FormatBonus(-12345.0f), "-12,345"},
      {"int minimum has a magnitude", LM::FormatBonus(INT_MIN), "-2,147,483,648"},
      {"negative that shows as 0 is empty, never -0", LM::FormatBonus(-0.4f), ""},
      {"positive that shows as 0 is empty too", LM::FormatBonus(0.004f, true), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST_F(I18nTest, FormatInfoAndAttribute) {
  EXPECT_EQ(LM::FormatInfo("TEXT_TITLE_LEVEL", 12), "Level12");
  EXPECT_EQ(LM::FormatInfo("TEXT_TITLE_ATTRIBUTE_HP_RATE", 0.05f, true), "Hp Rate5%");
  // The bonus brings its own sign, so the pattern "{0}: {1}{2}" holds no plus, and a bonus of 0
  // fills {2} with nothing. The percent flag covers value and bonus alike.
  EXPECT_EQ(LM::FormatAttribute("TEXT_TITLE_ATTRIBUTE_HP", 1200, 150), "Hp: 1,200+150");
  EXPECT_EQ(LM::FormatAttribute("TEXT_TITLE_ATTRIBUTE_HP", 1200.0f, 0.0f), "Hp: 1,200");
  EXPECT_EQ(LM::FormatAttribute("TEXT_TITLE_ATTRIBUTE_CRIT_CHANCE", 0.1, -0.02, true),
            "Critical Chance: 10%-2%");
}

TEST_F(I18nTest, TranslatedPatternsFillOnlyTheirNumberedPlaceholders) {
  // The bonus 1 goes through its own pattern as sign and magnitude and becomes "(+1)", which fills
  // {2}; {1} takes 5 and {0} the title. Braces without a number in use stay as written: {x}, {},
  // {3} and the lone one at the end.
  StartWith({Language{"xx",
                      {{"FORMAT_FORMAT_ATTRIBUTE", "{2} {x} {} {1} {3} {0}{"},
                       {"FORMAT_FORMAT_BONUS", "({0}{1})"},
                       {"TEXT_TITLE_ATTRIBUTE_HP", "{1}"}}}},
            "xx");
  // A title holding "{1}" is not filled again: one pass over the pattern.
  EXPECT_EQ(LM::FormatAttribute("TEXT_TITLE_ATTRIBUTE_HP", 5, 1), "(+1) {x} {} 5 {3} {1}{");
}

TEST_F(I18nTest, ReplaceFormatVariants) {
  // With two arguments the key's own text from the table replaces the key in braces; with three,
  // the replacement is passed in directly.
  EXPECT_EQ(LM::ReplaceFormat("TEXT_TITLE_LEVEL", "{TEXT_TITLE_LEVEL} 3, {TEXT_TITLE_LEVEL}!"),
            "Level 3, Level!");
  EXPECT_EQ(LM::ReplaceFormat("TEXT_TITLE_LEVEL", "no braces here"), "no braces here");
  EXPECT_EQ(LM::ReplaceFormat("NAME", "Ann", "Hi {NAME}, {NAME}{NAME}"), "Hi Ann, AnnAnn");
  EXPECT_EQ(LM::ReplaceFormat("NAME", "{NAME}", "{NAME}"), "{NAME}") << "replacements are not rescanned";
  EXPECT_EQ(LM::ReplaceFormatAsFormatBonus("B", 150, "Hp {B}", false), "Hp +150");
  EXPECT_EQ(LM::ReplaceFormatAsFormatBonus("B", 0.1f, "Rate {B}", true), "Rate +10%");
  EXPECT_EQ(LM::ReplaceFormatAsFormatBonus("B", 0.0, "Rate {B}", true), "Rate ");
}

TEST_F(I18nTest, DescriptionWritesOneLinePerNonZeroField) {
  data::CalculationAttributes none;
  EXPECT_EQ(GetDescription(none, none), "");

  data::CalculationAttributes character;
  character.hp = 1200;
  character.critChance = 0.05f;
  data::CalculationAttributes bonus;
  bonus.hp = 150;
  bonus.pAtk = 30;
  // A field gets its line when either side is non-zero, so pAtk shows a base of 0. The newline
  // belongs to the field and is there even when no line follows.
  EXPECT_EQ(GetDescription(character, bonus), "Hp: 1,200+150\nP.Atk: 0+30\nCritical Chance: 5%\n");

  data::CalculationAttributes last;
  last.spd = 7;
  last.blockDamageRate = 0.5f;
  // Block Damage Rate ends without a newline, unlike the fields before it.
  EXPECT_EQ(GetDescription(none, last), "Speed: 0+7\nBlock Damage Rate: 0%+50%");
}

}  // namespace
}  // namespace qelvar::i18n
