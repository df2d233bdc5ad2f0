/*
 * Puts a message and its answers on screen and turns a click or a cancel into one callback. The
 * user of the dialog sets texts and actions first, since Show looks at which actions are set to
 * decide which buttons appear and how the first is labelled. Clicks wired in Awake, and OnCancel,
 * meet in RunButton, which hides the dialog, runs the action and then calls AfterButton. The title
 * and content live in the Text widgets themselves, so reading them back depends on those
 * references being set.
 */
#include "ui/ui_message_dialog.h"

#include "i18n/language_manager.h"
#include "platform/core/log.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/button.h"
#include "platform/widgets/text.h"
#include "platform/widgets/widget_system.h"

namespace qelvar::ui {

using platform::widgets::Button;
using platform::widgets::Text;

// An unset reference reads as an empty string, and a value given to the setter meanwhile is
// dropped, as no copy is kept here.
std::string UIMessageDialog::Title() const { return textTitle ? textTitle->text : std::string(); }
void UIMessageDialog::SetTitle(const std::string& value) {
  if (Text* t = textTitle.Get()) t->text = value;
}
std::string UIMessageDialog::Content() const { return titleContent ? titleContent->text : std::string(); }
void UIMessageDialog::SetContent(const std::string& value) {
  if (Text* t = titleContent.Get()) t->text = value;
}

void UIMessageDialog::SetData(const Data& data) {
  SetTitle(data.title);
  SetContent(data.content);
}

void UIMessageDialog::Awake() {
  // A missing text is reported but does not stop the dialog, because the accessors check the
  // reference each time.
  if (!textTitle) platform::core::LogWarning("`Text Title` for " + Object().Name() + " has not been set");
  if (!titleContent) platform::core::LogWarning("`Text Content` for " + Object().Name() + " has not been set");
  if (Button* b = buttonYes.Get()) b->onClick.Attach(this, [this] { OnClickYes(); });
  if (Button* b = buttonNo.Get()) b->onClick.Attach(this, [this] { OnClickNo(); });
  if (Button* b = buttonCancel.Get()) b->onClick.Attach(this, [this] { OnClickCancel(); });
  UIBase::Awake();
}

platform::widgets::Selectable* UIMessageDialog::FirstFocus() { return buttonYes.Get(); }

void UIMessageDialog::Show() {
  if (hideButtonsWithoutAction) {
    // An empty std::function converts to false, so this also brings a button back when a later
    // message does set its action.
    if (Button* b = buttonNo.Get()) b->Object().SetActive(static_cast<bool>(actionNo));
    if (Button* b = buttonCancel.Get()) b->Object().SetActive(static_cast<bool>(actionCancel));
    // With just actionYes set the label comes from okTextKey; once actionNo or actionCancel is set
    // too, there is a real choice and it comes from yesTextKey.
    if (Text* t = textButtonYes.Get())
      t->text = i18n::LanguageManager::GetText(actionNo || actionCancel ? yesTextKey : okTextKey);
  }
  // Buttons are settled before this and focus comes after it, since the focus step below skips a
  // widget that is not yet active.
  UIBase::Show();
  // Keyboard users can answer at once: Enter takes the first choice.
  if (auto* system = World().FindSystem<platform::widgets::WidgetSystem>())
    if (auto* first = FirstFocus(); first && first->IsActiveAndEnabled()) system->SetFocus(first);
}

// The parameter refers to a member such as actionYes. A callback that queues the next message may
// assign that same member, which would destroy the function while it runs, hence the copy.
// AfterButton runs even when the button has no action.
void UIMessageDialog::RunButton(const std::function<void()>& action) {
  std::function<void()> run = action;  // the action may replace the dialog's callbacks
  HideForButton();
  if (run) run();
  AfterButton();
}

void UIMessageDialog::OnClickYes() { RunButton(actionYes); }
void UIMessageDialog::OnClickNo() { RunButton(actionNo); }
void UIMessageDialog::OnClickCancel() { RunButton(actionCancel); }

// Returns false while the dialog is off screen and true once it has answered. A choice counts if
// its button is shown or its action is set, so an action without a button can still be reached.
// With only actionYes set and hideButtonsWithoutAction on, Show has switched the other two off and
// the call ends in OnClickYes.
bool UIMessageDialog::OnCancel() {
  if (!IsVisible() || !Root()->ActiveInHierarchy()) return false;
  // A button hidden for want of its action does not count.
  auto shown = [](const scene::ComponentHandle<Button>& b) { return b.Get() && b->Object().ActiveSelf(); };
  if (shown(buttonCancel) || actionCancel) {
    OnClickCancel();
  } else if (shown(buttonNo) || actionNo) {
    OnClickNo();
  } else {
    OnClickYes();
  }
  return true;
}

// An unset uiExtension does not matter here; one that is set must also be visible, otherwise the
// focus is let go.
bool UIMessageDialog::TrapsFocus() const {
  return IsActiveAndEnabled() && Root()->ActiveInHierarchy() && (!uiExtension || uiExtension->IsVisible());
}

void UIMessageDialog::ReadDialog(scene::JsonReader& reader) {
  ReadBase(reader);
  if (reader.Has("textTitle")) reader.ComponentRef("textTitle", textTitle, "Text");
  if (reader.Has("titleContent")) reader.ComponentRef("titleContent", titleContent, "Text");
  if (reader.Has("buttonYes")) reader.ComponentRef("buttonYes", buttonYes, "Button");
  if (reader.Has("buttonNo")) reader.ComponentRef("buttonNo", buttonNo, "Button");
  if (reader.Has("buttonCancel")) reader.ComponentRef("buttonCancel", buttonCancel, "Button");
  // The current value is passed as the fallback, so a key absent from the screen file keeps the
  // default given in the header.
  hideButtonsWithoutAction = reader.Bool("hideButtonsWithoutAction", hideButtonsWithoutAction);
  if (reader.Has("textButtonYes")) reader.ComponentRef("textButtonYes", textButtonYes, "Text");
  yesTextKey = reader.String("yesTextKey", yesTextKey);
  okTextKey = reader.String("okTextKey", okTextKey);
}

void UIMessageDialog::Read(scene::JsonReader& reader) { ReadDialog(reader); }

}  // namespace qelvar::ui
