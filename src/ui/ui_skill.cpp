/*
 * Draws a skill card's title, description and icon, and keeps a list of such cards in step with an
 * item card. The companion list attaches to the item card's update event in Awake, fills itself in
 * Start and on later updates, and detaches in OnDestroy. An item without character data empties
 * and hides the list.
 */
#include "ui/ui_skill.h"

#include "data/base_item.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/world.h"
#include "ui/game_shell.h"
#include "ui/ui_item.h"
#include "ui/ui_read.h"
#include "ui/ui_text_format.h"

namespace qelvar::ui {

template <class TSkill>
void BaseUISkill<TSkill>::SetupInfo(const TSkill* skill) {
  // A null skill blanks all three parts, which is how Clear empties the card.
  if (auto* t = textTitle.Get()) t->text = skill ? skill->title : std::string();
  if (auto* t = textDescription.Get()) t->text = skill ? skill->description : std::string();
  if (auto* i = imageIcon.Get()) i->image = skill ? IconAsset(skill->icon) : std::string();
}

template <class TSkill>
void BaseUISkill<TSkill>::ShowDataOnMessageDialog() {
  if (IsEmpty()) return;
  if (GameShell* shell = ShellOf(this->World()))
    shell->ShowMessageDialog(this->data->title, this->data->description);
}

template <class TSkill>
void BaseUISkill<TSkill>::Awake() {
  UIDataItem<TSkill>::Awake();
  if (auto* b = buttonShowInfo.Get()) b->onClick.Attach(this, [this] { ShowDataOnMessageDialog(); });
}

template <class TSkill>
void BaseUISkill<TSkill>::Read(scene::JsonReader& reader) {
  this->ReadDataItem(reader);
  ReadRef(reader, "textTitle", textTitle, "Text");
  ReadRef(reader, "textDescription", textDescription, "Text");
  ReadRef(reader, "imageIcon", imageIcon, "Image");
  ReadRef(reader, "buttonShowInfo", buttonShowInfo, "Button");
}

// The method bodies are in this source file, so another skill type needs its own line here or its
// users will not link.
template class BaseUISkill<data::Skill>;

void UIItemSkillList::Awake() {
  if (UIItem* item = uiItem.Get()) item->eventUpdate.Attach(this, [this](UIDataItem<>&) { OnItemUpdate(); });
}

void UIItemSkillList::Start() {
  if (!uiItem.Get()) {
    if (UISkillList* list = uiSkillList.Get()) list->Hide();
    return;
  }
  // Covers an item that was set before the handler was attached, for which no further update may
  // come.
  OnItemUpdate();
}

void UIItemSkillList::OnDestroy() {
  // The handler captures this, so it must be removed before the component goes.
  if (UIItem* item = uiItem.Get()) item->eventUpdate.Detach(this);
}

void UIItemSkillList::OnItemUpdate() {
  UISkillList* list = uiSkillList.Get();
  UIItem* item = uiItem.Get();
  if (!list || !item) return;
  const data::CharacterItem* character = item->data ? item->data->CharacterData() : nullptr;
  if (!character) {
    list->ClearListItems();
    list->Hide();
    return;
  }
  list->SetListItems(character->skills);
  list->Show();
}

void UIItemSkillList::Read(scene::JsonReader& reader) {
  ReadRef(reader, "uiItem", uiItem, "UIItem");
  ReadRef(reader, "uiSkillList", uiSkillList, "UISkillList");
}

}  // namespace qelvar::ui
