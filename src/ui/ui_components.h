#pragma once

namespace qelvar::ui {

// Registers the UI bases for screen files: "UIBase", "UIAnimatorExtension", "UIHistoryManager",
// "UIMessageDialog", "UIInputDialog", "UIDraggable", and the actions screen files wire to
// events: "Show", "Hide" (a panel), "Next" and "Open" (argument: the panel's path from the top),
// "Back" and "Home" (a history), "OnClickYes", "OnClickNo", "OnClickCancel" (a dialog). Idempotent.
void RegisterUiComponents();

}  // namespace qelvar::ui
