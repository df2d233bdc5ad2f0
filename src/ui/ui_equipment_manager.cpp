/*
 * Shows what one character wears and turns presses and drops into equip and take-off calls to the
 * game service. Setup does the redrawing: it reads the player caches, fills the character panel,
 * the slots and the equipment list, and runs on Show and again after a successful call. A piece
 * picked in the list waits in selectedItem_ until a slot is pressed. Slots are made once, in the
 * first Setup that can, and are then refilled. Worn pieces are not moved on the screen ahead of
 * the service's answer.
 */
#include "ui/ui_equipment_manager.h"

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

namespace qelvar::ui {

using player::PlayerItemPtr;

namespace {

player::PlayerCaches* CachesOf(const scene::World& world) {
  GameShell* shell = ShellOf(world);
  return shell ? shell->Caches() : nullptr;
}

}  // namespace

// Refreshes the character panel alone; the slots and the list follow at the next Setup, so set the
// character before Show. A record without character data is kept, but the panel is left empty.
void UIEquipmentManager::SetCharacter(PlayerItemPtr character) {
  character_ = std::move(character);
  UIItem* info = uiCharacterInfo.Get();
  if (!info) return;
  info->SetData(character_ && character_->CharacterData() ? character_ : nullptr);
}

void UIEquipmentManager::Show() {
  UIBase::Show();
  Setup();
}

void UIEquipmentManager::Hide() {
  UIBase::Hide();
  Clear();
}

void UIEquipmentManager::Setup() {
  player::PlayerCaches* caches = CachesOf(World());
  if (!caches) return;
  // The cached record is the latest: a level-up elsewhere replaced it.
  if (character_)
    if (PlayerItemPtr latest = caches->items.Find(character_->id)) character_ = latest;
  if (UIItem* info = uiCharacterInfo.Get())
    info->SetData(character_ && character_->CharacterData() ? character_ : nullptr);

  if (slots_.empty()) {
    for (const auto& entry : uiEquipmentSlotContainers) {
      // An empty position cannot be used: GetEquipmentPosition returns an empty string for an item
      // that is no slot.
      if (entry.equipPosition.empty()) continue;
      bool known = false;
      for (const auto& [position, slot] : slots_) known = known || position == entry.equipPosition;
      // The first container for a position wins; a second slot would show the same piece twice.
      if (known) continue;
      scene::SceneObject* parent = entry.uiContainer.Get();
      scene::SceneObject* made = parent ? World().Instantiate(slotPrefab, parent) : nullptr;
      UIItem* slot = made ? made->GetComponent<UIItem>() : nullptr;
      if (!slot) {
        platform::core::LogWarning("Equipment screen '" + Object().Name() + "' cannot make a slot from '" +
                                   slotPrefab + "'");
        continue;
      }
      if (auto* rt = made->GetComponent<platform::widgets::RectTransform>()) rt->Stretch();
      made->Local().scale = {1, 1, 1};
      made->SetActive(true);
      slot->SetData(nullptr);
      slot->notShowEquippedStatus = true;
      slot->clickMode = UIDataItemClickMode::Default;
      slot->eventClick.Attach(this, [this](UIDataItem<>& ui) { OnClickUIEquipmentSlot(AsItem(ui)); });
      auto slotHandle = slot->HandleAs<UIItem>();
      slot->onItemDropped = [this, slotHandle](UIItem& dropped) {
        UIItem* target = slotHandle.Get();
        if (!target || !character_ || !dropped.data || !dropped.data->EquipmentData()) return;
        // A pick left over would turn the next slot press into another equip.
        ClearSelectedItem();
        Equip(dropped.data->id, GetEquipmentPosition(*target));
      };
      slots_.emplace_back(entry.equipPosition, slotHandle);
    }
  }
  const player::EquippedItemMap worn =
      character_ ? caches->EquippedItems(*character_) : player::EquippedItemMap{};
  for (const auto& [position, handle] : slots_) {
    UIItem* slot = handle.Get();
    if (!slot) continue;
    auto it = worn.find(position);
    PlayerItemPtr piece = it == worn.end() ? nullptr : it->second;
    slot->SetData(piece);
    // A vacant slot is made transparent, while its object stays active.
    slot->SetGraphicsAlpha(piece ? 1.0f : 0.0f);
  }

  if (UIItemList* list = uiEquipmentList.Get()) {
    std::vector<PlayerItemPtr> equipment;
    // Records of other players are passed over, as are items without equipment data.
    for (const PlayerItemPtr& item : caches->items.Values())
      if (item && item->playerId == caches->CurrentPlayerId() && item->EquipmentData()) equipment.push_back(item);
    player::PlayerItemSort::SortLevel(equipment, *caches);
    list->selectable = true;
    list->multipleSelection = false;
    list->eventSelect.Attach(this, [this](UIDataItem<>& ui) { SelectItem(AsItem(ui)); });
    list->eventDeselect.Attach(this, [this](UIDataItem<>& ui) { DeselectItem(AsItem(ui)); });
    // The cards are about to get new records, so a pick kept from before could point at another
    // piece.
    selectedItem_.Reset();
    list->SetListItems(equipment);
  }
}

// Leaves character_ and slots_ in place, so the next Show opens on the same character with the
// same slot objects.
void UIEquipmentManager::Clear() {
  selectedItem_.Reset();
  if (UIItem* info = uiCharacterInfo.Get()) info->SetData(nullptr);
  if (UIItemList* list = uiEquipmentList.Get()) list->ClearListItems();
}

void UIEquipmentManager::ClearSelectedItem() {
  if (UIItem* picked = selectedItem_.Get()) picked->Deselect(true);
  selectedItem_.Reset();
}

std::string UIEquipmentManager::GetEquipmentPosition(const UIItem& ui) const {
  for (const auto& [position, handle] : slots_)
    if (handle.Get() == &ui) return position;
  return {};
}

// With a piece picked, a press equips it here, even over a worn one, and returns at once so that
// the same press cannot also take something off. With nothing picked, a worn piece is taken off
// and a vacant slot does nothing.
void UIEquipmentManager::OnClickUIEquipmentSlot(UIItem& ui) {
  const std::string position = GetEquipmentPosition(ui);
  if (position.empty() || !character_) return;
  if (UIItem* picked = selectedItem_.Get()) {
    const std::string equipmentId = picked->data ? picked->data->id : std::string();
    ClearSelectedItem();
    if (!equipmentId.empty()) Equip(equipmentId, position);
    return;
  }
  if (ui.IsEmpty()) return;
  TakeOff(ui.data->id);
}

void UIEquipmentManager::AfterChange() { Setup(); }

void UIEquipmentManager::Equip(const std::string& equipmentId, const std::string& position) {
  GameShell* shell = ShellOf(World());
  service::BaseGameService* service = shell ? shell->GameService() : nullptr;
  if (!service || !character_ || position.empty()) return;
  // The answer may come after the screen is destroyed, so the callback holds a handle rather than
  // this.
  auto self = HandleAs<UIEquipmentManager>();
  service->Call(
      service::op::EquipItem{.characterId = character_->id, .equipmentId = equipmentId, .equipPosition = position},
      [self, shell](const service::ItemResult& result) {
        // The shell takes the result first: AfterChange redraws from the caches, and the other
        // order would draw the old state.
        shell->OnGameServiceItemResult(result);
        if (UIEquipmentManager* screen = self.Get()) screen->AfterChange();
      },
      [shell](const std::string& error) { shell->OnGameServiceError(error, {}); });
}

void UIEquipmentManager::TakeOff(const std::string& equipmentId) {
  GameShell* shell = ShellOf(World());
  service::BaseGameService* service = shell ? shell->GameService() : nullptr;
  // Needs no character: the request names the piece alone.
  if (!service) return;
  auto self = HandleAs<UIEquipmentManager>();
  service->Call(
      service::op::UnEquipItem{.equipmentId = equipmentId},
      [self, shell](const service::ItemResult& result) {
        shell->OnGameServiceItemResult(result);
        if (UIEquipmentManager* screen = self.Get()) screen->AfterChange();
      },
      [shell](const std::string& error) { shell->OnGameServiceError(error, {}); });
}

void UIEquipmentManager::SelectItem(UIItem& ui) { selectedItem_ = ui.HandleAs<UIItem>(); }

void UIEquipmentManager::DeselectItem(UIItem&) { selectedItem_.Reset(); }

void UIEquipmentManager::Read(scene::JsonReader& reader) {
  ReadBase(reader);
  slotPrefab = reader.String("slotPrefab", slotPrefab);
  auto entries = reader.Items("uiEquipmentSlotContainers");
  // Sized once: the deferred references point into these entries.
  uiEquipmentSlotContainers.assign(entries.size(), {});
  for (std::size_t i = 0; i < entries.size(); ++i) {
    uiEquipmentSlotContainers[i].equipPosition = entries[i].String("equipPosition");
    ReadObject(entries[i], "uiContainer", uiEquipmentSlotContainers[i].uiContainer);
  }
  ReadRef(reader, "uiEquipmentList", uiEquipmentList, "UIItemList");
  ReadRef(reader, "uiCharacterInfo", uiCharacterInfo, "UIItem");
}

}  // namespace qelvar::ui
