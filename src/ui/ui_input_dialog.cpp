#include "ui/ui_input_dialog.h"

#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/widgets/button.h"
#include "platform/widgets/text.h"

namespace qelvar::ui {

void UIInputDialog::Awake() {
  // Enter in the field answers yes, as it would in a desktop dialog.
  if (InputField* f = inputContent.Get()) f->onSubmit.Attach(this, [this](const std::string&) { OnClickYes(); });
  UIMessageDialog::Awake();
}

void UIInputDialog::SetInputPropertiesToDefault() {
  SetInputPlaceHolder(defaultPlaceHolder);
  SetInputCharacterLimit(defaultCharacterLimit);
  SetInputCharacterValidation(defaultCharacterValidation);
  SetInputContentType(defaultContentType);
  SetInputInputType(defaultInputType);
  SetInputLineType(defaultLineType);
}

std::string UIInputDialog::InputContent() const { return inputContent ? inputContent->GetText() : std::string(); }
void UIInputDialog::SetInputContent(const std::string& value) {
  if (InputField* f = inputContent.Get()) f->SetText(value);
}
std::string UIInputDialog::InputPlaceHolder() const {
  return inputPlaceHolderText ? inputPlaceHolderText->text : std::string();
}
void UIInputDialog::SetInputPlaceHolder(const std::string& value) {
  if (auto* t = inputPlaceHolderText.Get()) t->text = value;
}
int UIInputDialog::InputCharacterLimit() const { return inputContent ? inputContent->characterLimit : 0; }
void UIInputDialog::SetInputCharacterLimit(int value) {
  if (InputField* f = inputContent.Get()) f->characterLimit = value;
}
UIInputDialog::InputField::CharacterValidation UIInputDialog::InputCharacterValidation() const {
  return inputContent ? inputContent->characterValidation : InputField::CharacterValidation{};
}
void UIInputDialog::SetInputCharacterValidation(InputField::CharacterValidation value) {
  if (InputField* f = inputContent.Get()) f->characterValidation = value;
}
UIInputDialog::InputField::ContentType UIInputDialog::InputContentType() const {
  return inputContent ? inputContent->contentType : InputField::ContentType{};
}
void UIInputDialog::SetInputContentType(InputField::ContentType value) {
  if (InputField* f = inputContent.Get()) f->contentType = value;
}
UIInputDialog::InputField::InputType UIInputDialog::InputInputType() const {
  return inputContent ? inputContent->inputType : InputField::InputType{};
}
void UIInputDialog::SetInputInputType(InputField::InputType value) {
  if (InputField* f = inputContent.Get()) f->inputType = value;
}
UIInputDialog::InputField::LineType UIInputDialog::InputLineType() const {
  return inputContent ? inputContent->lineType : InputField::LineType{};
}
void UIInputDialog::SetInputLineType(InputField::LineType value) {
  if (InputField* f = inputContent.Get()) f->lineType = value;
}

void UIInputDialog::Hide() {
  UIBase::Hide();
  SetInputContent("");
}

void UIInputDialog::AfterButton() {
  // A callback that opened the dialog again keeps its fresh text.
  if (!IsVisible()) SetInputContent("");
}

platform::widgets::Selectable* UIInputDialog::FirstFocus() {
  if (InputField* f = inputContent.Get()) return f;
  return UIMessageDialog::FirstFocus();
}

void UIInputDialog::Read(scene::JsonReader& reader) {
  ReadDialog(reader);
  if (reader.Has("inputContent")) reader.ComponentRef("inputContent", inputContent, "InputField");
  if (reader.Has("inputPlaceHolderText")) reader.ComponentRef("inputPlaceHolderText", inputPlaceHolderText, "Text");
  defaultPlaceHolder = reader.String("defaultPlaceHolder", defaultPlaceHolder);
  defaultCharacterLimit = reader.Int("defaultCharacterLimit", defaultCharacterLimit);
  if (reader.Bool("defaultPassword", false)) defaultContentType = InputField::ContentType::Password;
}

}  // namespace qelvar::ui
