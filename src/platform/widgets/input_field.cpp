/*
 * Edits a UTF-8 string by character: the caret and the limit count code points, and Utf8Offset
 * turns them into byte positions just before the string is changed. Typed text passes the limit
 * and Accepts, while text set by code passes only the limit. Changes end in Refresh, which updates
 * the label and placeholder, and then onValueChanged is raised if the text differs. The editing_
 * flag is set on focus and cleared by whichever of submit, Escape or blur comes first, so one edit
 * raises onEndEdit once.
 */
#include "platform/widgets/input_field.h"

#include <cctype>

#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/widgets/text.h"

namespace qelvar::platform::widgets {
namespace {

// UTF-8 continuation bytes have 10 as their top two bits.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one code point at `i` and moves `i` past it; malformed bytes count as one character.
char32_t NextCodePoint(const std::string& s, std::size_t& i) {
  // Needs i < s.size(). It moves on by at least one byte, so loops over a string end even on
  // malformed input.
  unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  // The shift leaves just the payload bits of the lead byte: 5, 4 or 3 of them for two-, three-
  // and four-byte forms. For C3 A9, extra is 1, C3 gives 3, and (3 << 6) | 0x29 is E9.
  char32_t cp = c & (0x3F >> extra);
  // Stops early at the end of the string or at a byte that is no continuation, so a cut-off
  // sequence does not swallow the character after it.
  for (int k = 0; k < extra && i < s.size() && IsContinuation(static_cast<unsigned char>(s[i])); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}

// The position of a name in the list is cast to the enum, so the lists passed in must follow the
// declaration order: "Pin" is at index 8, which is ContentType::Pin. An unknown name is reported
// and the fallback kept.
template <class E>
E EnumFrom(scene::JsonReader& reader, std::string_view key, std::initializer_list<const char*> names, E fallback) {
  if (!reader.Has(key)) return fallback;
  std::string v = reader.String(key);
  int i = 0;
  for (const char* n : names) {
    if (v == n) return static_cast<E>(i);
    ++i;
  }
  reader.Error(key, "unknown value '" + v + "'");
  return fallback;
}

}  // namespace

std::size_t Utf8Length(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    NextCodePoint(s, i);
    ++n;
  }
  return n;
}

// A count past the end gives the string's size. In "aé" (three bytes), 1 character ends at byte 1
// and 2 characters at byte 3.
std::size_t Utf8Offset(const std::string& s, std::size_t characters) {
  std::size_t i = 0;
  while (characters > 0 && i < s.size()) {
    NextCodePoint(s, i);
    --characters;
  }
  return i;
}

bool InputField::IsPassword() const {
  return contentType == ContentType::Password || contentType == ContentType::Pin ||
         inputType == InputType::Password;
}

std::string InputField::DisplayText() const {
  if (!IsPassword()) return text_;
  std::string mask;
  // Counts characters, not bytes, so "añb" shows three masks although it takes four bytes.
  for (std::size_t i = 0, n = Utf8Length(text_); i < n; ++i) mask += maskCharacter;
  return mask;
}

bool InputField::Accepts(char32_t c, std::size_t at) const {
  // Control characters are refused before any validation; a newline passes only in
  // MultiLineNewline, and must still satisfy the validation below.
  if (c < 0x20 && !(c == '\n' && lineType == LineType::MultiLineNewline)) return false;
  auto validation = characterValidation;
  // A specific content type overrides characterValidation. Standard, Autocorrected, Password and
  // Custom leave the field's own setting in force.
  switch (contentType) {
    case ContentType::IntegerNumber: validation = CharacterValidation::Integer; break;
    case ContentType::DecimalNumber: validation = CharacterValidation::Decimal; break;
    case ContentType::Alphanumeric: validation = CharacterValidation::Alphanumeric; break;
    case ContentType::Name: validation = CharacterValidation::Name; break;
    case ContentType::EmailAddress: validation = CharacterValidation::EmailAddress; break;
    case ContentType::Pin: validation = CharacterValidation::Integer; break;
    default: break;
  }
  bool ascii = c < 0x80;
  // The ascii test must come first: isdigit and isalpha are undefined for values that do not fit
  // an unsigned char.
  bool digit = ascii && std::isdigit(static_cast<int>(c));
  bool alpha = ascii && std::isalpha(static_cast<int>(c));
  switch (validation) {
    case CharacterValidation::None: return true;
    case CharacterValidation::Integer: return digit || (c == '-' && at == 0 && text_.find('-') == std::string::npos);
    case CharacterValidation::Decimal:
      return digit || (c == '-' && at == 0 && text_.find('-') == std::string::npos) ||
             (c == '.' && text_.find('.') == std::string::npos);
    case CharacterValidation::Alphanumeric: return digit || alpha;
    case CharacterValidation::Name: return !digit && (c >= 0x80 || alpha || c == ' ' || c == '\'' || c == '-');
    case CharacterValidation::EmailAddress:
      // Testing ascii before the cast keeps a large code point from being cut down to a char that
      // happens to be in the list.
      return digit || alpha || (ascii && std::string_view("@._-+!#$%&'*/=?^`{|}~").find(static_cast<char>(c)) !=
                                             std::string_view::npos);
  }
  return true;
}

void InputField::SetTextWithoutNotify(std::string value) {
  // Cuts on a character boundary: with a limit of 2, "añb" is resized to 3 bytes, leaving "añ"
  // whole.
  if (characterLimit > 0 && Utf8Length(value) > static_cast<std::size_t>(characterLimit))
    value.resize(Utf8Offset(value, static_cast<std::size_t>(characterLimit)));
  text_ = std::move(value);
  caret_ = Utf8Length(text_);
  Refresh();
}

void InputField::SetText(std::string value) {
  std::string before = text_;
  SetTextWithoutNotify(std::move(value));
  // Compares after trimming: with a limit of 3 and the text "abc", setting "abcd" raises nothing.
  if (text_ != before) onValueChanged.Invoke(text_);
}

void InputField::OnTextInput(const std::string& utf8) {
  if (!IsInteractable()) return;
  std::string before = text_;
  // Each character is judged against the text with the earlier ones already in it, so "1.2.3" put
  // into an empty decimal field becomes "1.23". A refused character is skipped, a reached limit
  // ends the loop, and the whole batch raises at most one change event.
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t start = i;
    char32_t c = NextCodePoint(utf8, i);
    if (characterLimit > 0 && Utf8Length(text_) >= static_cast<std::size_t>(characterLimit)) break;
    if (!Accepts(c, caret_)) continue;
    text_.insert(Utf8Offset(text_, caret_), utf8.substr(start, i - start));
    ++caret_;
  }
  Refresh();
  if (text_ != before) onValueChanged.Invoke(text_);
}

bool InputField::OnKey(WidgetKey key, bool) {
  if (!IsInteractable()) return false;
  std::size_t length = Utf8Length(text_);
  std::string before = text_;
  switch (key) {
    case WidgetKey::Backspace:
      if (caret_ > 0) {
        // Both ends are byte offsets, so a multi-byte character goes as a whole: in "aé" with the
        // caret at 2, bytes 1 to 3 are erased.
        std::size_t from = Utf8Offset(text_, caret_ - 1), to = Utf8Offset(text_, caret_);
        text_.erase(from, to - from);
        --caret_;
      }
      break;
    case WidgetKey::Delete:
      if (caret_ < length) {
        std::size_t from = Utf8Offset(text_, caret_), to = Utf8Offset(text_, caret_ + 1);
        text_.erase(from, to - from);
      }
      break;
    case WidgetKey::Left: if (caret_ > 0) --caret_; break;
    case WidgetKey::Right: if (caret_ < length) ++caret_; break;
    case WidgetKey::Home: caret_ = 0; break;
    case WidgetKey::End: caret_ = length; break;
    case WidgetKey::Escape:
      // Escape ends the edit here; a dialog's cancel needs a second press.
      if (!editing_) return false;
      // Cleared before the event, so a later OnBlur does not raise onEndEdit again. The typed text
      // stays.
      editing_ = false;
      onEndEdit.Invoke(text_);
      return true;
    case WidgetKey::Space: return true;  // typed text brings the space
    default: return false;
  }
  Refresh();
  if (text_ != before) onValueChanged.Invoke(text_);
  return true;
}

void InputField::OnSubmit() {
  if (!IsInteractable()) return;
  if (lineType == LineType::MultiLineNewline) {
    // Going through OnTextInput keeps the limit and the validation in force for the newline too.
    OnTextInput("\n");
    return;
  }
  // Must precede the events: if a handler moves the focus away, OnBlur then finds the edit already
  // ended.
  editing_ = false;
  onSubmit.Invoke(text_);
  onEndEdit.Invoke(text_);
}

void InputField::OnFocus() {
  editing_ = true;
  caret_ = Utf8Length(text_);
}

void InputField::OnBlur() {
  if (!editing_) return;
  editing_ = false;
  onEndEdit.Invoke(text_);
}

void InputField::Refresh() {
  if (Text* t = textComponent.Get()) t->text = DisplayText();
  if (Text* p = placeholder.Get()) p->Object().SetActive(text_.empty());
}

void InputField::Awake() {
  Selectable::Awake();
  // The actions must be read before this runs, as an empty list attaches nothing. The list's
  // address serves as the key, so a second Awake replaces the handler instead of doubling it.
  if (!onSubmitActions.empty())
    onSubmit.Attach(&onSubmitActions, [this](const std::string& text) { InvokeActions(onSubmitActions, text); });
  Refresh();
}

// Fields such as contentType and maskCharacter are public and have no setter, so refreshing each
// frame is what brings a direct change to the label.
void InputField::LateUpdate(const scene::FrameTime&) { Refresh(); }

void InputField::Read(scene::JsonReader& reader) {
  ReadSelectable(reader);
  if (reader.Has("textComponent")) reader.ComponentRef("textComponent", textComponent, "Text");
  if (reader.Has("placeholder")) reader.ComponentRef("placeholder", placeholder, "Text");
  // Written straight to the member, so loading raises no event; the label follows at the next
  // Refresh.
  text_ = reader.String("text", text_);
  caret_ = Utf8Length(text_);
  characterLimit = reader.Int("characterLimit", characterLimit);
  characterValidation = EnumFrom(reader, "characterValidation",
                                 {"None", "Integer", "Decimal", "Alphanumeric", "Name", "EmailAddress"},
                                 characterValidation);
  contentType = EnumFrom(reader, "contentType",
                         {"Standard", "Autocorrected", "IntegerNumber", "DecimalNumber", "Alphanumeric", "Name",
                          "EmailAddress", "Password", "Pin", "Custom"},
                         contentType);
  inputType = EnumFrom(reader, "inputType", {"Standard", "AutoCorrect", "Password"}, inputType);
  lineType = EnumFrom(reader, "lineType", {"SingleLine", "MultiLineSubmit", "MultiLineNewline"}, lineType);
  ReadActions(reader, "onSubmit", onSubmitActions);
}

}  // namespace qelvar::platform::widgets
