// One language file: the input is the file's bytes, read as the game reads it and
// checked as the content tool checks it. A language the game accepts is put in
// force and its format texts are used; its file text reads back to the same texts.

#include "fuzz/fuzz_support.h"
#include "i18n/language_file.h"
#include "i18n/language_manager.h"

using namespace qelvar;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLogs();
  i18n::LanguageManager::SetNumberLocale(i18n::MakeDigitGroupLocale(','));
  return 0;
}

namespace {

bool SameTexts(const i18n::Language& a, const i18n::Language& b) {
  if (a.dataList.size() != b.dataList.size()) return false;
  for (size_t i = 0; i < a.dataList.size(); ++i)
    if (a.dataList[i].key != b.dataList[i].key || a.dataList[i].value != b.dataList[i].value) return false;
  return true;
}

void UseFormats() {
  using i18n::LanguageManager;
  (void)LanguageManager::FormatInfo("TEXT_TITLE_ATTRIBUTE_HP", 1234567);
  (void)LanguageManager::FormatInfo("TEXT_TITLE_LEVEL", 0.25f, true);
  (void)LanguageManager::FormatAttribute("TEXT_TITLE_ATTRIBUTE_PATK", 120, -15);
  (void)LanguageManager::FormatAttribute("TEXT_TITLE_ATTRIBUTE_MDEF", 1.5, 0.25, true);
  (void)LanguageManager::FormatBonus(-3);
  (void)LanguageManager::ReplaceFormat("TEXT_TITLE_ATTRIBUTE_HP",
                                       "{TEXT_TITLE_ATTRIBUTE_HP}: {TEXT_TITLE_ATTRIBUTE_HP}");
  (void)LanguageManager::ReplaceFormatAsFormatBonus("TEXT_TITLE_ATTRIBUTE_HP", 42,
                                                    "{TEXT_TITLE_ATTRIBUTE_HP}", false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  for (const auto& issue : i18n::CheckLanguageText(text)) (void)issue;
  std::vector<std::string> messages;
  auto language = i18n::ParseLanguage(text, "fuzz.json", "FUZZ", &messages);
  if (!language) return 0;

  std::vector<std::string> again;
  auto reread = i18n::ParseLanguage(i18n::LanguageToJson(*language), "fuzz.json", "FUZZ", &again);
  fuzz::Expect(reread.has_value(), "a language's own file text reads back");
  fuzz::Expect(SameTexts(*language, *reread), "a language's own file text reads back to the same texts");

  i18n::LanguageManager manager;
  manager.defaultLanguageKey = "FUZZ";
  manager.languageList = {std::move(*language)};
  manager.Start();
  UseFormats();
  return 0;
}
