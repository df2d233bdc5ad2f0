#pragma once
// The process-wide text table and the helpers that format numbers and attributes
// with it. Main thread only, like everything that reads it.

#include <functional>
#include <locale>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/language.h"

namespace qelvar::i18n {

using TextTable = std::map<std::string, std::string, std::less<>>;

class LanguageManager {
 public:
  std::string defaultLanguageKey = "ENG";
  std::string newLanguageKey;
  std::vector<Language> languageList;
  std::map<std::string, Language, std::less<>> LanguageMap;

  // The live table every screen reads; empty until a manager starts.
  inline static TextTable Texts;
  // The language last applied; absent until one is.
  inline static std::optional<std::string> CurrentLanguageKey;

  // Refills Texts from the defaults, then lays defaultLanguageKey's texts over them.
  void Start();
  // The first language of languageList with that key, or nullptr.
  const Language* GetLanguageFromList(std::string_view languageKey) const;
  // Authoring: gives newLanguageKey's language an entry for every default text it lacks.
  void AddNewLanguage();

  // The key's text; a key the table lacks falls back to its English default, then to the key.
  static std::string GetText(std::string_view key);

  // A whole number with the locale's digit groups; asPercent multiplies by 100 and appends "%".
  static std::string FormatNumber(int value, bool asPercent = false);
  static std::string FormatNumber(float value, bool asPercent = false);
  static std::string FormatNumber(double value, bool asPercent = false);
  // Digit-grouped with two decimals ("N2"): 1,234.50; NaN and infinities show 0.00.
  static std::string FormatNumber2(double value);

  // The key's text followed by the number, through "FORMAT_FORMAT_INFO".
  static std::string FormatInfo(std::string_view key, int value, bool asPercent = false);
  static std::string FormatInfo(std::string_view key, float value, bool asPercent = false);
  static std::string FormatInfo(std::string_view key, double value, bool asPercent = false);

  // "Title: value+bonus" through "FORMAT_FORMAT_ATTRIBUTE"; no bonus part when it is 0.
  static std::string FormatAttribute(std::string_view key, int value, int bonusValue, bool asPercent = false);
  static std::string FormatAttribute(std::string_view key, float value, float bonusValue,
                                     bool asPercent = false);
  static std::string FormatAttribute(std::string_view key, double value, double bonusValue,
                                     bool asPercent = false);

  // "+n" or "-n" through "FORMAT_FORMAT_BONUS"; empty when the shown number is 0.
  static std::string FormatBonus(int value, bool asPercent = false);
  static std::string FormatBonus(float value, bool asPercent = false);
  static std::string FormatBonus(double value, bool asPercent = false);

  // Every "{key}" in replacingText replaced by the key's text, by value, or by FormatBonus(value).
  static std::string ReplaceFormat(std::string_view key, std::string_view replacingText);
  static std::string ReplaceFormat(std::string_view key, std::string_view value,
                                   std::string_view replacingText);
  static std::string ReplaceFormatAsFormatBonus(std::string_view key, int value,
                                                std::string_view replacingText, bool asPercent);
  static std::string ReplaceFormatAsFormatBonus(std::string_view key, float value,
                                                std::string_view replacingText, bool asPercent);
  static std::string ReplaceFormatAsFormatBonus(std::string_view key, double value,
                                                std::string_view replacingText, bool asPercent);

  // Digit groups follow the device's locale unless one is set here (tests pin it).
  static void SetNumberLocale(const std::locale& locale);
  static const std::locale& NumberLocale();

 private:
  void ChangeLanguage(std::string_view languageKey);
};

// A locale that groups digits by three with `separator`, whatever locales the machine has.
std::locale MakeDigitGroupLocale(char separator);

// The widget side of one shown key: refreshes its text after every language change.
class UILanguageText {
 public:
  std::string dataKey;
  std::string defaultText;
  // The language its text was last set for.
  std::string languageKey;

  // Once per frame. widgetText is the widget's text, or null when it has none.
  void Update(std::string* widgetText);

 private:
  bool hasRun_ = false;
};

}  // namespace qelvar::i18n
