#pragma once

#include <cstdint>
#include <string>

#include "platform/scene/object_handle.h"
#include <vector>

#include "platform/widgets/event.h"
#include "platform/widgets/fwd.h"
#include "platform/widgets/selectable.h"
#include "platform/widgets/widget_actions.h"

namespace qelvar::platform::widgets {

// A one- or many-line text entry. Typed text comes from the platform's text input while
// the field has focus; a password field shows one mask character per character.
class InputField : public Selectable {
 public:
  enum class CharacterValidation : std::int32_t { None, Integer, Decimal, Alphanumeric, Name, EmailAddress };
  enum class ContentType : std::int32_t {
    Standard, Autocorrected, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress, Password, Pin, Custom
  };
  enum class InputType : std::int32_t { Standard, AutoCorrect, Password };
  enum class LineType : std::int32_t { SingleLine, MultiLineSubmit, MultiLineNewline };

  scene::ComponentHandle<Text> textComponent;  // shows the text (or the mask)
  scene::ComponentHandle<Text> placeholder;    // shown while the text is empty
  int characterLimit = 0;                      // 0: no limit (counted in characters, not bytes)
  CharacterValidation characterValidation = CharacterValidation::None;
  ContentType contentType = ContentType::Standard;
  InputType inputType = InputType::Standard;
  LineType lineType = LineType::SingleLine;
  std::string maskCharacter = "*";

  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;  // focus left the field, or Enter/Escape
  Event<const std::string&> onSubmit;   // Enter in a single-line field
  std::vector<ActionBinding> onSubmitActions;  // "onSubmit" in a screen file

  const std::string& GetText() const { return text_; }
  // Sets the text as given (trimmed to the limit), raising onValueChanged when it changed.
  void SetText(std::string value);
  void SetTextWithoutNotify(std::string value);
  bool IsPassword() const;
  // What the label shows: the text or its mask.
  std::string DisplayText() const;
  std::size_t Caret() const { return caret_; }  // in characters

  bool WantsTextInput() const override { return IsFocused(); }
  void OnTextInput(const std::string& utf8) override;
  bool OnKey(WidgetKey key, bool shift) override;
  void OnSubmit() override;
  void OnFocus() override;
  void OnBlur() override;
  void Awake() override;
  void LateUpdate(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);

 private:
  bool Accepts(char32_t c, std::size_t at) const;
  void Refresh();
  std::string text_;
  std::size_t caret_ = 0;
  bool editing_ = false;
};

// UTF-8 helpers for text editing.
std::size_t Utf8Length(const std::string& s);
std::size_t Utf8Offset(const std::string& s, std::size_t characters);

}  // namespace qelvar::platform::widgets
