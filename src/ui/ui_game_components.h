#pragma once

namespace qelvar::ui {

// Registers the game's screen parts for screen files (after RegisterUiComponents): "UIItem",
// "UIItemList", "UIItemListControls", "UIAttributes", "UILevel", "UICurrency", "UIStamina",
// "UIPlayer", "UIAllPlayerInfo", "UISkill", "UISkillList", "UIItemSkillList", "UIItemLevelUp",
// "UIItemEvolve", "UIItemSell", "UIInventoryManager", "UIFormationManager", "UIFormation",
// "UIFormationToggle", "UIEquipmentManager", "UILanguageText", "UIFadeIn", "UISpinner",
// "UIItemDrag", "UIEscapeBack", "UITeamPreview", "UISettings", "ScreenLoader", "UIPulse", "UIModal". Idempotent.
void RegisterGameUiComponents();

}  // namespace qelvar::ui
