/*
 * Lets the player place characters on formation boards, with one tab and one board for each usable
 * formation in the database. UIFormationManager makes them on the first showing, keeps one board
 * visible and holds the character picked in the list; UIFormation turns a press or drop on a slot
 * into a service call and redraws its slots from the player caches when the answer comes. Choosing
 * a tab shows its board at once and then tells the service, and an error on the latest choice
 * turns the screen back to the stored formation.
 */
#include "ui/ui_formation_manager.h"

#include "data/game_database.h"
#include "platform/core/log.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/rect_transform.h"
#include "player/player_caches.h"
#include "player/player_item_sort.h"
#include "service/base_game_service.h"
#include "ui/game_shell.h"
#include "ui/ui_read.h"
#include "ui/ui_text_format.h"

namespace qelvar::ui {

using player::PlayerItemPtr;

namespace {

// A made board or slot fills its container.
void Stretch(scene::SceneObject& o) {
  if (auto* rt = o.GetComponent<platform::widgets::RectTransform>()) rt->Stretch();
  o.Local().scale = {1, 1, 1};
  o.SetActive(true);
}

}  // namespace

// ---- tab

platform::widgets::Toggle* UIFormationToggle::Toggle() const {
  return Object().GetComponent<platform::widgets::Toggle>();
}

bool UIFormationToggle::IsOn() const {
  auto* t = Toggle();
  return t && t->IsOn();
}

// With notify false the change does not run onValueChanged, so code can bring a tab in line
// without starting SelectFormation again.
void UIFormationToggle::SetIsOn(bool on, bool notify) {
  if (auto* t = Toggle()) {
    if (notify) {
      t->SetIsOn(on);
    } else {
      t->SetIsOnWithoutNotify(on);
    }
  }
}

void UIFormationToggle::Update(const scene::FrameTime&) {
  if (!formation) return;
  if (auto* t = textTitle.Get()) t->text = formation->title;
  if (auto* i = imageIcon.Get()) i->image = IconAsset(formation->icon);
}

void UIFormationToggle::Read(scene::JsonReader& reader) {
  ReadRef(reader, "textTitle", textTitle, "Text");
  ReadRef(reader, "imageIcon", imageIcon, "Image");
}

// ---- board

void UIFormation::SetFormationData(UIFormationManager& owner) {
  // Presses on slots need this manager for the picked character; a board set up through the other
  // overload alone still accepts drops.
  manager = owner.HandleAs<UIFormationManager>();
  SetFormationData(owner.slotPrefab);
}

// Makes the slots on the first call and redraws them on each one. Set formationName before, since
// the redraw looks the records up by it.
void UIFormation::SetFormationData(const std::string& slotTemplate) {
  slotPrefab = slotTemplate;
  if (slots_.empty()) {
    for (const auto& container : uiContainers) {
      scene::SceneObject* parent = container.Get();
      scene::SceneObject* made = parent ? World().Instantiate(slotPrefab, parent) : nullptr;
      UIItem* slot = made ? made->GetComponent<UIItem>() : nullptr;
      if (!slot) {
        platform::core::LogWarning("Formation board '" + Object().Name() + "' cannot make a slot from '" +
                                   slotPrefab + "'");
        // The index in slots_ is the position sent to the service, so a failed slot keeps an empty
        // place: if container 1 of 0, 1 and 2 fails, the last slot is still position 2.
        slots_.emplace_back();
        continue;
      }
      Stretch(*made);
      slot->SetData(nullptr);
      slot->notShowInTeamStatus = true;
      slot->clickMode = UIDataItemClickMode::Default;
      slot->eventClick.Attach(this, [this](UIDataItem<>& ui) { OnClickUITeamMember(AsItem(ui)); });
      auto slotHandle = slot->HandleAs<UIItem>();
      slot->onItemDropped = [this, slotHandle](UIItem& dropped) {
        UIItem* target = slotHandle.Get();
        if (!target || !dropped.data || !dropped.data->CharacterData()) return;
        if (UIFormationManager* m = manager.Get()) m->ClearSelectedItem();
        PlaceCharacter(dropped.data->id, GetFormationPosition(*target));
      };
      slots_.push_back(slotHandle);
    }
  }
  RedrawSlots();
}

void UIFormation::RedrawSlots() {
  GameShell* shell = ShellOf(World());
  player::PlayerCaches* caches = shell ? shell->Caches() : nullptr;
  for (std::size_t p = 0; p < slots_.size(); ++p) {
    UIItem* slot = slots_[p].Get();
    if (!slot) continue;
    PlayerItemPtr standing;
    if (caches) {
      auto record = caches->Formation(formationName, static_cast<int32_t>(p));
      // A missing record, an empty item id and an id that is not in the item cache all leave the
      // slot vacant.
      if (record && !record->itemId.empty()) standing = caches->items.Find(record->itemId);
    }
    slot->SetData(standing);
    slot->SetGraphicsAlpha(standing ? 1.0f : 0.0f);
  }
}

int UIFormation::GetFormationPosition(const UIItem& ui) const {
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].Get() == &ui) return static_cast<int>(i);
  return -1;
}

void UIFormation::ShowGuideObject() {
  if (auto* o = guideObject.Get()) o->SetActive(true);
}

void UIFormation::HideGuideObject() {
  if (auto* o = guideObject.Get()) o->SetActive(false);
}

// With a character picked, the press places it here and returns, even if the pick has no id, so
// the same press cannot also remove whoever stands here. With nothing picked, an occupied slot is
// emptied.
void UIFormation::OnClickUITeamMember(UIItem& ui) {
  const int position = GetFormationPosition(ui);
  UIFormationManager* owner = manager.Get();
  if (position < 0 || !owner) return;
  if (UIItem* picked = owner->SelectedItem()) {
    const std::string characterId = picked->data ? picked->data->id : std::string();
    owner->ClearSelectedItem();
    if (!characterId.empty()) PlaceCharacter(characterId, position);
    return;
  }
  if (ui.IsEmpty()) return;
  // An empty id means nobody, matching the empty item id that RedrawSlots draws as a vacant slot.
  PlaceCharacter({}, position);
}

void UIFormation::PlaceCharacter(const std::string& characterId, int position) {
  GameShell* shell = ShellOf(World());
  service::BaseGameService* service = shell ? shell->GameService() : nullptr;
  if (!service || position < 0) return;
  auto self = HandleAs<UIFormation>();
  service->Call(
      service::op::SetFormation{.characterId = characterId, .formationName = formationName, .position = position},
      [self, shell](const service::FormationListResult& result) {
        // The answer carries a list of formation records, so once the shell has taken them in the
        // whole board is redrawn, not just the slot pressed.
        shell->OnGameServiceFormationListResult(result);
        if (UIFormation* board = self.Get()) board->RedrawSlots();
      },
      [shell](const std::string& error) { shell->OnGameServiceError(error, {}); });
}

void UIFormation::Read(scene::JsonReader& reader) {
  ReadBase(reader);
  formationName = reader.String("formationName", formationName);
  reader.ObjectRefList("uiContainers", uiContainers);
  ReadObject(reader, "guideObject", guideObject);
  slotPrefab = reader.String("slotPrefab", slotPrefab);
}

// ---- manager

void UIFormationManager::UIFormationToggleData::Select() const {
  if (UIFormationToggle* t = toggler.Get()) t->SetIsOn(true);
}

// Gives null for an unknown or empty name. The pointer leads into toggles_, so use it before
// another entry is added.
const UIFormationManager::UIFormationToggleData* UIFormationManager::Find(const std::string& name) const {
  for (const auto& [id, entry] : toggles_)
    if (id == name) return &entry;
  return nullptr;
}

void UIFormationManager::Show() {
  UIBase::Show();
  Setup();
}

void UIFormationManager::Hide() {
  UIBase::Hide();
  Clear();
}

void UIFormationManager::Setup() {
  GameShell* shell = ShellOf(World());
  player::PlayerCaches* caches = shell ? shell->Caches() : nullptr;
  if (!caches) return;
  // Entered until one showing has made an entry; later showings reuse the tabs and boards.
  if (toggles_.empty()) {
    std::string first;
    for (const data::Formation& formation : caches->Database().stageFormations) {
      if (formation.id.empty() || Find(formation.id)) continue;
      scene::SceneObject* boardObject =
          formationContainer.Get() ? World().Instantiate(formationPrefab, formationContainer.Get()) : nullptr;
      scene::SceneObject* tabObject =
          togglerContainer.Get() ? World().Instantiate(togglePrefab, togglerContainer.Get()) : nullptr;
      UIFormation* board = boardObject ? boardObject->GetComponent<UIFormation>() : nullptr;
      UIFormationToggle* tab = tabObject ? tabObject->GetComponent<UIFormationToggle>() : nullptr;
      if (!board || !tab) {
        platform::core::LogWarning("Formation screen '" + Object().Name() + "' lacks its board or tab template");
        // The same two templates serve all the formations, so the ones after this would fail as
        // well.
        break;
      }
      Stretch(*boardObject);
      tabObject->Local().scale = {1, 1, 1};
      tabObject->SetActive(true);
      // Points into the database's own list, which must stay in place while the tab draws from it
      // on each Update.
      tab->formation = &formation;
      const std::string id = formation.id;
      if (auto* toggle = tab->Toggle())
        toggle->onValueChanged.Attach(this, [this, id](bool on) {
          if (on) SelectFormation(id);
        });
      board->formationName = id;
      board->SetFormationData(*this);
      toggles_.emplace_back(id, UIFormationToggleData{tab->HandleAs<UIFormationToggle>(), board->HandleAs<UIFormation>()});
      if (first.empty()) first = id;
    }
    if (!first.empty()) {
      player::PlayerPtr me = caches->CurrentPlayer();
      // With formations a and b, a stored b opens b; a stored name that is not among them, or no
      // player, opens a.
      std::string chosen = me && Find(me->selectedFormation) ? me->selectedFormation : first;
      // The tab alone would not tell the service when it is already on.
      SelectFormation(chosen);
      // Quiet, because SelectFormation has just made the call that a notifying change would
      // repeat.
      if (const auto* entry = Find(chosen))
        if (UIFormationToggle* t = entry->toggler.Get()) t->SetIsOn(true, false);
    }
  } else {
    // SelectFormation has already dealt with this choice, so the board is shown again without a
    // service call.
    ShowBoard(selected_);
  }
  // Every showing draws the slots again: levels may have changed elsewhere.
  for (const auto& [id, entry] : toggles_)
    if (UIFormation* board = entry.uiFormation.Get()) board->RedrawSlots();

  if (UIItemList* list = uiCharacterList.Get()) {
    std::vector<PlayerItemPtr> characters;
    for (const PlayerItemPtr& item : caches->items.Values())
      if (item && item->playerId == caches->CurrentPlayerId() && item->CharacterData()) characters.push_back(item);
    player::PlayerItemSort::SortLevel(characters, *caches);
    list->selectable = true;
    list->multipleSelection = false;
    list->eventSelect.Attach(this, [this](UIDataItem<>& ui) { SelectItem(AsItem(ui)); });
    list->eventDeselect.Attach(this, [this](UIDataItem<>& ui) { DeselectItem(AsItem(ui)); });
    auto self = HandleAs<UIFormationManager>();
    list->SetListItems(characters, [self](UIItem& card) { card.uiFormationManager = self; });
  }
}

// Boards, tabs and selected_ survive, so the next Show returns to the same formation.
void UIFormationManager::Clear() {
  selectedItem_.Reset();
  for (const auto& [id, entry] : toggles_)
    if (UIFormation* board = entry.uiFormation.Get()) board->HideGuideObject();
  if (UIItemList* list = uiCharacterList.Get()) list->ClearListItems();
}

// Shows one board and hides the others, turning their tabs off quietly. It neither turns on the
// chosen tab nor sets selected_, which is left to the callers, and an unknown name would hide
// every board, so check the name with Find first.
void UIFormationManager::ShowBoard(const std::string& name) {
  for (const auto& [id, entry] : toggles_) {
    UIFormation* board = entry.uiFormation.Get();
    if (id == name) {
      if (board) {
        board->Show();
        // The guide follows the pick: changing tabs with a character picked moves it to the new
        // board.
        if (selectedItem_.Get()) {
          board->ShowGuideObject();
        } else {
          board->HideGuideObject();
        }
      }
    } else {
      if (UIFormationToggle* t = entry.toggler.Get()) t->SetIsOn(false, false);
      if (board) {
        board->HideGuideObject();
        board->Hide();
      }
    }
  }
}

void UIFormationManager::SelectFormation(const std::string& formationName) {
  if (!Find(formationName)) return;
  ShowBoard(formationName);
  selected_ = formationName;
  GameShell* shell = ShellOf(World());
  service::BaseGameService* service = shell ? shell->GameService() : nullptr;
  if (!service) return;
  // Press A is request 1 and press B request 2; when A then fails, 1 no longer matches the counter
  // and the tabs stay on B.
  const uint64_t request = ++selectRequests_;
  auto self = HandleAs<UIFormationManager>();
  service->Call(
      service::op::SelectFormation{.formationName = formationName},
      [shell, formationName](const service::PlayerResult& result) {
        player::PlayerCaches* caches = shell->Caches();
        if (!caches) return;
        // An answer with the current player's record replaces the cached one; otherwise just the
        // selected formation is written into it.
        if (result.player && !result.player->id.empty() && result.player->id == caches->CurrentPlayerId()) {
          caches->SetCurrentPlayer(result.player);
        } else if (player::PlayerPtr me = caches->CurrentPlayer()) {
          me->selectedFormation = formationName;
        }
      },
      [self, shell, request](const std::string& error) {
        shell->OnGameServiceError(error, {});
        UIFormationManager* screen = self.Get();
        player::PlayerCaches* caches = shell->Caches();
        // Only the latest press may turn the tabs back to the formation the battle uses.
        if (!screen || !caches || request != screen->selectRequests_) return;
        player::PlayerPtr me = caches->CurrentPlayer();
        const std::string stored = me ? me->selectedFormation : std::string();
        if (!screen->Find(stored)) return;
        screen->ShowBoard(stored);
        screen->selected_ = stored;
        if (const auto* entry = screen->Find(stored))
          if (UIFormationToggle* t = entry->toggler.Get()) t->SetIsOn(true, false);
      });
}

void UIFormationManager::SelectItem(UIItem& ui) {
  selectedItem_ = ui.HandleAs<UIItem>();
  if (const auto* entry = Find(selected_))
    if (UIFormation* board = entry->uiFormation.Get()) board->ShowGuideObject();
}

void UIFormationManager::DeselectItem(UIItem&) {
  selectedItem_.Reset();
  for (const auto& [id, entry] : toggles_)
    if (UIFormation* board = entry.uiFormation.Get()) board->HideGuideObject();
}

void UIFormationManager::ClearSelectedItem() {
  // The event must fire here: hiding the guides is the work of DeselectItem and is not done in
  // this method.
  if (UIItem* picked = selectedItem_.Get()) picked->Deselect(true);
  selectedItem_.Reset();
}

void UIFormationManager::Read(scene::JsonReader& reader) {
  ReadBase(reader);
  formationPrefab = reader.String("formationPrefab", formationPrefab);
  togglePrefab = reader.String("togglePrefab", togglePrefab);
  // Handed to each board in SetFormationData, in place of the board's own template.
  slotPrefab = reader.String("slotPrefab", slotPrefab);
  ReadObject(reader, "togglerContainer", togglerContainer);
  ReadObject(reader, "formationContainer", formationContainer);
  ReadRef(reader, "uiCharacterList", uiCharacterList, "UIItemList");
}

}  // namespace qelvar::ui
