#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/fwd.h"

namespace qelvar::platform::anim {

enum class ParameterType { Bool, Int, Float, Trigger };

struct ParameterDef {
  std::string name;
  ParameterType type = ParameterType::Bool;
  float defaultValue = 0;  // bools and triggers: non-zero is set
};

// A named moment of a clip, handed to the animator's event handlers.
struct AnimationEvent {
  float time = 0;  // seconds from the clip's start
  std::string name;
  std::string stringParameter;
  float floatParameter = 0;
  int intParameter = 0;
};

struct AnimationClip {
  std::string name;
  float length = 1;  // seconds
  bool loop = false;
  std::string motion;  // what the picture does while it plays ("walk", "lunge", ...)
  std::vector<AnimationEvent> events;
};

enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct Condition {
  std::string parameter;
  ConditionMode mode = ConditionMode::If;
  float threshold = 0;
};

struct Transition {
  std::string from;  // "*": from any state
  std::string to;
  std::vector<Condition> conditions;
  bool hasExitTime = false;
  float exitTime = 1;  // normalized time of the source state
  bool canTransitionToSelf = false;  // any-state transitions only
};

struct AnimatorState {
  std::string name;
  std::string clip;  // a clip of the controller, or a slot that an override fills
  float speed = 1;
  std::string speedParameter;  // a float parameter multiplying the speed
};

// The shared state machine; each Animator keeps its own parameters, time and overrides.
struct AnimatorController {
  std::vector<ParameterDef> parameters;
  std::vector<AnimationClip> clips;
  std::vector<AnimatorState> states;
  std::vector<Transition> transitions;
  std::string defaultState;  // the first state when empty

  const AnimatorState* FindState(std::string_view name) const;
  const AnimationClip* FindClip(std::string_view name) const;
  const ParameterDef* FindParameter(std::string_view name) const;

  // Reads the controller and checks that every state, clip and parameter named exists.
  static std::shared_ptr<const AnimatorController> Read(scene::JsonReader& reader);
};

}  // namespace qelvar::platform::anim
