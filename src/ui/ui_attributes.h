#pragma once

#include <array>
#include <string_view>

#include "data/attributes.h"
#include "platform/widgets/text.h"
#include "ui/ui_data_item.h"

namespace qelvar::ui {

// One label (and optional container) per attribute of a set: flat values as numbers, the
// twelve rates and chances as percentages.
class UIAttributes : public UIDataItem<data::CalculationAttributes> {
 public:
  static constexpr std::size_t kCount = 20;
  struct Field {
    std::string_view name;      // as in a screen file: "Hp", "PAtk", ... ("textHp", "containerHp")
    std::string_view titleKey;  // the language key of its title
    bool asPercent;
    float data::CalculationAttributes::*member;
  };
  static const std::array<Field, kCount>& Fields();

  std::array<scene::ObjectHandle, kCount> containers;
  std::array<scene::ComponentHandle<platform::widgets::Text>, kCount> texts;
  bool useFormatForInfo = false;
  bool hideInfoIfEmpty = false;

  void UpdateData() override;
  void Clear() override;
  bool IsEmpty() const override { return false; }
  void Read(scene::JsonReader& reader);
};

}  // namespace qelvar::ui
