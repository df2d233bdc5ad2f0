/*
 * Fills one label, and optionally switches one container, for each attribute in a set. The table
 * from Fields ties it together: a row's index is also the index into texts and containers, its
 * name forms the screen file keys that Read binds, and its member pointer tells UpdateData which
 * value to show.
 */
#include "ui/ui_attributes.h"

#include <string>

#include "i18n/language_manager.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "ui/ui_read.h"

namespace qelvar::ui {

using A = data::CalculationAttributes;

// Built once, on the first call. The number of rows must match kCount: with fewer, the remaining
// entries would hold a null member pointer that UpdateData then dereferences.
const std::array<UIAttributes::Field, UIAttributes::kCount>& UIAttributes::Fields() {
  static const std::array<Field, kCount> fields = {{
      {"Hp", "TEXT_TITLE_ATTRIBUTE_HP", false, &A::hp},
      {"PAtk", "TEXT_TITLE_ATTRIBUTE_PATK", false, &A::pAtk},
      {"PDef", "TEXT_TITLE_ATTRIBUTE_PDEF", false, &A::pDef},
      {"MAtk", "TEXT_TITLE_ATTRIBUTE_MATK", false, &A::mAtk},
      {"MDef", "TEXT_TITLE_ATTRIBUTE_MDEF", false, &A::mDef},
      {"Spd", "TEXT_TITLE_ATTRIBUTE_SPD", false, &A::spd},
      {"Eva", "TEXT_TITLE_ATTRIBUTE_EVA", false, &A::eva},
      {"Acc", "TEXT_TITLE_ATTRIBUTE_ACC", false, &A::acc},
      {"HpRate", "TEXT_TITLE_ATTRIBUTE_HP_RATE", true, &A::hpRate},
      {"PAtkRate", "TEXT_TITLE_ATTRIBUTE_PATK_RATE", true, &A::pAtkRate},
      {"PDefRate", "TEXT_TITLE_ATTRIBUTE_PDEF_RATE", true, &A::pDefRate},
      {"MAtkRate", "TEXT_TITLE_ATTRIBUTE_MATK_RATE", true, &A::mAtkRate},
      {"MDefRate", "TEXT_TITLE_ATTRIBUTE_MDEF_RATE", true, &A::mDefRate},
      {"SpdRate", "TEXT_TITLE_ATTRIBUTE_SPD_RATE", true, &A::spdRate},
      {"EvaRate", "TEXT_TITLE_ATTRIBUTE_EVA_RATE", true, &A::evaRate},
      {"AccRate", "TEXT_TITLE_ATTRIBUTE_ACC_RATE", true, &A::accRate},
      {"CritChance", "TEXT_TITLE_ATTRIBUTE_CRIT_CHANCE", true, &A::critChance},
      {"CritDamageRate", "TEXT_TITLE_ATTRIBUTE_CRIT_DAMAGE_RATE", true, &A::critDamageRate},
      {"BlockChance", "TEXT_TITLE_ATTRIBUTE_BLOCK_CHANCE", true, &A::blockChance},
      {"BlockDamageRate", "TEXT_TITLE_ATTRIBUTE_BLOCK_DAMAGE_RATE", true, &A::blockDamageRate},
  }};
  return fields;
}

void UIAttributes::UpdateData() {
  // Without data the labels show a default-constructed set and are not left with the previous
  // values.
  const A values = data ? *data : A{};
  for (std::size_t i = 0; i < kCount; ++i) {
    const Field& f = Fields()[i];
    const float value = values.*f.member;
    if (auto* t = texts[i].Get()) {
      t->text = useFormatForInfo ? i18n::LanguageManager::FormatInfo(f.titleKey, value, f.asPercent)
                                 : i18n::LanguageManager::FormatNumber(value, f.asPercent);
    }
    // Set in both directions, so a container hidden at zero returns once its value is not. Without
    // hideInfoIfEmpty the containers are never touched.
    if (hideInfoIfEmpty)
      if (auto* c = containers[i].Get()) c->SetActive(value != 0);
  }
}

// Empties the label texts only; containers keep their active state.
void UIAttributes::Clear() {
  for (auto& t : texts)
    if (auto* label = t.Get()) label->text.clear();
}

void UIAttributes::Read(scene::JsonReader& reader) {
  ReadDataItem(reader);
  for (std::size_t i = 0; i < kCount; ++i) {
    // The row named "Hp" binds "textHp" and "containerHp".
    const std::string name(Fields()[i].name);
    ReadRef(reader, "text" + name, texts[i], "Text");
    ReadObject(reader, "container" + name, containers[i]);
  }
  useFormatForInfo = reader.Bool("useFormatForInfo", useFormatForInfo);
  hideInfoIfEmpty = reader.Bool("hideInfoIfEmpty", hideInfoIfEmpty);
}

}  // namespace qelvar::ui
