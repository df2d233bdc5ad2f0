#pragma once
// Plays the game's screens by simulated input only, as a person would: pointer presses on
// what the screen shows, keys and typed text, frame after frame. The tour and the
// end-to-end tests use it; it reads the screen to find where to press.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/input/key_code.h"
#include "platform/render/rect.h"

namespace qelvar::platform::scene {
class SceneObject;
}
namespace qelvar::ui {
class UIItem;
}

namespace qelvar::app {

class GameApp;

class UiDriver {
 public:
  explicit UiDriver(GameApp& app, float frameSeconds = 1.0f / 60.0f) : app_(app), frameSeconds_(frameSeconds) {}

  void Frames(int count);
  // Frames enough for a screen to settle (fade-ins done).
  void Settle() { Frames(settleFrames); }
  int settleFrames = 20;

  platform::scene::SceneObject* Find(std::string_view path) const;
  // Shown: the object and its parents are active.
  bool Shown(std::string_view path) const;
  // The rectangle of the last frame, when the object is shown.
  std::optional<platform::render::Rect> RectOf(std::string_view path) const;
  // The Text of the object (empty when there is none).
  std::string TextOf(std::string_view path) const;

  // Pointer press and release at the middle of a shown object, then the screen settles.
  // False when the object is not on screen.
  bool Click(std::string_view path);
  bool ClickAt(platform::render::Vec2 point);
  bool ClickCard(std::string_view listPath, const std::function<bool(const ui::UIItem&)>& which);
  // Presses on one object, moves in steps and lets go on another.
  bool Drag(platform::render::Vec2 from, platform::render::Vec2 to);
  // The card of a list whose record `which` picks; none when absent.
  ui::UIItem* Card(std::string_view listPath, const std::function<bool(const ui::UIItem&)>& which) const;
  void Key(platform::input::KeyCode key, bool shift = false);
  void Type(const std::string& utf8);

  // Saves the picture of the next frame.
  bool Shot(const std::filesystem::path& file, std::string* error = nullptr);

 private:
  GameApp& app_;
  float frameSeconds_;
};

// A card's record is of this item definition.
std::function<bool(const ui::UIItem&)> CardOf(std::string dataId);

}  // namespace qelvar::app
