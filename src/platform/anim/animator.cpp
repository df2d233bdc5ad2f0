/*
 * Plays the states of an animator controller: it moves time forward, fires the events of the clip
 * that time passes, and follows transitions whose conditions hold. Setters only store parameter
 * values; the next Advance acts on them, events first and then at most one transition. The
 * controller can be swapped at any moment, so the calls that change something compare it with the
 * one last bound and rebind when they differ. Handlers and the state callback may switch the state
 * in the middle of a step, and the fresh_ flag is how the step notices.
 */
#include "platform/anim/animator.h"

#include <cmath>
#include <map>

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/scene/asset_name.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace qelvar::platform::anim {

namespace {

constexpr int kMaxLoopsPerStep = 64;  // a tiny looping clip must not spin through events

const char* TypeName(ParameterType t) {
  switch (t) {
    case ParameterType::Bool: return "Bool";
    case ParameterType::Int: return "Int";
    case ParameterType::Float: return "Float";
    case ParameterType::Trigger: return "Trigger";
  }
  return "?";
}

// Controllers read from files, shared by every animator that names them.
std::shared_ptr<const AnimatorController> LoadController(const std::filesystem::path& contentDir,
                                                         const std::string& id) {
  static std::map<std::string, std::shared_ptr<const AnimatorController>> cache;
  std::string display = (contentDir.filename() / "scenes" / "animators" / (id + ".json")).generic_string();
  // Checked before the file is opened, as the name becomes part of a path.
  if (!scene::IsSafeAssetName(id)) {
    core::LogError("Animator: not a controller name: '" + id + "'");
    return nullptr;
  }
  auto path = contentDir / "scenes" / "animators" / (id + ".json");
  std::string key = path.string();
  // Finds controllers that failed to read as well: their null is stored below, so their errors are
  // logged once. A file that could not be opened is not stored and is tried again on the next
  // call.
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::string error;
  auto text = core::ReadTextFile(path, &error);
  if (!text) {
    core::LogError(display + ": cannot read (" + error + ")");
    return nullptr;
  }
  scene::JsonDocument doc(*text, display);
  auto root = doc.Root();
  auto controller = doc.Parsed() ? AnimatorController::Read(root) : nullptr;
  for (const auto& w : doc.Warnings()) core::LogWarning(w);
  for (const auto& e : doc.Errors()) core::LogError(e);
  cache[key] = controller;
  return controller;
}

}  // namespace

void Animator::Bind() {
  // Set before Enter runs the state callback: a callback that sets a parameter would otherwise
  // find the controller unbound and bind again.
  bound_ = controller.get();
  values_.clear();
  if (!controller) return;
  for (const auto& p : controller->parameters) values_[p.name] = {p.type, p.defaultValue};
  std::string first = controller->defaultState;
  // Without a named default state, the first listed state is the start.
  if (first.empty() && !controller->states.empty()) first = controller->states.front().name;
  state_.clear();
  if (!first.empty()) Enter(first);
}

// A parameter of another type counts as missing, so SetBool cannot change a Float. Returns null
// after a warning, and the setters then do nothing.
Animator::Value* Animator::Find(std::string_view name, ParameterType type, const char* op) {
  if (bound_ != controller.get()) Bind();
  auto it = values_.find(name);
  if (it == values_.end() || it->second.type != type) {
    core::LogWarning(std::string("Animator ") + op + ": no " + TypeName(type) + " parameter '" +
                     std::string(name) + "' on '" + Object().Name() + "'");
    return nullptr;
  }
  return &it->second;
}

// Being const it cannot rebind, so after controller is assigned directly it reads the earlier
// values until a setter, Play or Advance runs. It neither checks the type nor warns.
const Animator::Value* Animator::Find(std::string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

void Animator::SetBool(std::string_view name, bool value) {
  if (auto* v = Find(name, ParameterType::Bool, "SetBool")) v->number = value ? 1.0f : 0.0f;
}
void Animator::SetInteger(std::string_view name, int value) {
  if (auto* v = Find(name, ParameterType::Int, "SetInteger")) v->number = static_cast<float>(value);
}
void Animator::SetFloat(std::string_view name, float value) {
  // NaN and infinities become 0, so they never reach the conditions or the playback rate.
  if (auto* v = Find(name, ParameterType::Float, "SetFloat")) v->number = std::isfinite(value) ? value : 0.0f;
}
void Animator::SetTrigger(std::string_view name) {
  // Stays set until a transition that names it is taken, or until ResetTrigger.
  if (auto* v = Find(name, ParameterType::Trigger, "SetTrigger")) v->number = 1;
}
void Animator::ResetTrigger(std::string_view name) {
  if (auto* v = Find(name, ParameterType::Trigger, "ResetTrigger")) v->number = 0;
}
bool Animator::GetBool(std::string_view name) const {
  const Value* v = Find(name);
  return v && v->number != 0;
}
int Animator::GetInteger(std::string_view name) const {
  const Value* v = Find(name);
  return v ? static_cast<int>(v->number) : 0;
}
float Animator::GetFloat(std::string_view name) const {
  const Value* v = Find(name);
  return v ? v->number : 0.0f;
}
bool Animator::HasParameter(std::string_view name) const { return Find(name) != nullptr; }

// The slot is the clip name that states refer to. Overrides survive a change of controller, as
// Bind leaves them alone.
void Animator::SetOverrideClip(std::string_view slot, AnimationClip clip) {
  overrides_[std::string(slot)] = std::move(clip);
}
void Animator::ClearOverrideClip(std::string_view slot) {
  if (auto it = overrides_.find(slot); it != overrides_.end()) overrides_.erase(it);
}

// Goes straight to the state without looking at transitions. Playing the current state starts it
// again from time 0.
bool Animator::Play(std::string_view state) {
  if (bound_ != controller.get()) Bind();
  if (!controller || !controller->FindState(state)) {
    core::LogWarning("Animator Play: no state '" + std::string(state) + "'");
    return false;
  }
  Enter(std::string(state));
  return true;
}

// state must not refer to state_ itself, which is moved from before the copy. The callback comes
// last, so it sees the new state complete and may enter another one.
void Animator::Enter(const std::string& state) {
  std::string old = std::move(state_);
  state_ = state;
  time_ = 0;
  fresh_ = true;
  if (onStateChanged) onStateChanged(old, state_);
}

const AnimationClip* Animator::CurrentClip() const {
  if (!controller) return nullptr;
  const AnimatorState* s = controller->FindState(state_);
  if (!s) return nullptr;
  if (auto it = overrides_.find(s->clip); it != overrides_.end()) return &it->second;
  return controller->FindClip(s->clip);
}

float Animator::ClipLength(std::string_view clip) const {
  if (auto it = overrides_.find(clip); it != overrides_.end()) return it->second.length;
  const AnimationClip* c = controller ? controller->FindClip(clip) : nullptr;
  return c ? c->length : 0.0f;
}

// Grows past 1 for a looping clip, whose time is not wrapped: 5 seconds into a 2 second loop give
// 2.5. An exit time of 2 therefore waits for two full passes.
float Animator::NormalizedTime() const {
  const AnimationClip* clip = CurrentClip();
  if (!clip || clip->length <= 0) return 1;  // an empty slot is over at once
  return time_ / clip->length;
}

int Animator::AddEventHandler(EventHandler handler) {
  handlers_.emplace_back(nextToken_, std::move(handler));
  return nextToken_++;
}

void Animator::RemoveEventHandler(int token) {
  std::erase_if(handlers_, [token](const auto& h) { return h.first == token; });
}

// A condition on an unknown parameter fails, so its transition cannot fire. Equality drops the
// fractions of both sides: 2.9 equals 2.
bool Animator::Holds(const Condition& c) const {
  const Value* v = Find(c.parameter);
  if (!v) return false;
  switch (c.mode) {
    case ConditionMode::If: return v->number != 0;
    case ConditionMode::IfNot: return v->number == 0;
    case ConditionMode::Greater: return v->number > c.threshold;
    case ConditionMode::Less: return v->number < c.threshold;
    case ConditionMode::Equals: return static_cast<int>(v->number) == static_cast<int>(c.threshold);
    case ConditionMode::NotEqual: return static_cast<int>(v->number) != static_cast<int>(c.threshold);
  }
  return false;
}

bool Animator::TryTransitions() {
  auto fires = [&](const Transition& t) {
    // With an exit time, the conditions are not looked at until the clip has come that far. A
    // transition with neither fires on the first try.
    if (t.hasExitTime && NormalizedTime() < t.exitTime) return false;
    for (const auto& c : t.conditions)
      if (!Holds(c)) return false;
    return true;
  };
  auto take = [&](const Transition& t) {
    // Uses up only the triggers named by the transition being taken, and does so before Enter, so
    // that a trigger set by the state callback is kept for later.
    for (const auto& c : t.conditions) {
      auto it = values_.find(c.parameter);
      if (it != values_.end() && it->second.type == ParameterType::Trigger) it->second.number = 0;
    }
    Enter(t.to);
    return true;
  };
  // Transitions from any state come first, as they interrupt.
  for (const auto& t : controller->transitions)
    if (t.from == "*" && (t.to != state_ || t.canTransitionToSelf) && fires(t)) return take(t);
  // The first match in list order wins, so the order of the controller's transitions is their
  // priority.
  for (const auto& t : controller->transitions)
    if (t.from == state_ && fires(t)) return take(t);
  return false;
}

void Animator::FireEvents(const AnimationClip& clip, float from, float to, bool inclusiveFrom) {
  if (clip.events.empty() || handlers_.empty() || to < from) return;
  std::string state = state_;
  auto fire = [&](const AnimationEvent& e) {
    auto handlers = handlers_;  // a handler may add or remove handlers
    for (auto& [token, handler] : handlers) handler(e);
    // The name alone would miss a handler that restarts the same state; Enter sets fresh_ in that
    // case too.
    return state_ == state && fresh_ == false;  // a handler changed the state: stop
  };
  auto inside = [&](float t) { return (inclusiveFrom ? t >= from : t > from) && t <= to; };
  if (!clip.loop || clip.length <= 0) {
    for (const auto& e : clip.events)
      if (e.time <= clip.length && inside(e.time) && !fire(e)) return;
    return;
  }
  // Counts the passes the step touches. With length 1, a step from 0.9 to 2.1 covers passes 0 to
  // 2, and an event at 0.2 is tried at 0.2, 1.2 and 2.2, of which only 1.2 lies inside.
  int first = static_cast<int>(std::floor(from / clip.length));
  int last = static_cast<int>(std::floor(to / clip.length));
  // Drops the oldest passes, so the events nearest the present still fire.
  if (last - first > kMaxLoopsPerStep) first = last - kMaxLoopsPerStep;
  for (int k = first; k <= last; ++k)
    for (const auto& e : clip.events)
      if (e.time < clip.length && inside(static_cast<float>(k) * clip.length + e.time) && !fire(e)) return;
}

void Animator::SetController(std::shared_ptr<const AnimatorController> value) {
  controller = std::move(value);
  Bind();
}

void Animator::Advance(float seconds) {
  // Written this way round so that NaN is turned away along with zero and negative steps.
  if (!(seconds > 0)) return;
  if (bound_ != controller.get()) Bind();
  if (!controller || state_.empty()) return;
  const AnimatorState* s = controller->FindState(state_);
  float rate = speed * (s ? s->speed : 1);
  // A speed parameter the controller lacks reads as 0 and holds the state still.
  if (s && !s->speedParameter.empty()) rate *= GetFloat(s->speedParameter);
  // A negative rate stops the clip instead of running it backwards.
  float dt = std::max(0.0f, seconds * rate);
  float from = time_;
  time_ += dt;
  bool fresh = fresh_;
  // Cleared before the events fire, so that finding it set afterwards means a handler has entered
  // a state during this step.
  fresh_ = false;
  if (const AnimationClip* clip = CurrentClip()) {
    AnimationClip copy = *clip;  // handlers may replace the override that holds it
    FireEvents(copy, from, time_, fresh);
    // Holds a finished clip at its end, where NormalizedTime is 1. Skipped after a state change,
    // because time_ then belongs to the new state.
    if (!fresh_ && !copy.loop && time_ > copy.length) time_ = copy.length;
  }
  // A state entered by a handler gets a step of its own before its transitions are tried.
  if (!fresh_) TryTransitions();
}

void Animator::Awake() {
  // A controller already set, in code or by an inline definition in Read, takes precedence over
  // the named one.
  if (!controller && !controllerId.empty())
    controller = LoadController(World().Settings().contentDir, controllerId);
  Bind();
}

void Animator::Update(const scene::FrameTime& time) { Advance(time.deltaTime); }

void Animator::Read(scene::JsonReader& r) {
  speed = r.Float("speed", speed);
  if (!r.Has("controller")) {
    r.Require("controller");
    return;
  }
  // A quoted value names a controller file, and the name is only stored here, as loading needs the
  // world's content folder and waits for Awake. Another value is read at once as the controller
  // itself.
  if (r.Has("controller") && r.RawJson("controller").front() == '"') {
    controllerId = r.String("controller");
  } else {
    auto child = r.Child("controller");
    controller = AnimatorController::Read(child);
  }
}

void RegisterAnimComponents() { scene::ComponentRegistry::Register<Animator>("Animator"); }

}  // namespace qelvar::platform::anim
