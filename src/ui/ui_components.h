#pragma once

namespace qelvar::ui {

// Registers the UI bases for screen files: "UIBase", "UIAnimatorExtension", "UIHistoryManager",
// "UIMessageDialog", "UIInputDialog", "UIDraggable". Idempotent.
void RegisterUiComponents();

}  // namespace qelvar::ui
