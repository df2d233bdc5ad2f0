/*
 * Covers how LanguageManager builds the table of texts and how labels follow it. Start fills the
 * static Texts from the English defaults, lays the language named by defaultLanguageKey over them
 * and records it in CurrentLanguageKey. Because that state is static, the tests can read it after
 * the manager made by StartWith is gone. UILanguageText compares its own languageKey with the
 * current one to decide when to rewrite its text.
 */
#include <gtest/gtest.h>

#include <string>

#include "i18n/default_locale.h"
#include "i18n/language_manager.h"
#include "i18n_fixture.h"
#include "platform/core/log.h"

namespace qelvar::i18n {
namespace {

using platform::core::LogCapture;
using platform::core::LogLevel;
using testing::I18nTest;

// A partial language on purpose: it lacks most keys and holds one, TEXT_NOT_A_DEFAULT, that the
// English defaults do not have.
Language German() {
  return Language{
      "de", {{"TEXT_TITLE_LEVEL", "Stufe"}, {"TEXT_NOT_A_DEFAULT", "Neu"}, {"TEXT_COMBAT_MISS", "Verfehlt"}}};
}

TEST_F(I18nTest, LanguageReplacesItsKeysOthersFallBackToEnglishUnknownShowTheKey) {
  const size_t defaults = LanguageManager::Texts.size();
  StartWith({German()}, "de");
  EXPECT_EQ(LanguageManager::CurrentLanguageKey, "de");
  EXPECT_EQ(LanguageManager::GetText("TEXT_TITLE_LEVEL"), "Stufe");
  EXPECT_EQ(LanguageManager::GetText("TEXT_TITLE_PRICE"), "Price");
  // A language changes texts but adds no key.
  EXPECT_EQ(LanguageManager::Texts.size(), defaults);
  EXPECT_EQ(LanguageManager::Texts.count("TEXT_NOT_A_DEFAULT"), 0u);
  EXPECT_EQ(LanguageManager::GetText("TEXT_NOT_A_DEFAULT"), "TEXT_NOT_A_DEFAULT");
}

TEST_F(I18nTest, GetTextFallsBackToTheDefaultWhenTheTableLacksAKey) {
  LanguageManager::Texts.erase("TEXT_TITLE_ERROR_DIALOG");
  EXPECT_EQ(LanguageManager::GetText("TEXT_TITLE_ERROR_DIALOG"), "Error");
  // This removes the pattern along with the title, so both must come from the defaults for
  // "Level12" to appear. The next SetUp fills the table again.
  LanguageManager::Texts.clear();
  EXPECT_EQ(LanguageManager::FormatInfo("TEXT_TITLE_LEVEL", 12), "Level12");
}

TEST_F(I18nTest, UnknownDefaultLanguageLeavesTheDefaultsAndTheCurrentKey) {
  StartWith({German()}, "de");
  StartWith({German()}, "ENG");
  EXPECT_EQ(LanguageManager::GetText("TEXT_TITLE_LEVEL"), "Level");
  // The current key names the last language that was found, so after a failed start it can differ
  // from the texts in the table.
  EXPECT_EQ(LanguageManager::CurrentLanguageKey, "de");
}

// No German text may survive the second start: the French list lacks TEXT_TITLE_LEVEL, which has
// to return to English.
TEST_F(I18nTest, ARestartRebuildsTheTableInPlace) {
  StartWith({German()}, "de");
  StartWith({Language{"fr", {{"TEXT_TITLE_PRICE", "Prix"}}}}, "fr");
  EXPECT_EQ(LanguageManager::GetText("TEXT_TITLE_LEVEL"), "Level");
  EXPECT_EQ(LanguageManager::GetText("TEXT_TITLE_PRICE"), "Prix");
}

TEST_F(I18nTest, DuplicatesKeepTheFirst) {
  LogCapture capture({.silenceStderr = true});
  // Two kinds of duplicate at once: a key repeated inside a language, and a language repeated in
  // the list. The warning checked below is about the second.
  StartWith({Language{"de", {{"TEXT_TITLE_LEVEL", "Stufe"}, {"TEXT_TITLE_LEVEL", "Ebene"}}},
             Language{"de", {{"TEXT_TITLE_LEVEL", "Zweite"}}}},
            "de");
  EXPECT_EQ(LanguageManager::GetText("TEXT_TITLE_LEVEL"), "Stufe");
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "\"de\" is listed more than once"));
}

TEST_F(I18nTest, GetLanguageFromListFindsTheFirstWithTheKey) {
  LanguageManager manager;
  manager.languageList = {Language{"de", {}}, Language{"fr", {}}, Language{"de", {{"K", "V"}}}};
  // The result points at the element in the list, not at a copy.
  EXPECT_EQ(manager.GetLanguageFromList("de"), &manager.languageList[0]);
  EXPECT_EQ(manager.GetLanguageFromList("it"), nullptr);
}

TEST_F(I18nTest, AddNewLanguageFillsWhatALanguageLacksInDefaultOrder) {
  LanguageManager manager;
  manager.languageList = {Language{"de", {{"TEXT_TITLE_LEVEL", "Stufe"}}}};
  manager.newLanguageKey = "de";
  manager.AddNewLanguage();
  const auto& defaults = DefaultLocale::Texts();
  const auto& added = manager.languageList[0].dataList;
  ASSERT_EQ(added.size(), defaults.size());
  // Existing entries keep their place at the front and the missing ones are appended, so the first
  // default lands at index 1. TEXT_TITLE_LEVEL is not added a second time, which keeps the size
  // equal to the defaults.
  EXPECT_EQ(added[0].key, "TEXT_TITLE_LEVEL");
  EXPECT_EQ(added[0].value, "Stufe");
  EXPECT_EQ(added[1].key, defaults[0].key);
  EXPECT_EQ(added.back().value, defaults.back().text);

  // A key not yet in the list appends a language holding the default texts. The list may move its
  // storage then, so `added` must not be used from here on.
  manager.newLanguageKey = "fr";
  manager.AddNewLanguage();
  ASSERT_EQ(manager.languageList.size(), 2u);
  EXPECT_EQ(manager.languageList[1].dataList.size(), defaults.size());
  EXPECT_EQ(manager.languageList[1].dataList.front().key, defaults.front().key);
}

TEST_F(I18nTest, AddNewLanguageWithoutAKeyWarnsAndAddsNothing) {
  LogCapture capture({.silenceStderr = true});
  LanguageManager manager;
  manager.AddNewLanguage();
  EXPECT_TRUE(manager.languageList.empty());
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "`New Language Key` is null or empty"));
}

TEST_F(I18nTest, LanguageTextIsSetInTheFirstFrameAndAfterEachLanguageChange) {
  UILanguageText label;
  label.dataKey = "TEXT_TITLE_LEVEL";
  label.defaultText = "Lvl";
  std::string shown;
  // The label has no language key yet, so its first update always writes.
  label.Update(&shown);
  EXPECT_EQ(shown, "Level");

  shown = "changed by hand";
  label.Update(&shown);
  EXPECT_EQ(shown, "changed by hand") << "no language change, no refresh";

  StartWith({German()}, "de");
  label.Update(&shown);
  EXPECT_EQ(shown, "Stufe");
  EXPECT_EQ(label.languageKey, "de");
}

TEST_F(I18nTest, LanguageTextWithAMissingKeyShowsItsDefaultText) {
  UILanguageText label;
  label.dataKey = "TEXT_NOT_A_DEFAULT";
  label.defaultText = "Fallback";
  std::string shown;
  label.Update(&shown);
  // GetText would return the key itself here; the label shows its own default text instead.
  EXPECT_EQ(shown, "Fallback");
  label.Update(nullptr);  // a widget without a text component is left alone
}

}  // namespace
}  // namespace qelvar::i18n
