#pragma once

#include <string>

#include "platform/widgets/input_field.h"
#include "ui/ui_message_dialog.h"

namespace qelvar::ui {

// A message dialog with one text field. Its button actions still read the typed text; the
// text is emptied once the dialog has closed.
class UIInputDialog : public UIMessageDialog {
 public:
  using InputField = platform::widgets::InputField;

  scene::ComponentHandle<InputField> inputContent;
  scene::ComponentHandle<platform::widgets::Text> inputPlaceHolderText;
  std::string defaultPlaceHolder = "Enter text...";
  int defaultCharacterLimit = 0;
  InputField::CharacterValidation defaultCharacterValidation{};
  InputField::ContentType defaultContentType{};
  InputField::InputType defaultInputType{};
  InputField::LineType defaultLineType{};

  void SetInputPropertiesToDefault();

  std::string InputContent() const;
  void SetInputContent(const std::string& value);
  std::string InputPlaceHolder() const;
  void SetInputPlaceHolder(const std::string& value);
  int InputCharacterLimit() const;
  void SetInputCharacterLimit(int value);
  InputField::CharacterValidation InputCharacterValidation() const;
  void SetInputCharacterValidation(InputField::CharacterValidation value);
  InputField::ContentType InputContentType() const;
  void SetInputContentType(InputField::ContentType value);
  InputField::InputType InputInputType() const;
  void SetInputInputType(InputField::InputType value);
  InputField::LineType InputLineType() const;
  void SetInputLineType(InputField::LineType value);

  void Awake() override;
  void Hide() override;
  void Read(scene::JsonReader& reader);

 protected:
  void HideForButton() override { UIBase::Hide(); }
  void AfterButton() override;
  platform::widgets::Selectable* FirstFocus() override;
};

}  // namespace qelvar::ui
