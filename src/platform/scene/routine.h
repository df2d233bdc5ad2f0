#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace qelvar::platform::scene {

class World;

namespace detail {
struct RoutineState;
}

// A timed routine: a C++20 coroutine that the world resumes in its frame loop.
//
//   Routine Blink(SceneObject& o) {
//     for (;;) { o.SetActive(!o.ActiveSelf()); co_await WaitSeconds(0.5f); }
//   }
//   world.StartRoutine(owner, Blink(lamp));
//
// A routine does nothing until it is started (World::StartRoutine) or awaited by
// a running routine (`co_await Other()` runs Other inside it and goes on when it ends).
class [[nodiscard]] Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    detail::RoutineState* state = nullptr;   // the started routine this one runs in
    std::coroutine_handle<> continuation;    // the awaiting routine, if any
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();  // logged; the whole started routine ends
  };

  struct Awaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Routine& operator=(Routine&& o) noexcept;
  ~Routine();

  bool Valid() const { return static_cast<bool>(handle_); }
  bool Done() const { return !handle_ || handle_.done(); }
  Awaiter operator co_await() & noexcept { return {handle_}; }
  Awaiter operator co_await() && noexcept { return {handle_}; }

 private:
  friend class World;
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

// Waits the given seconds of scaled time (never ends while the time scale is 0).
struct WaitSeconds {
  explicit WaitSeconds(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Waits the given seconds of real time.
struct WaitSecondsRealtime {
  explicit WaitSecondsRealtime(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Goes on in the routine step of the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Goes on at the end of the frame, after LateUpdate and drawing, when the frame's picture is
// complete. Awaited there (or between frames), it waits for the end of the next frame.
struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Checks the condition in every routine step, from the next one on, and goes on once it holds.
struct WaitUntil {
  explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
  std::function<bool()> condition;
  bool await_ready() const { return condition && condition(); }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

// A started routine, seen from outside. Awaiting it waits until it has ended.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<detail::RoutineState> state) : state_(std::move(state)) {}

  bool IsRunning() const;
  // Ends the routine; one that stops itself ends when it next suspends.
  void Stop();

  struct Awaiter {
    std::weak_ptr<detail::RoutineState> target;
    bool await_ready() const noexcept;
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() const noexcept { return {state_}; }

 private:
  std::weak_ptr<detail::RoutineState> state_;
};

}  // namespace qelvar::platform::scene
