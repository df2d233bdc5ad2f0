#pragma once
// Skill cards: one skill definition's title, description and icon; lists of them, and the
// companion of an item card that lists its character's skills.

#include <functional>
#include <memory>
#include <vector>

#include "data/skill.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/text.h"
#include "ui/ui_data_item.h"
#include "ui/ui_list.h"

namespace qelvar::ui {

class UIItem;

// A definition shown by a card: the database owns it, the card only points at it.
template <class T>
std::shared_ptr<T> Borrowed(const T* definition) {
  return std::shared_ptr<T>(std::shared_ptr<void>(), const_cast<T*>(definition));
}

template <class TSkill>
class BaseUISkill : public UIDataItem<TSkill> {
 public:
  scene::ComponentHandle<platform::widgets::Text> textTitle;
  scene::ComponentHandle<platform::widgets::Text> textDescription;
  scene::ComponentHandle<platform::widgets::Image> imageIcon;
  // A button that shows the skill in the message dialog (optional).
  scene::ComponentHandle<platform::widgets::Button> buttonShowInfo;

  void SetupInfo(const TSkill* skill);
  void UpdateData() override { SetupInfo(this->data.get()); }
  void Clear() override { SetupInfo(nullptr); }
  bool IsEmpty() const override { return !this->data || this->data->Id().empty(); }
  void ShowDataOnMessageDialog();
  void Awake() override;
  void Read(scene::JsonReader& reader);
};

using UISkill = BaseUISkill<data::Skill>;

template <class TUI, class TSkill>
class BaseUISkillList : public UIDataItemList<TUI, TSkill> {
  using Base = UIDataItemList<TUI, TSkill>;

 public:
  using Base::SetListItem;
  // One card per definition of the list's skill type, in order.
  void SetListItems(const std::vector<const data::BaseSkill*>& list,
                    const std::function<void(TUI&)>& onSetListItem = {}) {
    this->ClearListItems();
    for (const data::BaseSkill* entry : list) {
      TUI* card = SetListItem(dynamic_cast<const TSkill*>(entry));
      if (card && onSetListItem) onSetListItem(*card);
    }
  }
  TUI* SetListItem(const TSkill* skill) {
    if (!skill || skill->Id().empty()) return nullptr;
    TUI* card = Base::SetListItem(skill->Id());
    if (card) card->SetData(Borrowed(skill));
    return card;
  }
  void Read(scene::JsonReader& reader) { this->ReadList(reader); }
};

using UISkillList = BaseUISkillList<UISkill, data::Skill>;

// Beside an item card: the skills of the character the card shows; hidden for anything else.
class UIItemSkillList : public scene::Component {
 public:
  scene::ComponentHandle<UIItem> uiItem;
  scene::ComponentHandle<UISkillList> uiSkillList;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Read(scene::JsonReader& reader);

 private:
  void OnItemUpdate();
};

}  // namespace qelvar::ui
