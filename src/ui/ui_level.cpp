/*
 * Turns four level numbers into texts and a bar. Set copies the numbers without drawing; Update
 * compares them and the language with what was last drawn and calls Redraw on a difference. Label
 * and image handles that lead nowhere are skipped, so a card can use just some of them.
 */
#include "ui/ui_level.h"

#include <algorithm>

#include "i18n/language_manager.h"
#include "platform/scene/json_reader.h"
#include "platform/widgets/image.h"
#include "platform/widgets/text.h"
#include "ui/ui_read.h"
#include "ui/ui_text_format.h"

namespace qelvar::ui {

using i18n::LanguageManager;
using platform::widgets::Text;

namespace {

void SetText(const scene::ComponentHandle<Text>& label, std::string value) {
  if (Text* t = label.Get()) t->text = std::move(value);
}

}  // namespace

void UILevel::Set(const data::ILevel& from) {
  level = from.Level();
  maxLevel = from.MaxLevel();
  collectExp = from.CollectExp();
  nextExp = from.NextExp();
}

float UILevel::Rate() const {
  // Tested before nextExp, so that a highest level that needs 0 exp shows a full bar and not an
  // empty one.
  if (IsMax()) return 1;
  if (nextExp <= 0) return 0;
  // Collected 30 of 120 gives 0.25; 150 of 120 is cut to 1. The casts keep the division from being
  // done in integers.
  return std::clamp(static_cast<float>(collectExp) / static_cast<float>(nextExp), 0.0f, 1.0f);
}

void UILevel::Redraw() {
  const bool max = IsMax();
  auto number = [this](const char* key, int value) {
    return useFormatForInfo ? LanguageManager::FormatInfo(key, value) : FormatN0(value);
  };
  std::string levelText = number("TEXT_TITLE_LEVEL", level);
  // Appended piece by piece: g++ 12 warns falsely about "/" + std::string at -O2.
  if (showMaxLevelInTextLevel) levelText.append("/").append(FormatN0(maxLevel));
  // A pattern replaces the text built above altogether, so showMaxLevelInTextLevel has no effect
  // when levelFormat is set.
  if (!levelFormat.empty()) levelText = FormatWith(levelFormat, FormatN0(level), FormatN0(maxLevel));
  SetText(textLevel, levelText);
  SetText(textCollectExp, max ? "0" : number("TEXT_TITLE_COLLECT_EXP", collectExp));
  SetText(textNextExp, max ? "0" : number("TEXT_TITLE_NEXT_EXP", nextExp));
  std::string perNext = max ? LanguageManager::GetText("TEXT_TITLE_EXP_MAX") : FormatN0(collectExp);
  if (!max) perNext.append("/").append(FormatN0(nextExp));
  SetText(textCollectPerNextExp, perNext);
  // This component is itself an ILevel, so the shared exp calculation can take it directly.
  SetText(textRequireExp, max ? "0" : number("TEXT_TITLE_REQUIRE_EXP", data::RequireExp(*this)));
  const float rate = Rate();
  SetText(textExpPercent, FormatN2(rate * 100.0).append("%"));
  if (auto* gage = imageExpGage.Get()) {
    gage->filled = true;
    gage->fillAmount = rate;
  }
  // Stored last as the state now on screen. The layout settings aren't part of it, so code that
  // changes levelFormat or one of the flags must call Redraw itself.
  shown_ = {level, maxLevel, collectExp, nextExp, ShownLanguage()};
}

void UILevel::Update(const scene::FrameTime&) {
  // The stored numbers start at -1, so the default values already differ and the first Update
  // draws.
  if (shown_ != Shown{level, maxLevel, collectExp, nextExp, ShownLanguage()}) Redraw();
}

void UILevel::Read(scene::JsonReader& reader) {
  ReadRef(reader, "textLevel", textLevel, "Text");
  ReadRef(reader, "textCollectExp", textCollectExp, "Text");
  ReadRef(reader, "textNextExp", textNextExp, "Text");
  ReadRef(reader, "textCollectPerNextExp", textCollectPerNextExp, "Text");
  ReadRef(reader, "textRequireExp", textRequireExp, "Text");
  ReadRef(reader, "textExpPercent", textExpPercent, "Text");
  ReadRef(reader, "imageExpGage", imageExpGage, "Image");
  showMaxLevelInTextLevel = reader.Bool("showMaxLevelInTextLevel", showMaxLevelInTextLevel);
  useFormatForInfo = reader.Bool("useFormatForInfo", useFormatForInfo);
  levelFormat = reader.String("levelFormat", levelFormat);
}

}  // namespace qelvar::ui
