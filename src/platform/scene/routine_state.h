#pragma once

// Internal to the scene layer: one started routine as the world schedules it.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/scene/object_handle.h"
#include "platform/scene/routine.h"

namespace qelvar::platform::scene::detail {

enum class WaitKind { None, ScaledSeconds, RealSeconds, NextFrame, EndOfFrame, Routine, Condition };

struct RoutineState {
  World* world = nullptr;
  ObjectHandle owner;
  Routine root;                       // owns the coroutine frames
  std::coroutine_handle<> resumeAt;   // the innermost suspended routine
  WaitKind wait = WaitKind::None;
  double due = 0;
  int64_t frame = 0;
  std::weak_ptr<RoutineState> awaited;
  std::function<bool()> condition;
  uint64_t order = 0;
  bool running = false;
  bool finished = false;        // ended, stopped or failed; the frames are gone or going
  bool stopRequested = false;
  bool failed = false;
};

}  // namespace qelvar::platform::scene::detail
