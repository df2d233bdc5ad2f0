/*
 * Holds the state behind focusable widgets, buttons, toggles and toggle groups. Pointer and key
 * calls set flags or submit, and Selectable turns the flags into a tint on each update. A toggle
 * change runs through Toggle::Apply, which asks the group before switching off and tells it after
 * switching on. Toggle and group refer to each other through handles, so both sides are updated
 * when one joins, leaves or is destroyed. Read only stores what the file says; joining a group and
 * attaching file actions wait for Awake.
 */
#include <algorithm>

#include "platform/render/style_reader.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/button.h"
#include "platform/widgets/canvas_group.h"
#include "platform/widgets/toggle.h"
#include "platform/widgets/toggle_group.h"
#include "platform/widgets/widget_system.h"

namespace qelvar::platform::widgets {

// --- Selectable

bool Selectable::IsInteractable() const { return interactable && GroupsInteractable(Object()); }

bool Selectable::IsFocused() const {
  auto* system = System();
  return system && system->Focused() == this;
}

WidgetSystem* Selectable::System() const { return World().FindSystem<WidgetSystem>(); }

void Selectable::Awake() {
  // A graphic named in the file wins; otherwise the one on this object is taken.
  if (!targetGraphic) {
    if (auto* g = Object().GetComponent<Graphic>()) targetGraphic = g->HandleAs<Graphic>();
  }
}

void Selectable::Update(const scene::FrameTime&) {
  Graphic* g = targetGraphic.Get();
  if (!g) return;
  // The order is the priority: disabled beats pressed, and pressed beats hovered. A widget held
  // down under the pointer therefore shows pressedColor, though both flags are set.
  if (!IsInteractable()) {
    g->stateTint = disabledColor;
  } else if (pressed_) {
    g->stateTint = pressedColor;
  } else if (hovered_) {
    g->stateTint = highlightedColor;
  } else {
    g->stateTint = normalColor;
  }
}

void Selectable::OnDisable() {
  // The flags would otherwise survive until the widget is enabled again and tint it as pressed or
  // hovered with no pointer on it.
  pressed_ = hovered_ = false;
  // IsFocused is true only when the system exists, so System() needs no null check here.
  if (IsFocused()) System()->SetFocus(nullptr);
}

void Selectable::OnPointerDown(const PointerEvent&) { pressed_ = true; }

void Selectable::ReadSelectable(scene::JsonReader& reader) {
  interactable = reader.Bool("interactable", interactable);
  navigable = reader.Bool("navigable", navigable);
  if (reader.Has("targetGraphic")) reader.ComponentRef("targetGraphic", targetGraphic, "Graphic");
  normalColor = render::ReadColor(reader, "normalColor", normalColor);
  highlightedColor = render::ReadColor(reader, "highlightedColor", highlightedColor);
  pressedColor = render::ReadColor(reader, "pressedColor", pressedColor);
  disabledColor = render::ReadColor(reader, "disabledColor", disabledColor);
}

// --- Button

void Button::Press() {
  // Checked here as well, since a press can come from code and not just from the pointer.
  if (!IsActiveAndEnabled() || !IsInteractable()) return;
  if (onAnyPress) onAnyPress();
  onClick.Invoke();
}

void Button::Awake() {
  // The base step picks the default targetGraphic; without it a button whose file names none would
  // not be tinted.
  Selectable::Awake();
  if (!onClickActions.empty()) onClick.Attach(&onClickActions, [this] { InvokeActions(onClickActions); });
}

void Button::Read(scene::JsonReader& reader) {
  ReadSelectable(reader);
  ReadActions(reader, "onClick", onClickActions);
}

// --- Toggle

void Toggle::Awake() {
  Selectable::Awake();
  if (!onValueChangedActions.empty())
    onValueChanged.Attach(&onValueChangedActions,
                          [this](bool on) { InvokeActions(onValueChangedActions, on ? "true" : "false"); });
  // Joining is silent towards the other toggles. If two toggles of one group are both authored on,
  // the one that wakes last stays on and the earlier one goes off without an event.
  if (authoredGroup_) SetGroup(authoredGroup_.Get());
  // Read sets isOn_ without touching the mark, so the mark is brought into line here.
  ShowGraphic();
}

void Toggle::OnDestroy() { SetGroup(nullptr); }

ToggleGroup* Toggle::Group() const { return group_.Get(); }

void Toggle::SetGroup(ToggleGroup* group) {
  // Leaving comes first, so a toggle is listed in one group at a time. Rejoining the same group
  // moves it to the end of the list.
  if (ToggleGroup* old = group_.Get()) old->Remove(*this);
  group_ = group ? group->HandleAs<ToggleGroup>() : scene::ComponentHandle<ToggleGroup>{};
  if (group) {
    group->Add(*this);
    // Joining a group that already has a toggle on: only one may stay on.
    if (isOn_) group->NotifyOn(*this, false);
  }
}

void Toggle::ShowGraphic() {
  if (scene::SceneObject* mark = graphic.Get()) mark->SetActive(isOn_);
}

void Toggle::Apply(bool on, bool notify) {
  ToggleGroup* group = group_.Get();
  if (!on && group && !group->allowSwitchOff && isOn_) {
    // The last one on stays on; only switching another on turns it off.
    bool anotherOn = false;
    for (Toggle* t : group->Toggles())
      if (t != this && t->isOn_) anotherOn = true;
    if (!anotherOn) return;
  }
  // Setting the present state again raises no event and leaves the group alone.
  if (isOn_ == on) return;
  isOn_ = on;
  ShowGraphic();
  // The others go off before this toggle raises its own event. With A on, switching on B raises
  // false on A, then true on B, and B's listeners already find A off.
  if (on && group) group->NotifyOn(*this, notify);
  if (notify) onValueChanged.Invoke(on);
}

void Toggle::SetIsOn(bool on) { Apply(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Apply(on, false); }

void Toggle::OnPointerClick(const PointerEvent&) { OnSubmit(); }

void Toggle::OnSubmit() {
  if (IsActiveAndEnabled() && IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::Read(scene::JsonReader& reader) {
  ReadSelectable(reader);
  isOn_ = reader.Bool("isOn", isOn_);
  if (reader.Has("graphic")) reader.ObjectRef("graphic", graphic);
  if (reader.Has("group")) reader.ComponentRef("group", authoredGroup_, "ToggleGroup");
  ReadActions(reader, "onValueChanged", onValueChangedActions);
}

// --- ToggleGroup

void ToggleGroup::Add(Toggle& toggle) {
  for (const auto& h : toggles_)
    if (h.Get() == &toggle) return;
  toggles_.push_back(toggle.HandleAs<Toggle>());
}

void ToggleGroup::Remove(Toggle& toggle) {
  // Handles of toggles that are already gone are swept out on the same pass.
  std::erase_if(toggles_, [&](const auto& h) { return !h.IsAlive() || h.Get() == &toggle; });
}

std::vector<Toggle*> ToggleGroup::Toggles() const {
  std::vector<Toggle*> out;
  for (const auto& h : toggles_)
    if (Toggle* t = h.Get()) out.push_back(t);
  return out;
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (Toggle* t : Toggles())
    if (t->IsOn()) out.push_back(t);
  return out;
}

void ToggleGroup::NotifyOn(Toggle& on, bool notify) {
  for (Toggle* t : Toggles()) {
    if (t == &on || !t->isOn_) continue;
    // Written directly and not through Apply, which would consult the group again.
    t->isOn_ = false;
    t->ShowGraphic();
    if (notify) t->onValueChanged.Invoke(false);
  }
}

// Bypasses Toggle::Apply, so it empties the group even when allowSwitchOff is false.
void ToggleGroup::SetAllTogglesOff(bool notify) {
  for (Toggle* t : Toggles()) {
    if (!t->isOn_) continue;
    t->isOn_ = false;
    t->ShowGraphic();
    if (notify) t->onValueChanged.Invoke(false);
  }
}

void ToggleGroup::OnDestroy() {
  // The toggles may outlive the group; they go on as ungrouped toggles that can be switched off
  // freely.
  for (Toggle* t : Toggles()) t->group_.Reset();
  toggles_.clear();
}

void ToggleGroup::Read(scene::JsonReader& reader) { allowSwitchOff = reader.Bool("allowSwitchOff", allowSwitchOff); }

}  // namespace qelvar::platform::widgets
