#pragma once

namespace qelvar::ui {

// Registers the UI bases for screen files: "UIBase", "UIAnimatorExtension", "UIHistoryManager",
// "UIMessageDialog", "UIInputDialog", "UIDraggable", and the actions screen files wire to
// events: "Show", "Hide" (a panel), "Next" (argument: the panel's path from the top), "Back"
// (a history), "OnClickYes", "OnClickNo", "OnClickCancel" (a dialog). Idempotent.
void RegisterUiComponents();

}  // namespace qelvar::ui
