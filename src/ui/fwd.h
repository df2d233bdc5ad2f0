#pragma once
// The types of ui, named for headers that only point at them.

namespace qelvar::ui {

class BaseUIExtension;
class GameShell;
class ScreenLoader;
class UIAllPlayerInfo;
class UIAnimatorExtension;
class UIAttributes;
class UIBase;
class UICurrency;
class UIDraggable;
class UIEquipmentManager;
class UIEscapeBack;
class UIFadeIn;
class UIFormation;
class UIFormationManager;
class UIFormationToggle;
class UIHistoryManager;
class UIInputDialog;
class UIInventoryManager;
class UIItem;
class UIItemDrag;
class UIItemEvolve;
class UIItemLevelUp;
class UIItemList;
class UIItemListControls;
class UIItemListOwner;
class UIItemSelection;
class UIItemSell;
class UIItemSkillList;
class UIItemWithMaterials;
class UILanguageText;
class UILevel;
class UIMessageDialog;
class UIModal;
class UIPlayer;
class UIPulse;
class UISettings;
class UISpinner;
class UIStamina;
class UITeamPreview;
struct UIItemListFilter;
struct UIItemListFilterSetting;
// A data item or list of no record type is the untyped base of the typed ones.
template <class T = void>
class UIDataItem;
template <class T = void>
class UIList;
template <class TUIDataItem, class TUIDataItemType>
class UIDataItemList;

}  // namespace qelvar::ui
