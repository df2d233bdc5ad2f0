/*
 * Turns controller data from a JsonReader into a shared, read-only AnimatorController and offers
 * name lookups over its lists. Read takes parameters first, then clips, states and last
 * transitions, because the later sections are checked against the earlier ones through
 * FindParameter and FindState. A bad entry is reported through Error and reading goes on, so one
 * pass can report several mistakes. The caller therefore gets a non-null controller even when
 * errors were reported.
 */
#include "platform/anim/animator_controller.h"

#include <algorithm>

#include "platform/scene/json_reader.h"

namespace qelvar::platform::anim {

// The lookups scan in list order, so with duplicate names the first entry wins. The pointer aims
// into the vector and lasts only as long as the controller and its unchanged list.
const AnimatorState* AnimatorController::FindState(std::string_view name) const {
  for (const auto& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

const AnimationClip* AnimatorController::FindClip(std::string_view name) const {
  for (const auto& c : clips)
    if (c.name == name) return &c;
  return nullptr;
}

const ParameterDef* AnimatorController::FindParameter(std::string_view name) const {
  for (const auto& p : parameters)
    if (p.name == name) return &p;
  return nullptr;
}

namespace {

bool ReadParameterType(scene::JsonReader& r, ParameterType& out) {
  std::string t = r.String("type", "Bool");
  if (t == "Bool") out = ParameterType::Bool;
  else if (t == "Int") out = ParameterType::Int;
  else if (t == "Float") out = ParameterType::Float;
  else if (t == "Trigger") out = ParameterType::Trigger;
  else {
    r.Error("type", "expected Bool, Int, Float or Trigger");
    return false;
  }
  return true;
}

// A condition without a mode reads as If, which ModeFits then accepts only for a Bool or Trigger
// parameter.
bool ReadMode(scene::JsonReader& r, ConditionMode& out) {
  std::string m = r.String("mode", "If");
  static const std::pair<const char*, ConditionMode> kModes[] = {
      {"If", ConditionMode::If},         {"IfNot", ConditionMode::IfNot},   {"Greater", ConditionMode::Greater},
      {"Less", ConditionMode::Less},     {"Equals", ConditionMode::Equals}, {"NotEqual", ConditionMode::NotEqual}};
  for (auto [name, mode] : kModes)
    if (m == name) {
      out = mode;
      return true;
    }
  r.Error("mode", "expected If, IfNot, Greater, Less, Equals or NotEqual");
  return false;
}

// Decides which comparisons make sense for a type. Floats get only Greater and Less, with no exact
// equality; Ints take all four numeric modes. For example, Equals fits an Int but is refused for a
// Float.
bool ModeFits(ConditionMode mode, ParameterType type) {
  switch (type) {
    case ParameterType::Bool:
    case ParameterType::Trigger: return mode == ConditionMode::If || mode == ConditionMode::IfNot;
    case ParameterType::Float: return mode == ConditionMode::Greater || mode == ConditionMode::Less;
    case ParameterType::Int: return mode != ConditionMode::If && mode != ConditionMode::IfNot;
  }
  return false;
}

}  // namespace

std::shared_ptr<const AnimatorController> AnimatorController::Read(scene::JsonReader& r) {
  auto c = std::make_shared<AnimatorController>();
  for (auto& p : r.Items("parameters")) {
    ParameterDef def;
    if (!p.Require("name")) continue;
    def.name = p.String("name");
    if (!ReadParameterType(p, def.type)) continue;
    // All types share one float field, so a flag is stored as 1 or 0 and an Int is converted.
    if (def.type == ParameterType::Bool || def.type == ParameterType::Trigger) {
      def.defaultValue = p.Bool("default", false) ? 1.0f : 0.0f;
    } else if (def.type == ParameterType::Int) {
      def.defaultValue = static_cast<float>(p.Int("default", 0));
    } else {
      def.defaultValue = p.Float("default", 0);
    }
    c->parameters.push_back(std::move(def));
  }
  for (auto& j : r.Items("clips")) {
    AnimationClip clip;
    if (!j.Require("name")) continue;
    clip.name = j.String("name");
    clip.length = j.Float("length", clip.length);
    if (clip.length < 0) {
      j.Error("length", "must be at least 0");
      clip.length = 0;
    }
    clip.loop = j.Bool("loop", false);
    clip.motion = j.String("motion");
    for (auto& e : j.Items("events")) {
      AnimationEvent ev;
      ev.time = e.Float("time", 0);
      ev.name = e.String("name");
      ev.stringParameter = e.String("stringParameter");
      ev.floatParameter = e.Float("floatParameter", 0);
      ev.intParameter = e.Int("intParameter", 0);
      clip.events.push_back(std::move(ev));
    }
    // Events are put in time order whatever their order in the data. The stable sort keeps events
    // with equal times as they were written: times 0.5, 0.2, 0.5 become 0.2, then the two 0.5
    // events in their original order.
    std::stable_sort(clip.events.begin(), clip.events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    c->clips.push_back(std::move(clip));
  }
  auto states = r.Items("states");
  for (auto& j : states) {
    AnimatorState s;
    if (!j.Require("name")) continue;
    s.name = j.String("name");
    // A state without a clip takes its own name as the clip name, so a state "Run" asks for the
    // clip "Run".
    s.clip = j.String("clip", s.name);
    s.speed = j.Float("speed", 1);
    s.speedParameter = j.String("speedParameter");
    c->states.push_back(std::move(s));
  }
  if (c->states.empty()) r.Error("states", "a controller needs at least one state");
  for (size_t i = 0; i < states.size() && i < c->states.size(); ++i) {
    const auto& sp = c->states[i].speedParameter;
    if (sp.empty()) continue;
    const ParameterDef* p = c->FindParameter(sp);
    if (!p || p->type != ParameterType::Float) states[i].Error("speedParameter", "no Float parameter '" + sp + "'");
  }
  c->defaultState = r.String("defaultState");
  // Must run after the states are read. An unknown name is cleared, because an empty defaultState
  // stands for the first state.
  if (!c->defaultState.empty() && !c->FindState(c->defaultState)) {
    r.Error("defaultState", "no state '" + c->defaultState + "'");
    c->defaultState.clear();
  }
  for (auto& j : r.Items("transitions")) {
    Transition t;
    t.from = j.String("from", "*");
    t.to = j.String("to");
    // A flag rather than an early exit, so that every check below still runs and reports its own
    // error before the transition is dropped.
    bool ok = true;
    if (t.from != "*" && !c->FindState(t.from)) {
      j.Error("from", "no state '" + t.from + "'");
      ok = false;
    }
    if (!c->FindState(t.to)) {
      j.Error("to", "no state '" + t.to + "'");
      ok = false;
    }
    t.hasExitTime = j.Bool("hasExitTime", false);
    t.exitTime = j.Float("exitTime", 1);
    t.canTransitionToSelf = j.Bool("canTransitionToSelf", false);
    auto conditions = j.Items("conditions");
    for (auto& k : conditions) {
      Condition cond;
      cond.parameter = k.String("parameter");
      if (!ReadMode(k, cond.mode)) {
        ok = false;
        // The condition is left out of the list, so a transition whose only condition has a bad
        // mode and which has no exit time also gets the error about needing a condition.
        continue;
      }
      cond.threshold = k.Float("threshold", 0);
      const ParameterDef* p = c->FindParameter(cond.parameter);
      if (!p) {
        k.Error("parameter", "no parameter '" + cond.parameter + "'");
        ok = false;
      } else if (!ModeFits(cond.mode, p->type)) {
        k.Error("mode", "does not fit the parameter's type");
        ok = false;
      }
      t.conditions.push_back(std::move(cond));
    }
    // With neither a condition nor an exit time, nothing would say when the transition is due.
    if (t.conditions.empty() && !t.hasExitTime) {
      j.Error("", "a transition needs a condition or an exit time");
      ok = false;
    }
    if (ok) c->transitions.push_back(std::move(t));
  }
  return c;
}

}  // namespace qelvar::platform::anim
