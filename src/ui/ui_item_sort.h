#pragma once
// The eleven item orders as a choice on screen, and the class filter beside them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/object_handle.h"
#include "player/player_item.h"
#include "ui/ui_item.h"

namespace qelvar::player {
class PlayerCaches;
}
namespace qelvar::platform::widgets {
class Button;
class Text;
}  // namespace qelvar::platform::widgets

namespace qelvar::ui {

enum class ItemSortKind : std::int32_t { Level, SellPrice, RewardExp, Hp, PAtk, PDef, MAtk, MDef, Spd, Eva, Acc };
inline constexpr int kItemSortKinds = 11;

// Sorts with the matching order of the item sorting (items in use first, then the greater key).
void SortItems(ItemSortKind kind, std::vector<player::PlayerItemPtr>& items, const player::PlayerCaches& caches);
// The language key of an order's name.
std::string_view SortTitleKey(ItemSortKind kind);
bool ParseSortKind(std::string_view name, ItemSortKind& out);

// A screen whose list the controls sort and filter.
class UIItemListOwner {
 public:
  virtual ~UIItemListOwner() = default;
  virtual ItemSortKind SortKind() const = 0;
  virtual void SetSortKind(ItemSortKind kind) = 0;
  virtual UIItemListFilterSetting& FilterSetting() = 0;
  // Fills the list again after a change of order or filter.
  virtual void RefreshList() = 0;
};

// Buttons that step through the orders and through the categories of the shown kind of items
// ("All" first), and optionally switch between characters and equipment.
class UIItemListControls : public scene::Component {
 public:
  scene::ComponentHandle<platform::widgets::Button> buttonSort;
  scene::ComponentHandle<platform::widgets::Text> textSort;
  scene::ComponentHandle<platform::widgets::Button> buttonCategory;
  scene::ComponentHandle<platform::widgets::Text> textCategory;
  scene::ComponentHandle<platform::widgets::Button> buttonKind;
  scene::ComponentHandle<platform::widgets::Text> textKind;
  scene::ObjectHandle owner;  // the object of the screen (its component that is a UIItemListOwner)

  void NextSort();
  void NextCategory();
  void NextKind();
  // The categories of the owner's kind in the content, in content order.
  std::vector<std::string> Categories() const;

  void Awake() override;
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);

 private:
  UIItemListOwner* Owner() const;
  void Redraw();
};

}  // namespace qelvar::ui
