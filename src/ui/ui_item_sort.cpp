/*
 * Holds the table of item orders and steps a list screen through orders, categories and kinds. A
 * sort kind is an index into that one table, which gives the sort function, the title key and the
 * name for parsing. The controls keep no order or filter of their own: a click looks up the owner,
 * changes the setting there, has the owner refill its list and then redraws the labels from the
 * owner's state.
 */
#include "ui/ui_item_sort.h"

#include <algorithm>

#include "data/base_item.h"
#include "data/game_database.h"
#include "i18n/language_manager.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/button.h"
#include "platform/widgets/text.h"
#include "player/player_caches.h"
#include "player/player_item_sort.h"
#include "ui/game_shell.h"
#include "ui/ui_read.h"

namespace qelvar::ui {

using player::PlayerItemSort;
using i18n::LanguageManager;

namespace {

struct SortEntry {
  std::string_view name;
  std::string_view titleKey;
  void (*sort)(std::vector<player::PlayerItemPtr>&, const player::PlayerCaches&);
};

// The row number is the ItemSortKind value, so the rows must stand in the order of the enum;
// ParseSortKind relies on the same match to turn a row back into a kind.
constexpr SortEntry kSorts[kItemSortKinds] = {
    {"Level", "TEXT_TITLE_LEVEL", &PlayerItemSort::SortLevel},
    {"SellPrice", "TEXT_SORT_SELL_PRICE", &PlayerItemSort::SortSellPrice},
    {"RewardExp", "TEXT_TITLE_REWARD_EXP", &PlayerItemSort::SortRewardExp},
    {"Hp", "TEXT_TITLE_ATTRIBUTE_HP", &PlayerItemSort::SortHp},
    {"PAtk", "TEXT_TITLE_ATTRIBUTE_PATK", &PlayerItemSort::SortPAtk},
    {"PDef", "TEXT_TITLE_ATTRIBUTE_PDEF", &PlayerItemSort::SortPDef},
    {"MAtk", "TEXT_TITLE_ATTRIBUTE_MATK", &PlayerItemSort::SortMAtk},
    {"MDef", "TEXT_TITLE_ATTRIBUTE_MDEF", &PlayerItemSort::SortMDef},
    {"Spd", "TEXT_TITLE_ATTRIBUTE_SPD", &PlayerItemSort::SortSpd},
    {"Eva", "TEXT_TITLE_ATTRIBUTE_EVA", &PlayerItemSort::SortEva},
    {"Acc", "TEXT_TITLE_ATTRIBUTE_ACC", &PlayerItemSort::SortAcc},
};

// The clamp keeps a number cast to the enum from reading outside the table: 11 gives row 10 (Acc)
// and -1 gives row 0 (Level).
const SortEntry& EntryOf(ItemSortKind kind) {
  const int i = std::clamp(static_cast<int>(kind), 0, kItemSortKinds - 1);
  return kSorts[i];
}

// A category as shown: its first letter in capitals ("warrior" reads "Warrior").
std::string Shown(std::string category) {
  // Only ASCII a to z changes, where the capital lies 32 lower ('w' is 119, 'W' is 87). An empty
  // category must be ruled out before its first character is read.
  if (!category.empty() && category[0] >= 'a' && category[0] <= 'z') category[0] = static_cast<char>(category[0] - 32);
  return category;
}

}  // namespace

void SortItems(ItemSortKind kind, std::vector<player::PlayerItemPtr>& items, const player::PlayerCaches& caches) {
  EntryOf(kind).sort(items, caches);
}

std::string_view SortTitleKey(ItemSortKind kind) { return EntryOf(kind).titleKey; }

// The name must match exactly, case included. When it returns false, out keeps its earlier value,
// so a caller can put a default there first.
bool ParseSortKind(std::string_view name, ItemSortKind& out) {
  for (int i = 0; i < kItemSortKinds; ++i) {
    if (kSorts[i].name == name) {
      out = static_cast<ItemSortKind>(i);
      return true;
    }
  }
  return false;
}

UIItemListOwner* UIItemListControls::Owner() const {
  scene::SceneObject* o = owner.Get();
  if (!o) return nullptr;
  // The owner interface is not itself a component, hence the cast on each component of the object.
  // The first match in component order wins.
  for (const auto& c : o->AllComponents())
    if (auto* found = dynamic_cast<UIItemListOwner*>(c.get())) return found;
  return nullptr;
}

std::vector<std::string> UIItemListControls::Categories() const {
  std::vector<std::string> out;
  UIItemListOwner* o = Owner();
  GameShell* shell = ShellOf(World());
  player::PlayerCaches* caches = shell ? shell->Caches() : nullptr;
  if (!o || !caches) return out;
  const UIItemListFilterSetting& filter = o->FilterSetting();
  for (const data::BaseItem* item : caches->Database().items) {
    if (!item || item->category.empty()) continue;
    // Both flags have to agree with the item. With only showCharacter set, an item that is neither
    // a character nor equipment is left out as well.
    if (item->IsCharacter() != filter.showCharacter || item->IsEquipment() != filter.showEquipment) continue;
    // A linear search rather than a set, because the result has to keep the content order that
    // NextCategory steps through.
    if (std::find(out.begin(), out.end(), item->category) == out.end()) out.push_back(item->category);
  }
  return out;
}

void UIItemListControls::NextSort() {
  UIItemListOwner* o = Owner();
  if (!o) return;
  // Wraps from the last order to the first: Acc is 10, and (10 + 1) % 11 is 0, which is Level.
  o->SetSortKind(static_cast<ItemSortKind>((static_cast<int>(o->SortKind()) + 1) % kItemSortKinds));
  o->RefreshList();
  Redraw();
}

void UIItemListControls::NextCategory() {
  UIItemListOwner* o = Owner();
  if (!o) return;
  const auto categories = Categories();
  // A reference into the owner's filter, so the assignments below change the filter itself. With
  // categories warrior and mage the clicks go from empty (all) to warrior, to mage and back to
  // empty.
  std::string& current = o->FilterSetting().category;
  auto it = std::find(categories.begin(), categories.end(), current);
  // A category that isn't in the list also falls back to empty, and with no categories at all it
  // stays empty.
  if (current.empty()) {
    current = categories.empty() ? std::string() : categories.front();
  } else if (it == categories.end() || it + 1 == categories.end()) {
    current.clear();
  } else {
    current = *(it + 1);
  }
  o->RefreshList();
  Redraw();
}

void UIItemListControls::NextKind() {
  UIItemListOwner* o = Owner();
  if (!o) return;
  UIItemListFilterSetting& filter = o->FilterSetting();
  // After this exactly one of the two flags is set, whatever they were before: if both were on,
  // the screen goes to equipment only.
  const bool characters = !filter.showCharacter;
  filter.showCharacter = characters;
  filter.showEquipment = !characters;
  // A category of the old kind may match nothing in the new one, which would leave the list empty.
  filter.category.clear();
  o->RefreshList();
  Redraw();
}

void UIItemListControls::Redraw() {
  UIItemListOwner* o = Owner();
  if (!o) return;
  const UIItemListFilterSetting& filter = o->FilterSetting();
  if (auto* t = textSort.Get())
    t->text = LanguageManager::GetText("TEXT_SORT") + ": " + LanguageManager::GetText(SortTitleKey(o->SortKind()));
  if (auto* t = textCategory.Get())
    t->text = LanguageManager::GetText("TEXT_FILTER_CATEGORY") + ": " +
              (filter.category.empty() ? LanguageManager::GetText("TEXT_FILTER_ALL") : Shown(filter.category));
  if (auto* t = textKind.Get())
    t->text = LanguageManager::GetText(filter.showCharacter ? "TEXT_MENU_CHARACTERS" : "TEXT_MENU_EQUIPMENT");
}

// The button handles are resolved here, so they must be set before Awake; a button that is absent
// is skipped and its step is then reachable only from code.
void UIItemListControls::Awake() {
  if (auto* b = buttonSort.Get()) b->onClick.Attach(this, [this] { NextSort(); });
  if (auto* b = buttonCategory.Get()) b->onClick.Attach(this, [this] { NextCategory(); });
  if (auto* b = buttonKind.Get()) b->onClick.Attach(this, [this] { NextKind(); });
}

void UIItemListControls::Update(const scene::FrameTime&) {
  // Cheap enough to follow the owner each frame (a card may switch the sell screen's kind).
  Redraw();
}

void UIItemListControls::Read(scene::JsonReader& reader) {
  ReadRef(reader, "buttonSort", buttonSort, "Button");
  ReadRef(reader, "textSort", textSort, "Text");
  ReadRef(reader, "buttonCategory", buttonCategory, "Button");
  ReadRef(reader, "textCategory", textCategory, "Text");
  ReadRef(reader, "buttonKind", buttonKind, "Button");
  ReadRef(reader, "textKind", textKind, "Text");
  ReadObject(reader, "owner", owner);
}

}  // namespace qelvar::ui
