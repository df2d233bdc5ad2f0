#pragma once
// The types of ui, named for headers that only point at them.

namespace qelvar::ui {

class UIAnimatorExtension;
class UIBase;
class UIDraggable;
class UIHistoryManager;
class UIInputDialog;
class UIMessageDialog;
// A data item or list of no record type is the untyped base of the typed ones.
template <class T = void>
class UIDataItem;
template <class T = void>
class UIList;
template <class TUIDataItem, class TUIDataItemType>
class UIDataItemList;

}  // namespace qelvar::ui
