/*
 * Exercises the message dialog and the input dialog built on it, both with parts missing and fully
 * wired. Answers come from button presses or from keys sent through the widget system, and each
 * answer hides the dialog and runs an action if one is set. The order of those steps matters,
 * since an action may read the typed text or show the dialog again. Keyboard tests also check that
 * focus and Escape depend on whether the dialog is open.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/scene/world.h"
#include "platform/widgets/button.h"
#include "platform/widgets/canvas.h"
#include "platform/widgets/image.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/text.h"
#include "platform/widgets/widget_system.h"
#include "ui/ui_input_dialog.h"

namespace qelvar::ui {
namespace {

using platform::widgets::Button;
using platform::widgets::InputField;
using platform::widgets::Text;
using platform::widgets::WidgetKey;

// Holds one canvas under which the tests build their dialogs and loose widgets.
class Dialogs : public ::testing::Test {
 protected:
  Dialogs() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    canvas = &world.CreateObject("Canvas");
    canvas->AddComponent<platform::widgets::Canvas>();
  }
  // Creates a child object with one component and returns a handle to it, the form in which a
  // dialog stores its parts.
  template <class T>
  scene::ComponentHandle<T> Make(const char* name, scene::SceneObject& parent) {
    auto& o = world.CreateObject(name, &parent);
    return o.AddComponent<T>().template HandleAs<T>();
  }
  // A dialog with every part wired, created hidden as the game instance's dialogs are.
  UIInputDialog& MakeInputDialog() {
    auto& o = world.CreateObject("InputDialog", canvas);
    // The dialog is filled in before it is attached, since attaching with true creates it at once
    // and it looks at its labels and buttons then. The bare dialogs below show the warnings that
    // come when they are missing.
    auto dialog = std::make_unique<UIInputDialog>();
    dialog->hideOnAwake = true;
    dialog->textTitle = Make<Text>("Title", o);
    dialog->titleContent = Make<Text>("Content", o);
    dialog->buttonYes = Make<Button>("Yes", o);
    dialog->buttonCancel = Make<Button>("Cancel", o);
    dialog->inputContent = Make<InputField>("Input", o);
    dialog->inputPlaceHolderText = Make<Text>("Placeholder", o);
    auto& ref = static_cast<UIInputDialog&>(o.AttachComponent(std::move(dialog), true));
    return ref;
  }
  platform::widgets::WidgetSystem& system() { return platform::widgets::WidgetSystem::Of(world); }
  scene::World world;
  scene::SceneObject* canvas;
};

TEST_F(Dialogs, MissingLabelsAreWarnedAndReadAsEmpty) {
  platform::core::LogCapture capture({.silenceStderr = true});
  auto& o = world.CreateObject("Bare", canvas);
  auto& dialog = o.AddComponent<UIMessageDialog>();
  EXPECT_TRUE(capture.Contains(platform::core::LogLevel::Warning, "`Text Title` for Bare has not been set"));
  EXPECT_TRUE(capture.Contains(platform::core::LogLevel::Warning, "`Text Content` for Bare has not been set"));
  // With no labels to write to, the data goes nowhere, so the getters give empty strings and not
  // the values passed in.
  dialog.SetData({"Title", "Body"});
  EXPECT_EQ(dialog.Title(), "");
  EXPECT_EQ(dialog.Content(), "");
  dialog.OnClickYes();  // no action, no crash
  EXPECT_FALSE(dialog.IsVisible());

  // The same holds without an input field: setters are ignored and getters return an empty string
  // or 0.
  auto& input = world.CreateObject("BareInput", canvas).AddComponent<UIInputDialog>();
  input.SetInputContent("x");
  input.SetInputCharacterLimit(5);
  EXPECT_EQ(input.InputContent(), "");
  EXPECT_EQ(input.InputCharacterLimit(), 0);
  EXPECT_EQ(input.InputPlaceHolder(), "");
}

// The action shows the same dialog again. If hiding came after the action, it would undo that Show
// and the next message would never be seen. The second press has no action and simply leaves the
// dialog hidden.
TEST_F(Dialogs, ButtonsHideFirstSoAnActionCanShowTheNextMessage) {
  auto& dialog = MakeInputDialog();
  dialog.SetData({"T", "C"});
  EXPECT_EQ(dialog.Title(), "T");
  EXPECT_EQ(dialog.Content(), "C");
  int shownAgain = 0;
  dialog.actionYes = [&] {
    ++shownAgain;
    dialog.Show();
  };
  dialog.Show();
  dialog.buttonYes->Press();
  EXPECT_EQ(shownAgain, 1);
  EXPECT_TRUE(dialog.IsVisible());
  dialog.actionYes = {};
  dialog.buttonYes->Press();
  EXPECT_FALSE(dialog.IsVisible());
}

TEST_F(Dialogs, TheYesActionReadsTheTypedTextThenItIsEmptied) {
  auto& dialog = MakeInputDialog();
  dialog.SetInputPropertiesToDefault();
  EXPECT_EQ(dialog.InputPlaceHolder(), "Enter text...");
  // The defaults are copied into the field on request, so changing them takes effect with the next
  // call.
  dialog.defaultCharacterLimit = 12;
  dialog.defaultContentType = InputField::ContentType::Password;
  dialog.SetInputPropertiesToDefault();
  EXPECT_EQ(dialog.InputCharacterLimit(), 12);
  EXPECT_EQ(dialog.InputContentType(), InputField::ContentType::Password);
  dialog.SetInputPlaceHolder("Name");
  EXPECT_EQ(dialog.InputPlaceHolder(), "Name");

  std::string read;
  // The action must run before the field is emptied, otherwise it would read an empty string. The
  // check after the answer shows that the text does not carry over to the next use.
  dialog.actionYes = [&] { read = dialog.InputContent(); };
  dialog.Show();
  EXPECT_EQ(system().Focused(), dialog.inputContent.Get()) << "the field takes the keyboard";
  system().TextInput("Hero");
  system().Key(WidgetKey::Enter);
  EXPECT_EQ(read, "Hero") << "Enter in the field answers yes";
  EXPECT_FALSE(dialog.IsVisible());
  EXPECT_EQ(dialog.InputContent(), "");
}

TEST_F(Dialogs, AnOpenDialogKeepsTabAmongItsWidgets) {
  // A widget outside the dialog gives Tab somewhere else to go, so staying inside can be told
  // apart from having no other choice.
  auto outside = Make<Button>("Outside", *canvas);
  auto& dialog = MakeInputDialog();
  system().Key(WidgetKey::Tab);
  EXPECT_EQ(system().Focused(), outside.Get()) << "closed, it does not trap";
  dialog.Show();
  std::vector<platform::widgets::Selectable*> seen;
  // Four presses over three widgets show the wrap. Showing the dialog puts the focus in the input
  // field, the last in order, so the first Tab already wraps to the yes button.
  for (int i = 0; i < 4; ++i) {
    system().Key(WidgetKey::Tab);
    seen.push_back(system().Focused());
  }
  EXPECT_EQ(seen, (std::vector<platform::widgets::Selectable*>{dialog.buttonYes.Get(), dialog.buttonCancel.Get(),
                                                               dialog.inputContent.Get(), dialog.buttonYes.Get()}));
}

TEST_F(Dialogs, EscapeCancelsTheOpenDialog) {
  auto& dialog = MakeInputDialog();
  int cancelled = 0;
  dialog.actionCancel = [&] { ++cancelled; };
  // Sent while the dialog is still hidden, so a handler that ignored visibility would count a
  // cancel here.
  system().Key(WidgetKey::Escape);
  EXPECT_EQ(cancelled, 0) << "a hidden dialog is not cancelled";
  dialog.Show();
  system().Key(WidgetKey::Escape);  // first ends the edit in the field
  system().Key(WidgetKey::Escape);
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(dialog.IsVisible());
}

}  // namespace
}  // namespace qelvar::ui
