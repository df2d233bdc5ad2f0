#pragma once
// Small parts the game's screens are built from: a text from the language table, a fade-in,
// a spinning loading mark, dragging a card onto a slot, Escape as "back" (or "leave"), the
// team of the selected formation, and the settings screen.

#include <string>
#include <vector>

#include "i18n/language_manager.h"
#include "platform/scene/component.h"
#include "platform/scene/object_handle.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/pointer_handler.h"
#include "platform/widgets/text.h"
#include "ui/ui_base.h"
#include "ui/ui_item.h"

namespace qelvar::platform::core {
class Preferences;
}
namespace qelvar::platform::widgets {
class CanvasGroup;
}

namespace qelvar::ui {

class UIHistoryManager;

// A scene's screens: loads each named file of content/screens at the world's top level.
class ScreenLoader : public scene::Component {
 public:
  std::vector<std::string> screens;
  void Awake() override;
  void Read(scene::JsonReader& reader);
};

// Breathes its graphics' alpha between `low` and full (a "click to start" call).
class UIPulse : public scene::Component {
 public:
  float low = 0.35f;
  float period = 1.6f;  // seconds of real time
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);

 private:
  float phase_ = 0;
};

// Shows one key of the language table on the Text of its object, again after every language
// change; `defaultText` when the table lacks the key.
class UILanguageText : public scene::Component {
 public:
  std::string dataKey;
  std::string defaultText;
  std::string argument;  // fills "{0}" of a pattern key ("Chapter {0}")
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);

 private:
  i18n::UILanguageText shown_;
};

// Fades its object in whenever it is shown (through a canvas group on the object).
class UIFadeIn : public scene::Component {
 public:
  float duration = 0.18f;  // seconds of real time
  void OnEnable() override;
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);

 private:
  platform::widgets::CanvasGroup* Group();
  float elapsed_ = 0;
};

// Turns a radial fill round and round while its object is shown (the loading mark).
class UISpinner : public scene::Component {
 public:
  float turnsPerSecond = 0.8f;
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);

 private:
  float phase_ = 0;
};

// Beside an item card: dragging the card shows its icon under the pointer, and dropping it on
// a slot that takes cards hands the card to that slot.
class UIItemDrag : public scene::Component, public platform::widgets::PointerHandler {
 public:
  float ghostSize = 72;  // reference pixels
  bool WantsDrag() const override { return true; }
  void OnBeginDrag(const platform::widgets::PointerEvent& e) override;
  void OnDrag(const platform::widgets::PointerEvent& e) override;
  void OnEndDrag(const platform::widgets::PointerEvent& e) override;
  void OnDisable() override;
  void Read(scene::JsonReader& reader);

 private:
  void MoveGhost(platform::render::Vec2 position);
  void DropGhost();
  scene::ObjectHandle ghost_;
};

// A window over the screen (a dialog that is a list, say): while it is open the keyboard stays
// in it, its first button has the focus, and Escape closes it.
class UIModal : public scene::Component, public platform::widgets::CancelHandler,
                public platform::widgets::FocusScope {
 public:
  scene::ComponentHandle<platform::widgets::Button> firstFocus;
  void OnEnable() override;
  void Update(const scene::FrameTime& time) override;
  bool OnCancel() override;
  bool TrapsFocus() const override;
  void Read(scene::JsonReader& reader);

 private:
  bool focusPending_ = false;
};

// Escape goes back in a panel history; with nothing to go back to it asks before the game ends.
class UIEscapeBack : public scene::Component, public platform::widgets::CancelHandler {
 public:
  scene::ComponentHandle<UIHistoryManager> history;
  bool quitWhenEmpty = true;
  bool OnCancel() override;
  void Read(scene::JsonReader& reader);
};

// The characters of the player's selected formation, as cards (the camp's welcome).
class UITeamPreview : public UIBase {
 public:
  scene::ComponentHandle<UIItemList> uiCharacterList;
  void Show() override;
  void Read(scene::JsonReader& reader);
};

// Language choice, sign-out and leaving the game (the sound channels are their own widgets).
class UISettings : public UIBase {
 public:
  static constexpr const char* PREFS_LANGUAGE = "SETTING_LANGUAGE";
  scene::ComponentHandle<platform::widgets::Button> buttonLanguage;
  scene::ComponentHandle<platform::widgets::Text> textLanguage;
  scene::ComponentHandle<platform::widgets::Button> buttonSignOut;
  scene::ComponentHandle<platform::widgets::Button> buttonQuit;

  // The languages to choose from, in order, and the one in force.
  std::vector<std::string> LanguageKeys() const;
  void NextLanguage();
  void SignOut();

  void Awake() override;
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);
};

// Applies a language by its key and keeps the choice in the preferences.
void ApplyLanguage(i18n::LanguageManager& languages, const std::string& key, platform::core::Preferences* prefs);
// The language's own name ("Deutsch"), or its key.
std::string LanguageName(const i18n::LanguageManager& languages, const std::string& key);

}  // namespace qelvar::ui
