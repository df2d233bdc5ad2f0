#pragma once

#include <gtest/gtest.h>

#include <locale>
#include <string>

#include "i18n/language_manager.h"

namespace qelvar::i18n::testing {

// Every test starts from the English defaults and a comma-grouping locale.
class I18nTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LanguageManager::SetNumberLocale(MakeDigitGroupLocale(','));
    LanguageManager::CurrentLanguageKey.reset();
    LanguageManager().Start();
  }
  void TearDown() override { LanguageManager::SetNumberLocale(std::locale::classic()); }

  // Starts a manager whose languages are given, applying `key`.
  static void StartWith(std::vector<Language> languages, std::string key) {
    LanguageManager manager;
    manager.languageList = std::move(languages);
    manager.defaultLanguageKey = std::move(key);
    manager.Start();
  }
};

}  // namespace qelvar::i18n::testing
