#pragma once

#include <gtest/gtest.h>

#include <locale>
#include <string>

#include "i18n/language_manager.h"

namespace qelvar::i18n::testing {

// Digit groups of three with a comma, whatever locales this machine has.
struct CommaGroups : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  std::string do_grouping() const override { return "\3"; }
};

// Every test starts from the English defaults and a comma-grouping locale.
class I18nTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LanguageManager::SetNumberLocale(std::locale(std::locale::classic(), new CommaGroups));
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
