#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animator_controller.h"
#include "platform/scene/component.h"

namespace qelvar::platform::anim {

// Plays an AnimatorController on its object with the world's scaled time: named
// parameters drive the transitions between states, clips raise their events, and
// slots can be filled per animator with an action clip (an override).
class Animator : public scene::Component {
 public:
  std::shared_ptr<const AnimatorController> controller;
  std::string controllerId;  // read from <content>/scenes/animators/<id>.json at Awake when set
  float speed = 1;

  // Takes a controller and enters its default state; the parameters start at their defaults.
  void SetController(std::shared_ptr<const AnimatorController> value);

  void SetBool(std::string_view name, bool value);
  void SetInteger(std::string_view name, int value);
  void SetFloat(std::string_view name, float value);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool GetBool(std::string_view name) const;
  int GetInteger(std::string_view name) const;
  float GetFloat(std::string_view name) const;
  bool HasParameter(std::string_view name) const;

  // Puts a clip in place of the controller's clip or slot named `slot` for this animator.
  void SetOverrideClip(std::string_view slot, AnimationClip clip);
  void ClearOverrideClip(std::string_view slot);

  // Jumps to a state at once; false when there is no such state.
  bool Play(std::string_view state);
  const std::string& CurrentState() const { return state_; }
  float StateTime() const { return time_; }
  // Time in the state over the clip length (keeps growing on a loop; 1 at the end otherwise).
  float NormalizedTime() const;
  // The clip the current state plays (an override when one fills its slot); nullptr without one.
  const AnimationClip* CurrentClip() const;
  // The length of a clip by name (overrides first), 0 when unknown.
  float ClipLength(std::string_view clip) const;

  using EventHandler = std::function<void(const AnimationEvent&)>;
  int AddEventHandler(EventHandler handler);
  void RemoveEventHandler(int token);
  // Called with the old and the new state after every change.
  std::function<void(const std::string& from, const std::string& to)> onStateChanged;

  // Advances by `seconds` (before the animator's speed): what Update does with the frame's
  // scaled time. Nothing at all happens in a step of no time (a paused game).
  void Advance(float seconds);

  void Awake() override;
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);

 private:
  struct Value {
    ParameterType type;
    float number = 0;
  };
  Value* Find(std::string_view name, ParameterType type, const char* op);
  const Value* Find(std::string_view name) const;
  void Enter(const std::string& state);
  bool Holds(const Condition& c) const;
  bool TryTransitions();
  void FireEvents(const AnimationClip& clip, float from, float to, bool inclusiveFrom);
  void Bind();

  std::map<std::string, Value, std::less<>> values_;
  std::map<std::string, AnimationClip, std::less<>> overrides_;
  std::vector<std::pair<int, EventHandler>> handlers_;
  int nextToken_ = 1;
  std::string state_;
  float time_ = 0;
  bool fresh_ = true;  // entered the state and not yet advanced: events at 0 are due
  const AnimatorController* bound_ = nullptr;
};

// Registers "Animator" for scene files.
void RegisterAnimComponents();

}  // namespace qelvar::platform::anim
