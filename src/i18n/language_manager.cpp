/*
 * Keeps the shared text table and builds the strings that screens show from it. Start fills the
 * table from the defaults and lays one language over them; from then on lookups, number formats
 * and patterns read that static state, so they need no manager object. Numbers are first brought
 * to a 64-bit whole number, then grouped by the number locale, and only then put into a
 * translatable pattern. Widgets compare the current language key with the one they last saw to
 * know when to fetch their text again.
 */
#include "i18n/language_manager.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "i18n/default_locale.h"
#include "i18n/game_text.h"
#include "platform/core/log.h"

namespace qelvar::i18n {
namespace {

using platform::core::LogWarning;

class DigitGroups : public std::numpunct<char> {
 public:
  explicit DigitGroups(char separator) : separator_(separator) {}

 protected:
  char do_thousands_sep() const override { return separator_; }
  // One character with the value 3, not the digit "3": groups of three that repeat to the left, so
  // 1234567 with "," reads 1,234,567.
  std::string do_grouping() const override { return "\3"; }

 private:
  char separator_;
};

std::locale DeviceLocale() {
  try {
    return std::locale("");
  } catch (const std::runtime_error&) {
    // An environment naming a locale this machine lacks: plain digits then.
    return std::locale::classic();
  }
}

// A function static, so the device's locale is looked up at the first use and not at program
// start. Callers share this one object, and a later SetNumberLocale shows through references they
// already hold.
std::locale& NumberLocaleSlot() {
  static std::locale locale = DeviceLocale();
  return locale;
}

// Fills "{0}".."{2}" in one pass; other braces stay as written, so a translated
// pattern can never make formatting fail, and inserted texts are not rescanned.
std::string FillPattern(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}') {
      const char digit = pattern[i + 1];
      // An index without an argument stays as written: with two arguments, "{2}" is copied
      // through.
      if (digit >= '0' && digit <= '2' && static_cast<size_t>(digit - '0') < args.size()) {
        out += *(args.begin() + (digit - '0'));
        i += 2;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

// from must not be empty, or the search would find the same place forever; Braced gives at least
// "{}". The search goes on in text, never in out, so an inserted text that holds the marker itself
// is not replaced again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  out.append(text, start);
  return out;
}

std::string FormatWhole(std::int64_t value, bool asPercent) {
  std::string text = fmt::format(LanguageManager::NumberLocale(), "{:L}", value);
  if (asPercent) text += '%';
  return text;
}

// The whole number a float shows: halves away from zero, clamped to 64 bits;
// NaN and infinities show 0.
template <class F>
std::int64_t ShownWhole(F value, bool asPercent) {
  // Scales before rounding, so that 0.125 as a percentage becomes 12.5 and shows 13, not 0 or 100.
  if (asPercent) value *= F(100);
  if (!std::isfinite(value)) {
    LogWarning(fmt::format("Cannot format the number {}: shown as 0", value));
    return 0;
  }
  const F rounded = std::round(value);
  // 2^63 is one more than INT64_MAX and exact in both float types, while INT64_MAX itself is not;
  // hence >= here. The lower bound is exactly INT64_MIN, which still fits, hence < there.
  if (rounded >= F(0x1p63)) return INT64_MAX;
  if (rounded < F(-0x1p63)) return INT64_MIN;
  return static_cast<std::int64_t>(rounded);  // -0.0 becomes 0: never "-0"
}

std::string Bonus(std::int64_t shown, bool asPercent) {
  if (shown == 0) return {};
  // The magnitude of INT64_MIN does not fit: clamp it one short.
  const std::int64_t magnitude = shown == INT64_MIN ? INT64_MAX : std::llabs(shown);
  const std::string pattern = LanguageManager::GetText(GameText::FORMAT_BONUS);
  return FillPattern(pattern, {shown > 0 ? "+" : "-", FormatWhole(magnitude, asPercent)});
}

template <class F>
std::string FloatBonus(F value, bool asPercent) {
  // True for zero and for NaN, so a NaN bonus vanishes without the warning ShownWhole would log. A
  // small value such as 0.4 gets past this test, rounds to 0 and is then emptied by Bonus.
  if (!(value > 0) && !(value < 0)) return {};
  return Bonus(ShownWhole(value, asPercent), asPercent);
}

// The strings returned by GetText are temporaries viewed by the argument list. They live until the
// whole return expression is done, so keep the calls inside it.
std::string Info(std::string_view key, const std::string& number) {
  return FillPattern(LanguageManager::GetText(GameText::FORMAT_INFO),
                     {LanguageManager::GetText(key), number});
}

std::string Attribute(std::string_view key, const std::string& number, const std::string& bonus) {
  return FillPattern(LanguageManager::GetText(GameText::FORMAT_ATTRIBUTE),
                     {LanguageManager::GetText(key), number, bonus});
}

std::string Braced(std::string_view key) {
  return fmt::format("{{{}}}", key);
}

}  // namespace

// Refills the table before the language goes on, so no text of an earlier language remains. When
// defaultLanguageKey names no listed language, the table keeps the default texts and
// CurrentLanguageKey does not change.
void LanguageManager::Start() {
  Texts.clear();
  for (const auto& entry : DefaultLocale::Texts()) Texts.emplace(entry.key, entry.text);

  LanguageMap.clear();
  for (const auto& language : languageList) {
    // The first language with a key wins, as for content.
    if (!LanguageMap.emplace(language.languageKey, language).second) {
      LogWarning(
          fmt::format("Language \"{}\" is listed more than once: the first is used", language.languageKey));
    }
  }
  ChangeLanguage(defaultLanguageKey);
}

// Only overwrites, and never restores a default: it relies on Start having just refilled Texts.
// Called on its own, it would leave the earlier language's text wherever the new one has none.
void LanguageManager::ChangeLanguage(std::string_view languageKey) {
  auto found = LanguageMap.find(languageKey);
  if (found == LanguageMap.end()) return;
  CurrentLanguageKey = std::string(languageKey);
  // Holds views into the keys of the found language, so LanguageMap must not change during the
  // loop.
  std::set<std::string_view, std::less<>> replaced;
  for (const auto& data : found->second.dataList) {
    auto text = Texts.find(data.key);
    // A language changes texts but adds no keys; for a key given twice the first wins.
    if (text == Texts.end() || !replaced.insert(data.key).second) continue;
    text->second = data.value;
  }
}

// Searches the authored list and not LanguageMap, so it works before Start. The pointer goes stale
// once languageList grows, as it may in AddNewLanguage.
const Language* LanguageManager::GetLanguageFromList(std::string_view languageKey) const {
  for (const auto& language : languageList) {
    if (language.languageKey == languageKey) return &language;
  }
  return nullptr;
}

void LanguageManager::AddNewLanguage() {
  if (newLanguageKey.empty()) {
    LogWarning("`New Language Key` is null or empty");
    return;
  }
  Language* language = nullptr;
  for (auto& candidate : languageList) {
    if (candidate.languageKey == newLanguageKey) {
      language = &candidate;
      break;
    }
  }
  // The pointer is taken after the list has grown, so it refers to the element's final place. An
  // existing language keeps its texts and only gains the missing keys.
  if (language == nullptr) language = &languageList.emplace_back(Language{newLanguageKey, {}});
  for (const auto& entry : DefaultLocale::Texts()) {
    if (!language->ContainKey(entry.key)) language->dataList.push_back({entry.key, entry.text});
  }
}

std::string LanguageManager::GetText(std::string_view key) {
  if (auto text = Texts.find(key); text != Texts.end()) return text->second;
  if (const std::string* text = DefaultLocale::Find(key)) return *text;
  return std::string(key);
}

std::string LanguageManager::FormatNumber(int value, bool asPercent) {
  std::int64_t whole = value;
  // Widened first, as the product may not fit an int: 30,000,000 gives 3,000,000,000.
  if (asPercent) whole *= 100;
  return FormatWhole(whole, asPercent);
}

std::string LanguageManager::FormatNumber(float value, bool asPercent) {
  return FormatWhole(ShownWhole(value, asPercent), asPercent);
}

std::string LanguageManager::FormatNumber(double value, bool asPercent) {
  return FormatWhole(ShownWhole(value, asPercent), asPercent);
}

std::string LanguageManager::FormatNumber2(double value) {
  if (!std::isfinite(value)) value = 0;
  // Hundredths as a whole number, so the grouping is the locale's and the rounding is one step.
  const double hundredths = std::round(std::abs(value) * 100);
  const auto whole = static_cast<std::int64_t>(std::min(hundredths / 100, 9.0e15));
  const auto cents = static_cast<int>(std::fmod(hundredths, 100));
  // Formats 0.5 only to take its second character, the locale's decimal point.
  const std::string point = fmt::format(NumberLocale(), "{:L}", 0.5).substr(1, 1);
  // The sign depends on the rounded amount, so -0.004 shows 0.00 and not -0.00.
  const bool negative = value < 0 && hundredths > 0;
  return fmt::format("{}{}{}{:02}", negative ? "-" : "", FormatWhole(whole, false), point, cents);
}

std::string LanguageManager::FormatInfo(std::string_view key, int value, bool asPercent) {
  return Info(key, FormatNumber(value, asPercent));
}

std::string LanguageManager::FormatInfo(std::string_view key, float value, bool asPercent) {
  return Info(key, FormatNumber(value, asPercent));
}

std::string LanguageManager::FormatInfo(std::string_view key, double value, bool asPercent) {
  return Info(key, FormatNumber(value, asPercent));
}

// Value and bonus are rounded separately. A zero bonus arrives as an empty string, so the
// pattern's "{2}" simply disappears.
std::string LanguageManager::FormatAttribute(std::string_view key, int value, int bonusValue,
                                             bool asPercent) {
  return Attribute(key, FormatNumber(value, asPercent), FormatBonus(bonusValue, asPercent));
}

std::string LanguageManager::FormatAttribute(std::string_view key, float value, float bonusValue,
                                             bool asPercent) {
  return Attribute(key, FormatNumber(value, asPercent), FormatBonus(bonusValue, asPercent));
}

std::string LanguageManager::FormatAttribute(std::string_view key, double value, double bonusValue,
                                             bool asPercent) {
  return Attribute(key, FormatNumber(value, asPercent), FormatBonus(bonusValue, asPercent));
}

std::string LanguageManager::FormatBonus(int value, bool asPercent) {
  std::int64_t whole = value;
  if (asPercent) whole *= 100;
  return Bonus(whole, asPercent);
}

std::string LanguageManager::FormatBonus(float value, bool asPercent) {
  return FloatBonus(value, asPercent);
}

std::string LanguageManager::FormatBonus(double value, bool asPercent) {
  return FloatBonus(value, asPercent);
}

// Replaces one key per call. When calls are chained for several keys, text inserted by an earlier
// call is searched by the later ones.
std::string LanguageManager::ReplaceFormat(std::string_view key, std::string_view replacingText) {
  return ReplaceAll(replacingText, Braced(key), GetText(key));
}

std::string LanguageManager::ReplaceFormat(std::string_view key, std::string_view value,
                                           std::string_view replacingText) {
  return ReplaceAll(replacingText, Braced(key), value);
}

// A bonus of 0 formats as an empty string, so the marker is removed and the text around it stays.
std::string LanguageManager::ReplaceFormatAsFormatBonus(std::string_view key, int value,
                                                        std::string_view replacingText, bool asPercent) {
  return ReplaceAll(replacingText, Braced(key), FormatBonus(value, asPercent));
}

std::string LanguageManager::ReplaceFormatAsFormatBonus(std::string_view key, float value,
                                                        std::string_view replacingText, bool asPercent) {
  return ReplaceAll(replacingText, Braced(key), FormatBonus(value, asPercent));
}

std::string LanguageManager::ReplaceFormatAsFormatBonus(std::string_view key, double value,
                                                        std::string_view replacingText, bool asPercent) {
  return ReplaceAll(replacingText, Braced(key), FormatBonus(value, asPercent));
}

void LanguageManager::SetNumberLocale(const std::locale& locale) {
  NumberLocaleSlot() = locale;
}

const std::locale& LanguageManager::NumberLocale() {
  return NumberLocaleSlot();
}

// The locale takes ownership of the facet and deletes it with its last copy, so the bare new needs
// no delete. The decimal point remains the classic ".".
std::locale MakeDigitGroupLocale(char separator) {
  return std::locale(std::locale::classic(), new DigitGroups(separator));
}

void UILanguageText::Update(std::string* widgetText) {
  const std::string current = LanguageManager::CurrentLanguageKey.value_or("");
  // hasRun_ is needed because languageKey starts empty and so does current while no language is
  // applied: without it the first text would never be set. Only the language key is compared, so a
  // new dataKey shows after the next language change.
  if (hasRun_ && languageKey == current) return;
  if (widgetText != nullptr) {
    auto text = LanguageManager::Texts.find(dataKey);
    *widgetText = text == LanguageManager::Texts.end() ? defaultText : text->second;
  }
  languageKey = current;
  hasRun_ = true;
}

}  // namespace qelvar::i18n
