/*
 * Turns pointer events on screen controls into the simulated input that InputManager holds. A
 * button passes its press and release straight on. The joystick and the swipe area instead open a
 * drag on pointer down, follow that pointer in Update and write axes from it until pointer up
 * closes the drag. The joystick measures from the fixed point where the drag began, the swipe area
 * from the pointer's place one update earlier. An axis keeps its last value until it is written
 * again, so both set their axes to 0 when a drag ends.
 */
#include "util/input_mobile_controls.h"

#include <optional>

#include "platform/input/input.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/canvas.h"
#include "platform/widgets/rect_transform.h"
#include "util/input_manager.h"
#include "util/input_setting_manager.h"

namespace qelvar::util {

using platform::scene::SceneObject;
using platform::scene::Vec2;
namespace widgets = platform::widgets;
namespace input = platform::input;

namespace {

// Where a control's part is on the screen: a widget's rectangle centre, else the
// object's local x and y taken as pixels.
Vec2 ScreenPositionOf(SceneObject& o) {
  if (auto* rt = o.GetComponent<widgets::RectTransform>()) return rt->ScreenRect().Center();
  return {o.Local().position.x, o.Local().position.y};
}

void MoveOnScreen(SceneObject& o, Vec2 p) {
  if (auto* rt = o.GetComponent<widgets::RectTransform>()) {
    auto* canvas = o.GetComponentInParent<widgets::Canvas>();
    float scale = canvas ? canvas->ScaleFactor() : 1.0f;
    platform::render::Rect r = rt->ScreenRect();
    // The move is worked out between centres and applied to the corner: a 50 by 50 rectangle at
    // (100, 200) has its centre at (125, 225), so a move to (145, 205) shifts it by (20, -20) to
    // (120, 180).
    Vec2 d = p - r.Center();
    rt->MoveScreenTopLeftTo({r.x + d.x, r.y + d.y}, scale);
    rt->SetScreenRect({r.x + d.x, r.y + d.y, r.w, r.h});  // read back before the next layout
    return;
  }
  o.Local().position.x = p.x;
  o.Local().position.y = p.y;
}

input::Input* PlatformInput(platform::scene::World& world) { return &input::Input::Of(world); }

// On a phone the pointer of a drag is its touch (by id); elsewhere the mouse.
std::optional<Vec2> DragPointer(platform::scene::World& world, int touchId) {
  input::Input* in = PlatformInput(world);
  if (!in->isMobilePlatform) return in->MousePosition();
  // When no touch has this id there is no pointer; Update then skips the frame and the axes keep
  // their values.
  if (const input::Touch* t = in->FindTouch(touchId)) return t->position;
  return std::nullopt;
}

// The id of the touch that pressed at `p`: the nearest one, new touches first.
int TouchIdAt(platform::scene::World& world, Vec2 p) {
  input::Input* in = PlatformInput(world);
  int best = 0;
  // A negative distance marks that no touch has been taken yet. With no touches at all the result
  // is id 0.
  float bestDistance = -1;
  bool bestNew = false;
  for (int i = 0; i < in->TouchCount(); ++i) {
    input::Touch t = in->GetTouch(i);
    bool isNew = t.phase == input::TouchPhase::Began;
    float d = (t.position - p).SqrLength();
    // A new touch beats a held one at any distance, and distance decides between touches of the
    // same kind. With a held touch at squared distance 4 and a new one at 100, the new one wins,
    // and a held one at 1 cannot take it back.
    if (bestDistance < 0 || (isNew && !bestNew) || (isNew == bestNew && d < bestDistance)) {
      best = t.id;
      bestDistance = d;
      bestNew = isNew;
    }
  }
  return best;
}

}  // namespace

// ---- button ----

void MobileInputButton::Awake() { InputManager::UseWorld(World()); }
void MobileInputButton::OnPointerDown(const widgets::PointerEvent&) { InputManager::SetButtonDown(keyName); }
void MobileInputButton::OnPointerUp(const widgets::PointerEvent&) { InputManager::SetButtonUp(keyName); }
void MobileInputButton::Read(platform::scene::JsonReader& r) { keyName = r.String("keyName"); }

// ---- joystick ----

void MobileMovementJoystick::Awake() { InputManager::UseWorld(World()); }

void MobileMovementJoystick::Start() {
  SceneObject* stick = movementController.Get();
  if (!stick) return;
  Vec2 stickAt = ScreenPositionOf(*stick);
  // Kept so that the background follows the stick at the same spacing: with the stick at (200,
  // 500) and the background at (200, 490) the offset is (0, -10), and a drag begun at (300, 600)
  // puts the background at (300, 590).
  if (SceneObject* base = movementBackground.Get()) backgroundOffset = ScreenPositionOf(*base) - stickAt;
  defaultControllerPosition = stickAt;
}

void MobileMovementJoystick::BeginDrag(Vec2 position, int pointerId) {
  // A second pointer cannot take over a running drag.
  if (isDragging) return;
  isDragging = true;
  touchId = pointerId;
  if (SceneObject* stick = movementController.Get()) MoveOnScreen(*stick, position);
  if (SceneObject* base = movementBackground.Get()) MoveOnScreen(*base, position + backgroundOffset);
  // The stick has jumped to the press point, which is now the zero of both axes until the drag
  // ends.
  startDragPosition = position;
}

void MobileMovementJoystick::Update(const platform::scene::FrameTime&) {
  if (!isDragging) return;
  auto pointer = DragPointer(World(), touchId);
  if (!pointer) return;
  // A negative range counts as 0, which holds the stick at its start.
  Vec2 delta = (*pointer - startDragPosition).ClampedTo(static_cast<float>(std::max(movementRange, 0)));
  // An unused axis is cleared after the clamp, so the stick slides only along the other one.
  if (!useAxisX) delta.x = 0;
  if (!useAxisY) delta.y = 0;
  Vec2 stickAt = startDragPosition + delta;
  if (SceneObject* stick = movementController.Get()) MoveOnScreen(*stick, stickAt);
  UpdateVirtualAxes(stickAt);
}

// With a range of 150, a drag begun at (200, 500) and pulled to (200, 350) gives d.y = -150 and a
// vertical axis of 1. A range of 0 or less writes 0 and so avoids the division.
void MobileMovementJoystick::UpdateVirtualAxes(Vec2 stick) {
  float range = static_cast<float>(movementRange);
  Vec2 d = stick - startDragPosition;
  // Screen y grows downward; the axis grows upward.
  if (useAxisX) InputManager::SetAxis(axisXName, range > 0 ? d.x / range : 0.0f);
  if (useAxisY) InputManager::SetAxis(axisYName, range > 0 ? -d.y / range : 0.0f);
}

void MobileMovementJoystick::EndDrag() {
  // A pointer up without a drag must not move the stick or zero axes that another control may be
  // writing.
  if (!isDragging) return;
  isDragging = false;
  touchId = -1;
  if (SceneObject* stick = movementController.Get()) MoveOnScreen(*stick, defaultControllerPosition);
  if (SceneObject* base = movementBackground.Get())
    MoveOnScreen(*base, defaultControllerPosition + backgroundOffset);
  if (useAxisX) InputManager::SetAxis(axisXName, 0);
  if (useAxisY) InputManager::SetAxis(axisYName, 0);
}

void MobileMovementJoystick::OnPointerDown(const widgets::PointerEvent& e) {
  BeginDrag(e.position, TouchIdAt(World(), e.position));
}
void MobileMovementJoystick::OnPointerUp(const widgets::PointerEvent&) { EndDrag(); }

void MobileMovementJoystick::Read(platform::scene::JsonReader& r) {
  movementRange = r.Int("movementRange", movementRange);
  useAxisX = r.Bool("useAxisX", useAxisX);
  useAxisY = r.Bool("useAxisY", useAxisY);
  axisXName = r.String("axisXName", axisXName);
  axisYName = r.String("axisYName", axisYName);
  r.ObjectRef("movementBackground", movementBackground);
  r.Require("movementController");
  r.ObjectRef("movementController", movementController);
}

// ---- swipe area ----

void MobileSwipeArea::Awake() { InputManager::UseWorld(World()); }

void MobileSwipeArea::BeginDrag(Vec2 position, int pointerId) {
  if (isDragging) return;
  isDragging = true;
  touchId = pointerId;
  // On a phone the start is taken from the touch itself, the same source Update reads, with the
  // event's position as the fallback when that touch is not found.
  previousTouchPosition = PlatformInput(World())->isMobilePlatform
                              ? DragPointer(World(), pointerId).value_or(position)
                              : position;
}

void MobileSwipeArea::Update(const platform::scene::FrameTime&) {
  if (!isDragging) return;
  auto current = DragPointer(World(), touchId);
  if (!current) return;
  Vec2 delta{(current->x - previousTouchPosition.x) * xSensitivity,
             (previousTouchPosition.y - current->y) * ySensitivity};  // upward is positive
  // Moved on each update so that the next delta covers only the movement since this one.
  previousTouchPosition = *current;
  UpdateVirtualAxes(delta);
}

void MobileSwipeArea::UpdateVirtualAxes(Vec2 delta) {
  // Only the direction is written, not the speed: from (100, 200) to (103, 196) with both
  // sensitivities 1 the delta is (3, 4) and the axes get 0.6 and 0.8. The sensitivities therefore
  // shift the balance between the axes.
  Vec2 v = delta.Normalized();
  if (useAxisX) InputManager::SetAxis(axisXName, v.x);
  if (useAxisY) InputManager::SetAxis(axisYName, v.y);
}

void MobileSwipeArea::EndDrag() {
  if (!isDragging) return;
  isDragging = false;
  touchId = -1;
  if (useAxisX) InputManager::SetAxis(axisXName, 0);
  if (useAxisY) InputManager::SetAxis(axisYName, 0);
}

void MobileSwipeArea::OnPointerDown(const widgets::PointerEvent& e) {
  BeginDrag(e.position, TouchIdAt(World(), e.position));
}
void MobileSwipeArea::OnPointerUp(const widgets::PointerEvent&) { EndDrag(); }

void MobileSwipeArea::Read(platform::scene::JsonReader& r) {
  useAxisX = r.Bool("useAxisX", useAxisX);
  useAxisY = r.Bool("useAxisY", useAxisY);
  axisXName = r.String("axisXName", axisXName);
  axisYName = r.String("axisYName", axisYName);
  xSensitivity = r.Float("xSensitivity", xSensitivity);
  ySensitivity = r.Float("ySensitivity", ySensitivity);
}

void RegisterInputHelperComponents() {
  using platform::scene::ComponentRegistry;
  ComponentRegistry::Register<InputSettingManager>("InputSettingManager");
  ComponentRegistry::Register<MobileInputButton>("MobileInputButton");
  ComponentRegistry::Register<MobileMovementJoystick>("MobileMovementJoystick");
  ComponentRegistry::Register<MobileSwipeArea>("MobileSwipeArea");
}

}  // namespace qelvar::util
