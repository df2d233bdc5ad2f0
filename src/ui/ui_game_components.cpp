#include "ui/ui_game_components.h"

#include "platform/scene/component_registry.h"
#include "platform/scene/world.h"
#include "platform/widgets/widget_actions.h"
#include "ui/game_shell.h"
#include "ui/ui_attributes.h"
#include "ui/ui_currency.h"
#include "ui/ui_equipment_manager.h"
#include "ui/ui_formation_manager.h"
#include "ui/ui_item.h"
#include "ui/ui_item_selection.h"
#include "ui/ui_item_sort.h"
#include "ui/ui_level.h"
#include "ui/ui_player.h"
#include "ui/ui_screen_parts.h"
#include "ui/ui_shop.h"
#include "ui/ui_skill.h"
#include "ui/ui_stage.h"

namespace qelvar::ui {

GameShell* ShellOf(const platform::scene::World& world) { return world.Service<GameShell>(); }

void RegisterGameUiComponents() {
  using platform::scene::ComponentRegistry;
  ComponentRegistry::Register<UIItem>("UIItem");
  ComponentRegistry::Register<UIItemList>("UIItemList");
  ComponentRegistry::Register<UIItemListControls>("UIItemListControls");
  ComponentRegistry::Register<UIAttributes>("UIAttributes");
  ComponentRegistry::Register<UILevel>("UILevel");
  ComponentRegistry::Register<UICurrency>("UICurrency");
  ComponentRegistry::Register<UIStamina>("UIStamina");
  ComponentRegistry::Register<UIPlayer>("UIPlayer");
  ComponentRegistry::Register<UIAllPlayerInfo>("UIAllPlayerInfo");
  ComponentRegistry::Register<UISkill>("UISkill");
  ComponentRegistry::Register<UISkillList>("UISkillList");
  ComponentRegistry::Register<UIItemSkillList>("UIItemSkillList");
  ComponentRegistry::Register<UIItemLevelUp>("UIItemLevelUp");
  ComponentRegistry::Register<UIItemEvolve>("UIItemEvolve");
  ComponentRegistry::Register<UIItemSell>("UIItemSell");
  ComponentRegistry::Register<UIInventoryManager>("UIInventoryManager");
  ComponentRegistry::Register<UIFormationManager>("UIFormationManager");
  ComponentRegistry::Register<UIFormation>("UIFormation");
  ComponentRegistry::Register<UIFormationToggle>("UIFormationToggle");
  ComponentRegistry::Register<UIEquipmentManager>("UIEquipmentManager");
  ComponentRegistry::Register<UILanguageText>("UILanguageText");
  ComponentRegistry::Register<UIFadeIn>("UIFadeIn");
  ComponentRegistry::Register<UISpinner>("UISpinner");
  ComponentRegistry::Register<UIItemDrag>("UIItemDrag");
  ComponentRegistry::Register<UIEscapeBack>("UIEscapeBack");
  ComponentRegistry::Register<UITeamPreview>("UITeamPreview");
  ComponentRegistry::Register<UISettings>("UISettings");
  ComponentRegistry::Register<ScreenLoader>("ScreenLoader");
  ComponentRegistry::Register<UIPulse>("UIPulse");
  ComponentRegistry::Register<UIModal>("UIModal");
  ComponentRegistry::Register<UIStage>("UIStage");
  ComponentRegistry::Register<UIStageList>("UIStageList");
  ComponentRegistry::Register<UIStagePreparation>("UIStagePreparation");
  ComponentRegistry::Register<UIHelperList>("UIHelperList");
  ComponentRegistry::Register<UIFriendList>("UIFriendList");
  ComponentRegistry::Register<UIFriendRequestList>("UIFriendRequestList");
  ComponentRegistry::Register<UIFriendsKeptSwitch>("UIFriendsKeptSwitch");
  ComponentRegistry::Register<UILootBox>("UILootBox");
  ComponentRegistry::Register<UILootBoxList>("UILootBoxList");
  ComponentRegistry::Register<UILootBoxOdds>("UILootBoxOdds");
  ComponentRegistry::Register<UILootBoxManager>("UILootBoxManager");
  ComponentRegistry::Register<UIIapPackage>("UIIapPackage");
  ComponentRegistry::Register<UIIapPackageList>("UIIapPackageList");
  ComponentRegistry::Register<UIIapPackageManager>("UIIapPackageManager");
}

}  // namespace qelvar::ui
