#include "platform/scene/routine.h"

#include <exception>
#include <string>

#include "platform/core/log.h"
#include "platform/scene/routine_state.h"
#include "platform/scene/world.h"

namespace qelvar::platform::scene {

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = o.handle_;
    o.handle_ = {};
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  auto& promise = h.promise();
  // A failed routine does not go back to its caller: the whole started routine ends.
  if (promise.continuation && !(promise.state && promise.state->failed))
    return promise.continuation;
  return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
  std::string what = "unknown exception";
  try {
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  core::LogError("Routine stopped by an exception: " + what);
  if (state) state->failed = true;
}

std::coroutine_handle<> Routine::Awaiter::await_suspend(Handle parent) noexcept {
  child.promise().state = parent.promise().state;
  child.promise().continuation = parent;
  return child;
}

namespace {
detail::RoutineState* StateOf(Routine::Handle h) { return h.promise().state; }

void Suspend(Routine::Handle h, detail::WaitKind kind) {
  auto* state = StateOf(h);
  state->resumeAt = h;
  state->wait = kind;
  state->frame = state->world->Time().frame;
}
}  // namespace

void WaitSeconds::await_suspend(Routine::Handle h) const {
  Suspend(h, detail::WaitKind::ScaledSeconds);
  auto* state = StateOf(h);
  state->due = state->world->Time().time + static_cast<double>(seconds);
}

void WaitSecondsRealtime::await_suspend(Routine::Handle h) const {
  Suspend(h, detail::WaitKind::RealSeconds);
  auto* state = StateOf(h);
  state->due = state->world->Time().unscaledTime + static_cast<double>(seconds);
}

void NextFrame::await_suspend(Routine::Handle h) const { Suspend(h, detail::WaitKind::NextFrame); }

// Due at the end of any frame from the one it suspended in; the end-of-frame pass never comes back to a
// routine it has just resumed, so one that waits again from there goes on at the end of the next frame.
void WaitForEndOfFrame::await_suspend(Routine::Handle h) const { Suspend(h, detail::WaitKind::EndOfFrame); }

void WaitUntil::await_suspend(Routine::Handle h) {
  Suspend(h, detail::WaitKind::Condition);
  StateOf(h)->condition = std::move(condition);
}

bool RoutineHandle::IsRunning() const {
  auto state = state_.lock();
  return state && !state->finished;
}

void RoutineHandle::Stop() {
  auto state = state_.lock();
  if (!state || state->finished) return;
  if (state->running) {
    state->stopRequested = true;
    return;
  }
  state->finished = true;
  state->root = Routine{};
}

bool RoutineHandle::Awaiter::await_ready() const noexcept {
  auto state = target.lock();
  return !state || state->finished;
}

void RoutineHandle::Awaiter::await_suspend(Routine::Handle h) const {
  Suspend(h, detail::WaitKind::Routine);
  StateOf(h)->awaited = target;
}

}  // namespace qelvar::platform::scene
