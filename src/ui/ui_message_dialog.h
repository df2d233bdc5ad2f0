#pragma once

#include <functional>
#include <string>

#include "platform/widgets/fwd.h"
#include "platform/widgets/pointer_handler.h"
#include "ui/ui_base.h"

namespace qelvar::ui {

// A dialog with a title, a text and up to three buttons. The callbacks are written by its
// user before it is shown; each button hides the dialog and then runs its callback, so a
// callback that shows the dialog again (the next queued message) leaves it visible.
class UIMessageDialog : public UIBase,
                        public platform::widgets::CancelHandler,
                        public platform::widgets::FocusScope {
 public:
  struct Data {
    Data(std::string title, std::string content, std::function<void()> actionYes = {},
         std::function<void()> actionNo = {}, std::function<void()> actionCancel = {})
        : title(std::move(title)), content(std::move(content)), actionYes(std::move(actionYes)),
          actionNo(std::move(actionNo)), actionCancel(std::move(actionCancel)) {}
    std::string title;
    std::string content;
    std::function<void()> actionYes;
    std::function<void()> actionNo;
    std::function<void()> actionCancel;
  };

  scene::ComponentHandle<platform::widgets::Text> textTitle;
  scene::ComponentHandle<platform::widgets::Text> titleContent;
  std::function<void()> actionYes;
  std::function<void()> actionNo;
  std::function<void()> actionCancel;
  // Buttons wired to the three handlers when set.
  scene::ComponentHandle<platform::widgets::Button> buttonYes;
  scene::ComponentHandle<platform::widgets::Button> buttonNo;
  scene::ComponentHandle<platform::widgets::Button> buttonCancel;
  // A plain message shows only its first button: no and cancel show only with their action,
  // and the first button's label (textButtonYes) reads okTextKey then, else yesTextKey.
  bool hideButtonsWithoutAction = false;
  scene::ComponentHandle<platform::widgets::Text> textButtonYes;
  std::string yesTextKey = "TEXT_BUTTON_YES";
  std::string okTextKey = "TEXT_BUTTON_OK";

  std::string Title() const;
  void SetTitle(const std::string& value);
  std::string Content() const;
  void SetContent(const std::string& value);
  void SetData(const Data& data);

  void OnClickYes();
  void OnClickNo();
  void OnClickCancel();

  void Awake() override;
  void Show() override;
  // Escape: cancel, or no when there is no cancel button, or yes for a plain message.
  bool OnCancel() override;
  // While open, Tab moves only among the dialog's own widgets.
  bool TrapsFocus() const override;
  void Read(scene::JsonReader& reader);

 protected:
  void ReadDialog(scene::JsonReader& reader);
  // Runs a button: hide (keeping what was typed), the action, then AfterButton.
  void RunButton(const std::function<void()>& action);
  virtual void HideForButton() { UIBase::Hide(); }
  virtual void AfterButton() {}
  // The widget that takes focus when the dialog opens.
  virtual platform::widgets::Selectable* FirstFocus();
};

}  // namespace qelvar::ui
