/*
 * Drives text fields through the widget system as a user would, with clicks, typed text and keys,
 * and checks the stored text, the shown text and the events. A field is a panel with two text
 * children, one for the content and one for the hint, which the field reaches through handles.
 * Typed text goes to whichever field has the focus, so the tests first click a field or set the
 * focus directly. Clicking needs a layout beforehand, while setting the focus does not depend on
 * positions.
 */
#include <gtest/gtest.h>

#include "platform/widgets/input_field.h"
#include "platform/widgets/text.h"
#include "widget_fixture.h"

namespace qelvar::platform::widgets {
namespace {

class InputFields : public testing::WidgetFixture {
 protected:
  // Both children cover the whole 300x40 panel. The field does not find them by name here: it
  // works on the two handles assigned below.
  InputField& MakeField(const char* name, float y) {
    auto& o = Panel(name, 0, y, 300, 40);
    auto& label = Box("Text", 0, 0, 300, 40, &o);
    auto& text = label.AddComponent<Text>();
    auto& hint = Box("Placeholder", 0, 0, 300, 40, &o);
    auto& placeholder = hint.AddComponent<Text>();
    placeholder.text = "Enter text...";
    auto& field = o.AddComponent<InputField>();
    field.textComponent = text.HandleAs<Text>();
    field.placeholder = placeholder.HandleAs<Text>();
    return field;
  }
  void Focus(float y) {
    system().Layout();
    // Fields start at x 0, so this point lies 10 px inside the field placed at y.
    system().Click({10, y + 10});
  }
};

TEST_F(InputFields, TypingNeedsFocusAndTextInputFollowsIt) {
  std::vector<bool> textInput;
  system().textInputHook = [&](bool on) { textInput.push_back(on); };
  auto& field = MakeField("Name", 0);
  std::vector<std::string> changes, ends;
  field.onValueChanged.Attach([&](const std::string& s) { changes.push_back(s); });
  field.onEndEdit.Attach([&](const std::string& s) { ends.push_back(s); });
  // No field has the focus yet, so this text is dropped and is not kept for the field focused
  // later.
  system().TextInput("lost");
  EXPECT_EQ(field.GetText(), "");
  Focus(0);
  system().TextInput("Ab");
  system().TextInput("c");
  system().Key(WidgetKey::Backspace);
  EXPECT_EQ(field.GetText(), "Ab");
  // One change is reported for each TextInput call, not for each character: "Ab" arrives as a
  // single step.
  EXPECT_EQ(changes, (std::vector<std::string>{"Ab", "Abc", "Ab"}));
  EXPECT_EQ(field.textComponent->text, "Ab");
  EXPECT_FALSE(field.placeholder->Object().ActiveSelf());
  // A point outside the field, so the press takes the focus away.
  system().Click({900, 700});
  EXPECT_EQ(ends, std::vector<std::string>{"Ab"}) << "losing focus ends the edit";
  EXPECT_EQ(textInput, (std::vector<bool>{true, false}));
}

TEST_F(InputFields, CaretEditingCountsCharactersNotBytes) {
  auto& field = MakeField("F", 0);
  field.characterLimit = 4;
  Focus(0);
  system().TextInput("héllo");
  EXPECT_EQ(field.GetText(), "héll") << "four characters, five bytes";
  system().Key(WidgetKey::Home);
  system().Key(WidgetKey::Right);
  // The caret stands after "h", so Delete removes the whole two-byte "é". Removing one byte would
  // leave broken UTF-8.
  system().Key(WidgetKey::Delete);
  EXPECT_EQ(field.GetText(), "hll");
  // Three characters are left and the limit is four, so one more fits. It goes in at the caret,
  // between "h" and "ll".
  system().TextInput("ü");
  EXPECT_EQ(field.GetText(), "hüll");
  system().Key(WidgetKey::End);
  system().Key(WidgetKey::Backspace);
  EXPECT_EQ(field.GetText(), "hül");
  // The limit also holds for text set from code, not just for typing.
  field.SetText("abcdef");
  EXPECT_EQ(field.GetText(), "abcd");
}

TEST_F(InputFields, PasswordMaskAndValidation) {
  struct Case {
    InputField::ContentType type;
    InputField::CharacterValidation validation;
    const char* typed;
    const char* kept;
    const char* shown;
  };
  using CT = InputField::ContentType;
  using CV = InputField::CharacterValidation;
  // The filter drops single characters and keeps the rest: in "-12-a3" the second minus and the
  // "a" go, in "1.2.5" the second point. DecimalNumber and Pin filter even with validation None.
  // Masking changes the shown text only, with one star for each character kept.
  const Case cases[] = {
      {.type = CT::Password, .validation = CV::None, .typed = "s3cr t", .kept = "s3cr t", .shown = "******"},
      {.type = CT::Standard, .validation = CV::Integer, .typed = "-12-a3", .kept = "-123", .shown = "-123"},
      {.type = CT::DecimalNumber, .validation = CV::None, .typed = "1.2.5", .kept = "1.25", .shown = "1.25"},
      {.type = CT::Standard, .validation = CV::Alphanumeric, .typed = "a b_9", .kept = "ab9", .shown = "ab9"},
      {.type = CT::Pin, .validation = CV::None, .typed = "12ab", .kept = "12", .shown = "**"},
  };
  for (const auto& c : cases) {
    auto& field = MakeField("F", 0);
    field.contentType = c.type;
    field.characterValidation = c.validation;
    system().SetFocus(&field);
    system().TextInput(c.typed);
    EXPECT_EQ(field.GetText(), c.kept) << c.typed;
    EXPECT_EQ(field.textComponent->text, c.shown) << c.typed;
    // Fields of all cases share one name and place, so each is removed before the next is made.
    world.Destroy(field.Object());
    world.Step(0.01f);
  }
}

TEST_F(InputFields, EnterSubmitsTabMovesOnEscapeEndsTheEdit) {
  auto& user = MakeField("User", 0);
  auto& pass = MakeField("Pass", 50);
  std::vector<std::string> submitted;
  user.onSubmit.Attach([&](const std::string& s) { submitted.push_back(s); });
  Focus(0);
  system().TextInput("ann");
  system().Key(WidgetKey::Tab);
  EXPECT_EQ(system().Focused(), &pass);
  // The second argument turns Tab backwards, so the focus returns to the user field and Enter
  // submits "ann".
  system().Key(WidgetKey::Tab, true);
  system().Key(WidgetKey::Enter);
  EXPECT_EQ(submitted, std::vector<std::string>{"ann"});
  int ended = 0;
  // Attached only now, so the focus changes made by Tab above are not counted.
  pass.onEndEdit.Attach([&](const std::string&) { ++ended; });
  system().SetFocus(&pass);
  system().Key(WidgetKey::Escape);
  EXPECT_EQ(ended, 1);
  pass.lineType = InputField::LineType::MultiLineNewline;
  // The focus is not set again after Escape, so this also relies on the field still receiving keys
  // once its edit has ended.
  system().Key(WidgetKey::Enter);
  EXPECT_EQ(pass.GetText(), "\n") << "a many-line field takes Enter as a new line";
}

}  // namespace
}  // namespace qelvar::platform::widgets
