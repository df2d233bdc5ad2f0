/*
 * Turns presses, keys and text into simulated input for the app, then runs frames so that the game
 * can react to it. Objects are looked up by path in the current world at each call, so nothing
 * found is kept across a scene change. Input without a following frame would have no visible
 * effect, which is why each action here ends by advancing the game.
 */
#include "app/ui_driver.h"

#include "app/game_app.h"
#include "platform/input/input.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/text.h"
#include "ui/ui_item.h"

namespace qelvar::app {

using platform::render::Rect;
using platform::render::Vec2;

void UiDriver::Frames(int count) {
  for (int i = 0; i < count; ++i) app_.Frame(frameSeconds_);
}

platform::scene::SceneObject* UiDriver::Find(std::string_view path) const { return app_.World().Find(path); }

bool UiDriver::Shown(std::string_view path) const {
  auto* o = Find(path);
  return o && o->ActiveInHierarchy();
}

std::optional<Rect> UiDriver::RectOf(std::string_view path) const {
  auto* o = Find(path);
  if (!o || !o->ActiveInHierarchy()) return std::nullopt;
  return platform::widgets::ScreenRectOf(*o);
}

std::string UiDriver::TextOf(std::string_view path) const {
  auto* o = Find(path);
  auto* t = o ? o->GetComponent<platform::widgets::Text>() : nullptr;
  return t ? t->text : std::string();
}

// Move, press and release are all sent before the next frame runs. True says that the press was
// sent, not that something at the point reacted to it.
bool UiDriver::ClickAt(Vec2 point) {
  auto& input = app_.Input();
  input.SimulatePointerMove(point);
  input.SimulatePointerDown(point);
  input.SimulatePointerUp(point);
  Settle();
  return true;
}

bool UiDriver::Click(std::string_view path) {
  auto rect = RectOf(path);
  if (!rect || rect->w <= 0 || rect->h <= 0) return false;
  return ClickAt(rect->Center());
}

ui::UIItem* UiDriver::Card(std::string_view listPath, const std::function<bool(const ui::UIItem&)>& which) const {
  auto* list = Find(listPath);
  if (!list) return nullptr;
  for (ui::UIItem* card : list->GetComponentsInChildren<ui::UIItem>())
    if (card->data && which(*card)) return card;
  return nullptr;
}

bool UiDriver::ClickCard(std::string_view listPath, const std::function<bool(const ui::UIItem&)>& which) {
  ui::UIItem* card = Card(listPath, which);
  if (!card) return false;
  return ClickAt(platform::widgets::ScreenRectOf(card->Object()).Center());
}

bool UiDriver::Drag(Vec2 from, Vec2 to) {
  auto& input = app_.Input();
  input.SimulatePointerMove(from);
  input.SimulatePointerDown(from);
  Frames(1);
  // The pointer moves in eighths with a frame after each: from x 0 to x 80 it stops at 10, 20 and
  // so on up to 80, so the last move lands exactly on the target before the release.
  for (int step = 1; step <= 8; ++step) {
    const float t = static_cast<float>(step) / 8;
    input.SimulatePointerMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    Frames(1);
  }
  input.SimulatePointerUp(to);
  Settle();
  return true;
}

void UiDriver::Key(platform::input::KeyCode key, bool shift) {
  auto& input = app_.Input();
  // A modifier must be held in the frame before the key, as a hand would.
  if (shift) {
    input.SimulateKeyDown(platform::input::Key::LeftShift);
    Frames(1);
  }
  input.SimulateKeyDown(key);
  input.SimulateKeyUp(key);
  Frames(1);
  // Shift is let go after the frame that handles the key, or the key would arrive without it.
  if (shift) input.SimulateKeyUp(platform::input::Key::LeftShift);
  Frames(1);
}

void UiDriver::Type(const std::string& utf8) {
  app_.Input().SimulateText(utf8);
  Frames(2);
}

bool UiDriver::Shot(const std::filesystem::path& file, std::string* error) {
  // Taking a picture runs a frame too, so game time moves on by one step.
  return app_.Frame(frameSeconds_, &file, error);
}

std::function<bool(const ui::UIItem&)> CardOf(std::string dataId) {
  // The function keeps its own copy of the id, so it can outlive the caller's string.
  return [dataId = std::move(dataId)](const ui::UIItem& card) { return card.data && card.data->dataId == dataId; };
}

}  // namespace qelvar::app
