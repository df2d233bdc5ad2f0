/*
 * Pins the default English texts by holding a hand-written copy of the game's own keys and texts
 * and comparing the real table with it. The table is read directly through DefaultLocale, by
 * position and by key, and through LanguageManager, once after the fixture's start and once with a
 * custom language laid over the defaults. The screens' texts are not copied here: they come from
 * ScreenTexts(), and the tests check how they join the game's own. A changed, added or moved game
 * text therefore needs the same change in the copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "i18n/default_locale.h"
#include "i18n/game_text.h"
#include "i18n/language_manager.h"
#include "i18n/screen_texts.h"
#include "i18n_fixture.h"

namespace qelvar::i18n {
namespace {

using testing::I18nTest;

// One expected entry of the default table. Both views point at string literals, which live as long
// as the program, so the table owns no text.
struct Golden {
  // Compared by content and, in the order test, by position as well.
  std::string_view key;
  // The exact text, with its case, punctuation and placeholders such as {0}; a lookup has to
  // return it unformatted.
  std::string_view text;
};

// The whole default table, in its order.
const std::vector<Golden> kGolden = {
    {"TEXT_TITLE_INFO_DIALOG", "Info"},
    {"TEXT_TITLE_ERROR_DIALOG", "Error"},
    {"TEXT_TITLE_PROFILE_NAME_DIALOG", "Name"},
    {"TEXT_CONTENT_PROFILE_NAME_DIALOG", "Enter your name"},
    {"TEXT_PLACE_HOLDER_PROFILE_NAME", "Enter your name..."},
    {"TEXT_TITLE_SOFT_CURRENCY", "Gold(s)"},
    {"TEXT_TITLE_HARD_CURRENCY", "Gem(s)"},
    {"TEXT_TITLE_STAGE_STAMINA", "Stamina"},
    {"TEXT_COMBAT_MISS", "Miss"},
    {"TEXT_TITLE_LEVEL", "Level"},
    {"TEXT_TITLE_COLLECT_EXP", "Collect Exp"},
    {"TEXT_TITLE_EVOLVE_PRICE", "Evolve Price"},
    {"TEXT_TITLE_NEXT_EXP", "Next Exp"},
    {"TEXT_TITLE_REQUIRE_EXP", "Require Exp"},
    {"TEXT_TITLE_PRICE", "Price"},
    {"TEXT_TITLE_REWARD_EXP", "Reward Exp"},
    {"TEXT_TITLE_LEVEL_UP_PRICE", "Level Up Price"},
    {"TEXT_TITLE_EXP_MAX", "Max"},
    {"TEXT_TITLE_ATTRIBUTE_HP", "Hp"},
    {"TEXT_TITLE_ATTRIBUTE_PATK", "P.Atk"},
    {"TEXT_TITLE_ATTRIBUTE_PDEF", "P.Def"},
    {"TEXT_TITLE_ATTRIBUTE_MATK", "M.Atk"},
    {"TEXT_TITLE_ATTRIBUTE_MDEF", "M.Def"},
    {"TEXT_TITLE_ATTRIBUTE_SPD", "Speed"},
    {"TEXT_TITLE_ATTRIBUTE_EVA", "Evasion"},
    {"TEXT_TITLE_ATTRIBUTE_ACC", "Accuracy"},
    {"TEXT_TITLE_ATTRIBUTE_HP_RATE", "Hp Rate"},
    {"TEXT_TITLE_ATTRIBUTE_PATK_RATE", "P.Atk Rate"},
    {"TEXT_TITLE_ATTRIBUTE_PDEF_RATE", "P.Def Rate"},
    {"TEXT_TITLE_ATTRIBUTE_MATK_RATE", "M.Atk Rate"},
    {"TEXT_TITLE_ATTRIBUTE_MDEF_RATE", "M.Def Rate"},
    {"TEXT_TITLE_ATTRIBUTE_SPD_RATE", "Speed Rate"},
    {"TEXT_TITLE_ATTRIBUTE_EVA_RATE", "Evasion Rate"},
    {"TEXT_TITLE_ATTRIBUTE_ACC_RATE", "Accuracy Rate"},
    {"TEXT_TITLE_ATTRIBUTE_CRIT_CHANCE", "Critical Chance"},
    {"TEXT_TITLE_ATTRIBUTE_CRIT_DAMAGE_RATE", "Critical Damage Rate"},
    {"TEXT_TITLE_ATTRIBUTE_BLOCK_CHANCE", "Block Chance"},
    {"TEXT_TITLE_ATTRIBUTE_BLOCK_DAMAGE_RATE", "Block Damage Rate"},
    {"FORMAT_FORMAT_INFO", "{0}{1}"},
    {"FORMAT_FORMAT_ATTRIBUTE", "{0}: {1}{2}"},
    {"FORMAT_FORMAT_BONUS", "{0}{1}"},
    {"ERROR_EMPTY_USERNAME_OR_PASSWORD", "Username or password is empty"},
    {"ERROR_EXISTED_USERNAME", "Username is already used"},
    {"ERROR_EMPTY_PROFILE_NAME", "Name is empty"},
    {"ERROR_EXISTED_PROFILE_NAME", "Name is already used"},
    {"ERROR_INVALID_PROFILE_NAME", "Name is too long or holds characters that cannot be shown"},
    {"ERROR_INVALID_USERNAME_OR_PASSWORD", "Username or password is invalid"},
    {"ERROR_INVALID_LOGIN_TOKEN", "Invalid login token"},
    {"ERROR_INVALID_PLAYER_DATA", "Invalid player data"},
    {"ERROR_INVALID_PLAYER_ITEM_DATA", "Invalid player item data"},
    {"ERROR_INVALID_ITEM_DATA", "Invalid item data"},
    {"ERROR_INVALID_FORMATION_DATA", "Invalid formation data"},
    {"ERROR_INVALID_STAGE_DATA", "Invalid stage data"},
    {"ERROR_INVALID_LOOT_BOX_DATA", "Invalid loot box data"},
    {"ERROR_INVALID_IAP_PACKAGE_DATA", "Invalid IAP package data"},
    {"ERROR_INVALID_EQUIP_POSITION", "Invalid equip position"},
    {"ERROR_INVALID_BATTLE_SESSION", "Invalid battle session"},
    {"ERROR_NOT_ENOUGH_SOFT_CURRENCY", "Not enough Gold(s)"},
    {"ERROR_NOT_ENOUGH_HARD_CURRENCY", "Not enough Gem(s)"},
    {"ERROR_NOT_ENOUGH_STAGE_STAMINA", "Not enough Stamina"},
    {"ERROR_NOT_ENOUGH_ITEMS", "Not enough items"},
    {"ERROR_CANNOT_EVOLVE", "Cannot evolve"},
    {"ERROR_NOT_AVAILABLE", "Services not available"},
    {"ERROR_UNKNOW", "Unknown error"},
};

// The game's own texts come first, in their order; the screens' texts follow them.
TEST(I18nDefaults, EveryKeyAndTextInOrder) {
  const auto& texts = DefaultLocale::Texts();
  // An assert and not an expect: a wrong count ends the test here, so the indexing below cannot
  // run past the table. The copy has 64 entries, so the table must hold 64 plus the number of
  // screen texts.
  ASSERT_EQ(texts.size(), kGolden.size() + ScreenTexts().size());
  for (size_t i = 0; i < kGolden.size(); ++i) {
    // Entries are matched by index, so two swapped entries fail here even though a lookup by key
    // would still find both.
    EXPECT_EQ(texts[i].key, kGolden[i].key) << "entry " << i;
    EXPECT_EQ(texts[i].text, kGolden[i].text) << kGolden[i].key;
  }
  // The screens' part starts right after the copy: screen entry 0 is at index 64, entry 1 at 65.
  // Only keys are compared here; the screens' texts are checked through the lookups of the next
  // test.
  for (size_t i = 0; i < ScreenTexts().size(); ++i)
    EXPECT_EQ(texts[kGolden.size() + i].key, ScreenTexts()[i].key) << "screen entry " << i;
}

TEST_F(I18nTest, StartFillsTheTableWithEveryDefault) {
  // The count catches an entry that the start adds or drops; the lookups below would not notice an
  // extra one.
  EXPECT_EQ(LanguageManager::Texts.size(), DefaultLocale::Texts().size());
  for (const auto& golden : kGolden) EXPECT_EQ(LanguageManager::GetText(golden.key), golden.text);
  for (const auto& screen : ScreenTexts()) EXPECT_EQ(LanguageManager::GetText(screen.key), screen.text);
}

// Game and screen texts share one table and are looked up by key alone, so a key in both lists
// would be ambiguous.
TEST(I18nDefaults, ScreenKeysAreNewAndPrefixed) {
  for (const auto& screen : ScreenTexts()) {
    // A screen key that starts with ERROR_ or VALUE_ fails here.
    EXPECT_TRUE(screen.key.starts_with("TEXT_") || screen.key.starts_with("FORMAT_")) << screen.key;
    // Each screen key is compared with the whole copy; a screen key TEXT_TITLE_LEVEL, for example,
    // would fail against the copy's tenth entry.
    for (const auto& golden : kGolden) EXPECT_NE(screen.key, golden.key) << "a screen text hides a game text";
  }
}

// The constants are listed by hand, so a new one is checked only once it is added here. The copy's
// ERROR_ keys have no entry in this list.
TEST(I18nDefaults, EveryGameTextConstantNamesADefaultKey) {
  const std::string_view constants[] = {GameText::TITLE_INFO_DIALOG,
                                        GameText::TITLE_ERROR_DIALOG,
                                        GameText::TITLE_PROFILE_NAME_DIALOG,
                                        GameText::CONTENT_PROFILE_NAME_DIALOG,
                                        GameText::PLACE_HOLDER_PROFILE_NAME,
                                        GameText::TITLE_SOFT_CURRENCY,
                                        GameText::TITLE_HARD_CURRENCY,
                                        GameText::TITLE_STAGE_STAMINA,
                                        GameText::COMBAT_MISS,
                                        GameText::TITLE_LEVEL,
                                        GameText::TITLE_COLLECT_EXP,
                                        GameText::TITLE_EVOLVE_PRICE,
                                        GameText::TITLE_NEXT_EXP,
                                        GameText::TITLE_REQUIRE_EXP,
                                        GameText::TITLE_PRICE,
                                        GameText::TITLE_REWARD_EXP,
                                        GameText::TITLE_LEVEL_UP_PRICE,
                                        GameText::TITLE_EXP_MAX,
                                        GameText::TITLE_ATTRIBUTE_HP,
                                        GameText::TITLE_ATTRIBUTE_PATK,
                                        GameText::TITLE_ATTRIBUTE_PDEF,
                                        GameText::TITLE_ATTRIBUTE_MATK,
                                        GameText::TITLE_ATTRIBUTE_MDEF,
                                        GameText::TITLE_ATTRIBUTE_SPD,
                                        GameText::TITLE_ATTRIBUTE_EVA,
                                        GameText::TITLE_ATTRIBUTE_ACC,
                                        GameText::TITLE_ATTRIBUTE_HP_RATE,
                                        GameText::TITLE_ATTRIBUTE_PATK_RATE,
                                        GameText::TITLE_ATTRIBUTE_PDEF_RATE,
                                        GameText::TITLE_ATTRIBUTE_MATK_RATE,
                                        GameText::TITLE_ATTRIBUTE_MDEF_RATE,
                                        GameText::TITLE_ATTRIBUTE_SPD_RATE,
                                        GameText::TITLE_ATTRIBUTE_EVA_RATE,
                                        GameText::TITLE_ATTRIBUTE_ACC_RATE,
                                        GameText::TITLE_ATTRIBUTE_CRIT_CHANCE,
                                        GameText::TITLE_ATTRIBUTE_CRIT_DAMAGE_RATE,
                                        GameText::TITLE_ATTRIBUTE_BLOCK_CHANCE,
                                        GameText::TITLE_ATTRIBUTE_BLOCK_DAMAGE_RATE,
                                        GameText::FORMAT_INFO,
                                        GameText::FORMAT_ATTRIBUTE,
                                        GameText::FORMAT_BONUS};
  // Find gives a pointer, and null means that no default has the key. This proves that the key
  // exists, not which text belongs to it.
  for (const auto constant : constants) EXPECT_NE(DefaultLocale::Find(constant), nullptr) << constant;
  // The prefixes are compared as literal values, trailing underscore included, since they are
  // parts of keys and not keys themselves.
  EXPECT_EQ(GameText::TEXT_PREFIX, "TEXT_");
  EXPECT_EQ(GameText::VALUE_PREFIX, "VALUE_");
  EXPECT_EQ(GameText::FORMAT_PREFIX, "FORMAT_");
}

// The currency's name is written out inside the error text and is not filled in from the
// currency's own key, so renaming the currency in a language leaves the error as it was.
TEST_F(I18nTest, NotEnoughTextsKeepTheDefaultCurrencyNames) {
  // The language XX holds this single key, so any other lookup has to fall back to the defaults.
  StartWith({Language{"XX", {{"TEXT_TITLE_SOFT_CURRENCY", "Coins"}}}}, "XX");
  EXPECT_EQ(LanguageManager::GetText("TEXT_TITLE_SOFT_CURRENCY"), "Coins");
  // XX has no text for this key, so the default comes back, still with Gold(s) and not Coins. A
  // language that renames a currency must also bring its own error texts.
  EXPECT_EQ(LanguageManager::GetText("ERROR_NOT_ENOUGH_SOFT_CURRENCY"), "Not enough Gold(s)");
}

}  // namespace
}  // namespace qelvar::i18n
