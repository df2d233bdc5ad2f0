/*
 * Routes pointer, touch, wheel, key and text input to the widgets. BeginFrame lays out the
 * canvases, then replays the frame's input events in order through the same methods that code can
 * call directly, such as PointerDown or Key. A pointer event is hit-tested from the top canvas
 * down, and the graphic found leads up its parents to a handler. The hovered, pressed, dragged and
 * focused widgets are remembered between calls, each as a handle paired with a raw pointer, and
 * the pointer is used only while the handle is alive.
 */
#include "platform/widgets/widget_system.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/input/input.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/canvas.h"
#include "platform/widgets/graphic.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/scroll_rect.h"
#include "platform/widgets/selectable.h"

namespace qelvar::platform::widgets {
namespace {

using scene::Component;
using scene::SceneObject;

// One object seen through two bases: the component gives a lifetime handle, the handler takes the
// calls. Both are null when nothing was found.
struct Found {
  Component* component = nullptr;
  PointerHandler* handler = nullptr;
};

// The nearest enabled pointer handler at or above `object` that passes `accept`.
template <class Accept>
Found NearestHandler(SceneObject* object, Accept accept) {
  // Starts at the object itself, so a hit on an icon inside a button climbs to the button.
  for (SceneObject* o = object; o; o = o->Parent())
    for (const auto& c : o->AllComponents())
      if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && c->enabled && accept(*h)) return {c.get(), h};
  return {};
}

// Guards the raw pointer kept beside each handle: once the component is destroyed this gives null,
// and the caller carries on as if nothing had been there.
PointerHandler* Live(const scene::ComponentHandle<Component>& handle, PointerHandler* handler) {
  return handle.IsAlive() ? handler : nullptr;
}

scene::ComponentHandle<Component> HandleFor(Component* c) {
  return c ? c->HandleAs<Component>() : scene::ComponentHandle<Component>{};
}

float Distance(render::Vec2 a, render::Vec2 b) { return (a - b).Length(); }

// Parents come before children and earlier siblings before later ones, so walking the list
// backwards asks the inner and top-most handlers first. An inactive object hides its whole
// subtree.
void CollectCancel(SceneObject& object, std::vector<CancelHandler*>& out) {
  if (!object.ActiveSelf()) return;
  for (const auto& c : object.AllComponents())
    if (auto* h = dynamic_cast<CancelHandler*>(c.get()); h && c->enabled) out.push_back(h);
  for (SceneObject* child : object.Children()) CollectCancel(*child, out);
}

}  // namespace

// Made first, the input system reads the devices before this system reads it each frame.
WidgetSystem::WidgetSystem(scene::World& world) : world_(world) { input::Input::Of(world); }

WidgetSystem& WidgetSystem::Of(scene::World& world) { return world.System<WidgetSystem>(); }

std::vector<Canvas*> WidgetSystem::CanvasesTopFirst() {
  auto canvases = world_.FindComponents<Canvas>();
  std::erase_if(canvases, [](Canvas* c) { return !c->enabled; });
  // Sorting upwards and then reversing puts the later of two equal canvases first: A 0, B 1, C 1
  // becomes C, B, A. A stable downward sort would give B, C, A.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  std::reverse(canvases.begin(), canvases.end());
  return canvases;
}

void WidgetSystem::Layout() {
  for (Canvas* canvas : CanvasesTopFirst()) canvas->Layout(screenSize_);
}

Graphic* WidgetSystem::Raycast(render::Vec2 point) {
  for (Canvas* canvas : CanvasesTopFirst())
    if (Graphic* g = canvas->Raycast(point)) return g;
  return nullptr;
}

PointerHandler* WidgetSystem::HandlerAt(render::Vec2 point) {
  Graphic* hit = Raycast(point);
  if (!hit) return nullptr;
  Found f = NearestHandler(&hit->Object(), [](PointerHandler&) { return true; });
  // A disabled widget blocks the spot; the search does not go on to a handler behind or above it.
  if (auto* s = dynamic_cast<Selectable*>(f.component); s && !s->IsInteractable()) return nullptr;
  return f.handler;
}

void WidgetSystem::PointerMove(render::Vec2 position) {
  render::Vec2 delta = position - lastPosition_;
  lastPosition_ = position;
  Graphic* hit = Raycast(position);
  Found over = hit ? NearestHandler(&hit->Object(), [](PointerHandler&) { return true; }) : Found{};
  // Null if the hovered widget was destroyed meanwhile; it then gets no exit call, but the new one
  // still gets its enter call.
  PointerHandler* previous = Live(hovered_, hoveredHandler_);
  if (over.handler != previous) {
    if (previous) previous->OnPointerExit();
    if (over.handler) over.handler->OnPointerEnter();
    hovered_ = HandleFor(over.component);
    hoveredHandler_ = over.handler;
  }
  // Dragging needs a live pressed widget, so it stops when that widget is destroyed in mid-press.
  if (!Live(pressed_, pressedHandler_)) return;
  PointerHandler* drag = Live(dragging_, dragHandler_);
  if (!drag) return;
  PointerEvent e{position, pressPosition_, delta, 0};
  if (!isDragging_) {
    // The threshold applies only when the drag would be taken from another widget, such as a
    // ScrollRect around a pressed button; a slight wobble then still counts as a click. A slider
    // is both pressed and dragged, so it follows from the first move.
    if (drag != pressedHandler_ && Distance(position, pressPosition_) < dragThreshold) return;
    isDragging_ = true;
    // The first drag step covers the whole way from the press, so content stays under the finger.
    e.delta = position - pressPosition_;
    drag->OnBeginDrag(e);
  }
  drag->OnDrag(e);
}

void WidgetSystem::PointerDown(render::Vec2 position) {
  // Resetting lastPosition_ too makes the next move measure its delta from the press.
  lastPosition_ = pressPosition_ = position;
  isDragging_ = false;
  Graphic* hit = Raycast(position);
  Found press = hit ? NearestHandler(&hit->Object(), [](PointerHandler&) { return true; }) : Found{};
  auto* selectable = dynamic_cast<Selectable*>(press.component);
  // The press is dropped, not handed to a parent, and the focus is cleared further down.
  if (selectable && !selectable->IsInteractable()) press = {};
  pressed_ = HandleFor(press.component);
  pressedHandler_ = press.handler;
  // Searched separately from the press, because the nearest handler may not want drags: a button
  // in a ScrollRect takes the press while the ScrollRect becomes the drag target.
  Found drag = hit ? NearestHandler(&hit->Object(), [](PointerHandler& h) { return h.WantsDrag(); }) : Found{};
  if (auto* s = dynamic_cast<Selectable*>(drag.component); s && !s->IsInteractable()) drag = {};
  dragging_ = HandleFor(drag.component);
  dragHandler_ = drag.handler;
  // Pressing anywhere else takes the focus away, as on a desktop.
  SetFocus(selectable && selectable->IsInteractable() ? selectable : nullptr);
  if (press.handler) press.handler->OnPointerDown({position, position, {}, 0});
}

void WidgetSystem::PointerUp(render::Vec2 position) {
  // Both are fetched before the callbacks, and the release goes to the widget that took the press
  // even when the pointer has left it.
  PointerHandler* pressed = Live(pressed_, pressedHandler_);
  PointerHandler* drag = Live(dragging_, dragHandler_);
  PointerEvent e{position, pressPosition_, position - lastPosition_, 0};
  lastPosition_ = position;
  if (pressed) pressed->OnPointerUp(e);
  // A finished drag is not also a click. Without a drag, the click counts only if the release is
  // over the same handler as the press.
  if (isDragging_ && drag) {
    drag->OnEndDrag(e);
  } else if (pressed && HandlerAt(position) == pressed) {
    pressed->OnPointerClick(e);
  }
  // Clearing the capture ends the gesture; moves after this only update the hover.
  pressed_.Reset();
  dragging_.Reset();
  pressedHandler_ = dragHandler_ = nullptr;
  isDragging_ = false;
}

void WidgetSystem::Scroll(render::Vec2 position, float steps) {
  Graphic* hit = Raycast(position);
  if (!hit) return;
  PointerEvent e{position, position, {}, steps};
  // Climbs until a handler accepts, unlike the press, which stops at the nearest one. A ScrollRect
  // with both axes off refuses, so an outer one gets the wheel, and a disabled button does not
  // block it.
  for (SceneObject* o = &hit->Object(); o; o = o->Parent())
    for (const auto& c : o->AllComponents())
      if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && c->enabled && h->OnScroll(e)) return;
}

void WidgetSystem::Click(render::Vec2 position) {
  // Moving first updates the hover, as it would before a real click.
  PointerMove(position);
  PointerDown(position);
  PointerUp(position);
}

Selectable* WidgetSystem::Focused() const { return focused_.IsAlive() ? focusedRaw_ : nullptr; }

void WidgetSystem::SetFocus(Selectable* selectable) {
  Selectable* old = Focused();
  // Focusing the same widget again raises neither OnBlur nor OnFocus.
  if (old == selectable) return;
  // Stored before the callbacks, so in OnBlur the old widget already sees itself as unfocused.
  focused_ = HandleFor(static_cast<Component*>(selectable));
  focusedRaw_ = selectable;
  if (old) old->OnBlur();
  if (selectable) selectable->OnFocus();
  UpdateTextInput();
}

namespace {

// Same order as CollectCancel: an outer scope comes before the scopes inside it.
void CollectScopes(SceneObject& object, std::vector<std::pair<FocusScope*, SceneObject*>>& out) {
  if (!object.ActiveSelf()) return;
  for (const auto& c : object.AllComponents())
    if (auto* s = dynamic_cast<FocusScope*>(c.get()); s && c->enabled) out.emplace_back(s, &object);
  for (SceneObject* child : object.Children()) CollectScopes(*child, out);
}

// The root counts as within itself.
bool IsWithin(const SceneObject& object, const SceneObject& root) {
  for (const SceneObject* o = &object; o; o = o->Parent())
    if (o == &root) return true;
  return false;
}

}  // namespace

std::vector<Selectable*> WidgetSystem::NavigationOrder() {
  std::vector<Selectable*> out;
  auto canvases = CanvasesTopFirst();
  // The canvases are listed top first, so the reverse walk makes Tab run from the bottom canvas to
  // the top one.
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) (*it)->CollectSelectables(out);
  // The top-most open dialog keeps the keyboard to itself.
  for (Canvas* canvas : canvases) {
    std::vector<std::pair<FocusScope*, SceneObject*>> scopes;
    CollectScopes(canvas->Object(), scopes);
    // Backwards, so the innermost or last scope of the highest canvas wins; scopes that do not
    // trap are passed over.
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
      if (!it->first->TrapsFocus()) continue;
      SceneObject* root = it->second;
      // Filters the widgets of all canvases, not just those of the dialog's own.
      std::erase_if(out, [root](Selectable* s) { return !IsWithin(s->Object(), *root); });
      return out;
    }
  }
  return out;
}

void WidgetSystem::FocusNext(bool backwards) {
  auto order = NavigationOrder();
  if (order.empty()) return;
  auto at = std::find(order.begin(), order.end(), Focused());
  std::size_t n = order.size();
  std::size_t index;
  // Nothing is focused, or the focused widget is outside the order, for example behind a dialog
  // that traps focus. Tab then starts at the first widget and Shift+Tab at the last.
  if (at == order.end()) {
    index = backwards ? n - 1 : 0;
  } else {
    std::size_t i = static_cast<std::size_t>(at - order.begin());
    // Adding n keeps the unsigned index from going below zero: from 0 of 5 backwards, (0 + 5 - 1)
    // % 5 = 4.
    index = backwards ? (i + n - 1) % n : (i + 1) % n;
  }
  SetFocus(order[index]);
  RevealFocused();
}

bool WidgetSystem::MoveFocus(render::Vec2 direction) {
  Selectable* from = Focused();
  if (!from) return false;
  render::Vec2 c = ScreenRectOf(from->Object()).Center();
  Selectable* best = nullptr;
  float bestScore = 0;
  for (Selectable* s : NavigationOrder()) {
    if (s == from) continue;
    render::Vec2 d = ScreenRectOf(s->Object()).Center() - c;
    float along = d.x * direction.x + d.y * direction.y;
    // Widgets behind the focused one, or level with it to within a pixel, do not lie in that
    // direction.
    if (along <= 1) continue;
    float across = std::fabs(d.x * direction.y - d.y * direction.x);
    // Straight ahead wins over a nearer widget off to the side.
    float score = along + 2 * across;
    // Lower is better. Going right, a centre 100 ahead scores 100, while one 60 ahead and 30 aside
    // scores 60 + 2 * 30 = 120 and loses. On a tie the earlier one in navigation order stays.
    if (!best || score < bestScore) {
      best = s;
      bestScore = score;
    }
  }
  if (!best) return false;
  SetFocus(best);
  RevealFocused();
  return true;
}

void WidgetSystem::RevealFocused() {
  Selectable* f = Focused();
  if (!f) return;
  render::Rect target = ScreenRectOf(f->Object());
  // Starts at the parent, since a widget's own ScrollRect cannot bring the widget itself into
  // view.
  for (SceneObject* o = f->Object().Parent(); o; o = o->Parent()) {
    auto* scroll = o->GetComponent<ScrollRect>();
    if (!scroll || !scroll->enabled) continue;
    render::Rect view = ScreenRectOf(*o);
    render::Vec2 offset = scroll->Offset();
    if (scroll->vertical) {
      // Moves just far enough. With a view from 100 to 300 and a target from 320 to 360, the
      // offset grows by 60. A target sticking out at both ends is aligned by its top.
      if (target.y < view.y) offset.y -= view.y - target.y;
      else if (target.y + target.h > view.y + view.h) offset.y += target.y + target.h - (view.y + view.h);
    }
    if (scroll->horizontal) {
      if (target.x < view.x) offset.x -= view.x - target.x;
      else if (target.x + target.w > view.x + view.w) offset.x += target.x + target.w - (view.x + view.w);
    }
    scroll->SetOffset(offset);
  }
  // SetOffset does not clamp; the layout does so through SetLimits. It also renews the rectangles,
  // so later events of this frame are tested against the scrolled positions.
  Layout();
}

void WidgetSystem::Key(WidgetKey key, bool shift) {
  Selectable* focused = Focused();
  // Tab is taken before the widget sees it, so OnKey does not receive it here.
  if (key == WidgetKey::Tab) {
    FocusNext(shift);
    return;
  }
  if (focused && focused->IsInteractable()) {
    // Space submits a button or toggle but stays a typed character in a widget that takes text.
    if (key == WidgetKey::Enter || (key == WidgetKey::Space && !focused->WantsTextInput())) {
      focused->OnSubmit();
      return;
    }
    // The widget has first refusal: a horizontal slider uses Left and Right, while Up and Down go
    // on to move the focus.
    if (focused->OnKey(key, shift)) return;
  }
  if (key == WidgetKey::Escape) {
    // The handlers around the focused widget are asked first, then all the active ones from the
    // top canvas down. One that declined in the first round may be asked again in the second.
    if (focused) {
      for (SceneObject* o = &focused->Object(); o; o = o->Parent())
        for (const auto& c : o->AllComponents())
          if (auto* h = dynamic_cast<CancelHandler*>(c.get()); h && c->enabled && h->OnCancel()) return;
    }
    for (Canvas* canvas : CanvasesTopFirst()) {
      std::vector<CancelHandler*> handlers;
      CollectCancel(canvas->Object(), handlers);
      for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
        if ((*it)->OnCancel()) return;
    }
    return;
  }
  // Arrows move to the nearest widget that way (a grid of cards); up and down go through the
  // order when nothing lies that way.
  render::Vec2 direction{key == WidgetKey::Left ? -1.0f : key == WidgetKey::Right ? 1.0f : 0.0f,
                         key == WidgetKey::Up ? -1.0f : key == WidgetKey::Down ? 1.0f : 0.0f};
  // Keys without a direction, such as Home or Backspace, end here when the widget did not use
  // them.
  if (direction.x == 0 && direction.y == 0) return;
  if (MoveFocus(direction)) return;
  // Also reached when nothing is focused: Down then picks the first widget and Up the last, while
  // Left and Right do nothing.
  if (key == WidgetKey::Up || key == WidgetKey::Down) FocusNext(key == WidgetKey::Up);
}

void WidgetSystem::TextInput(const std::string& utf8) {
  if (Selectable* f = Focused(); f && f->WantsTextInput()) f->OnTextInput(utf8);
}

void WidgetSystem::UpdateTextInput() {
  Selectable* f = Focused();
  bool want = f && f->WantsTextInput();
  // The hook hears only changes, so this can be called as often as needed.
  if (want == textInputOn_) return;
  textInputOn_ = want;
  if (textInputHook) textInputHook(want);
}

namespace {

// Keys without a widget meaning give nullopt and are dropped; typed characters arrive as Text
// events instead.
std::optional<WidgetKey> ToWidgetKey(input::KeyCode key) {
  namespace K = input::Key;
  // A constexpr value, because a case label must be a constant.
  constexpr input::KeyCode kKeypadEnter = input::Key::detail::FromScancode(88);
  switch (key) {
    case K::Tab: return WidgetKey::Tab;
    case K::Return: return WidgetKey::Enter;
    case kKeypadEnter: return WidgetKey::Enter;
    case K::Escape: return WidgetKey::Escape;
    case K::Backspace: return WidgetKey::Backspace;
    case K::Delete: return WidgetKey::Delete;
    case K::Left: return WidgetKey::Left;
    case K::Right: return WidgetKey::Right;
    case K::Up: return WidgetKey::Up;
    case K::Down: return WidgetKey::Down;
    case K::Home: return WidgetKey::Home;
    case K::End: return WidgetKey::End;
    case K::Space: return WidgetKey::Space;
    default: return std::nullopt;
  }
}

}  // namespace

void WidgetSystem::BeginFrame(const scene::FrameTime&) {
  // Hit tests and focus moves read the stored rectangles, so these are brought up to date before
  // the first event.
  Layout();
  input::Input& in = input::Input::Of(world_);
  using T = input::InputEventType;
  for (const input::InputEvent& e : in.FrameEvents()) {
    switch (e.type) {
      case T::PointerMove: PointerMove(e.position); break;
      case T::PointerDown:
        // Only button 0 drives the widgets; presses of the others are ignored.
        if (e.button == 0) PointerDown(e.position);
        break;
      case T::PointerUp:
        if (e.button == 0) PointerUp(e.position);
        break;
      case T::Scroll: Scroll(in.MousePosition(), e.delta.y); break;
      // The first finger down is the pointer until it lifts.
      case T::TouchDown:
        // A negative id means no finger is down. Further fingers are ignored while the first one
        // holds the pointer.
        if (primaryTouch_ < 0) {
          primaryTouch_ = e.touchId;
          // A touch has no earlier hover, so the move sends the enter call before the press.
          PointerMove(e.position);
          PointerDown(e.position);
        }
        break;
      case T::TouchMove:
        if (e.touchId == primaryTouch_) PointerMove(e.position);
        break;
      case T::TouchUp:
        if (e.touchId == primaryTouch_) {
          PointerUp(e.position);
          // A second finger that is still down does not take over; the next TouchDown does.
          primaryTouch_ = -1;
        }
        break;
      case T::KeyDown:
        if (auto key = ToWidgetKey(e.key))
          Key(*key, in.GetKey(input::Key::LeftShift) || in.GetKey(input::Key::RightShift));
        break;
      case T::Text: TextInput(e.text); break;
      case T::KeyUp: break;
    }
  }
  // Catches changes that did not pass through SetFocus, such as a focused text widget that was
  // destroyed or no longer wants text.
  UpdateTextInput();
}

}  // namespace qelvar::platform::widgets
