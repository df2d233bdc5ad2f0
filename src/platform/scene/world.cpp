/*
 * Runs the frame loop and manages the lifetime of objects, components and routines. Step advances
 * the clocks, passes over components_ phase by phase, with Ready filtering out those not started
 * or inactive, and resumes due routines. These loops go by index up to a size taken beforehand,
 * because callbacks may append to the lists. Destroy calls merely queue handles; FlushDestroys
 * later runs the teardown callbacks, compacts the lists and only then frees memory. A slot emptied
 * by teardown stays null until CompactLists, which is why the loops test for null.
 */
#include "platform/scene/world.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/core/log.h"
#include "platform/scene/camera.h"
#include "platform/scene/routine_state.h"
#include "platform/scene/world_impl.h"

namespace qelvar::platform::scene {

namespace {
constexpr double kTimeEpsilon = 1e-6;  // frame times like 0.1 do not add up exactly
constexpr int kMaxDestroyRounds = 16;  // OnDestroy may destroy more; never forever
}  // namespace

World::World(WorldSettings settings)
    : fixedDeltaTime(settings.fixedDeltaTime),
      settings_(std::move(settings)),
      impl_(std::make_unique<Impl>()) {
  RegisterSceneComponents();
}

World::~World() {
  // From here on StartRoutine and Destroy do nothing, so callbacks and destructors run below
  // cannot refill their lists. Routine frames go first, while the objects their locals may refer
  // to still exist; systems go last, so teardown callbacks can still find them.
  tearingDown_ = true;
  for (auto& state : routines_) {
    state->finished = true;
    state->root = Routine{};
  }
  routines_.clear();
  for (auto& root : roots_) TearDown(*root);
  CompactLists();
  roots_.clear();
  systems_.clear();
}

SceneObject& World::CreateObject(std::string name, SceneObject* parent) {
  std::unique_ptr<SceneObject> object(new SceneObject(*this, std::move(name)));
  SceneObject& ref = *object;
  if (parent && &parent->World() != this) parent = nullptr;
  Adopt(std::move(object), parent);
  return ref;
}

void World::Adopt(std::unique_ptr<SceneObject> object, SceneObject* parent) {
  object->parent_ = parent;
  if (parent) {
    parent->children_.push_back(std::move(object));
  } else {
    roots_.push_back(std::move(object));
  }
}

// Requires the object to be in its parent's list or in roots_. The caller then owns it, and
// dropping the returned pointer deletes the whole subtree.
std::unique_ptr<SceneObject> World::Detach(SceneObject& object) {
  auto& siblings = object.parent_ ? object.parent_->children_ : roots_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [&](const auto& p) { return p.get() == &object; });
  std::unique_ptr<SceneObject> out = std::move(*it);
  siblings.erase(it);
  out->parent_ = nullptr;
  out->persistent_ = false;
  return out;
}

void World::Destroy(SceneObject& object) {
  if (object.destroying_ || tearingDown_) return;
  object.destroying_ = true;
  pendingDestroy_.push_back(object.Handle());
}

void World::Destroy(SceneObject& object, float delaySeconds) {
  if (!(delaySeconds > 0)) return Destroy(object);
  delayedDestroy_.push_back({object.Handle(), time_.time + delaySeconds});
}

void World::Destroy(Component& component) {
  if (component.destroyed_ || tearingDown_) return;
  pendingComponentDestroy_.push_back(component.HandleAs<Component>());
}

void World::DontDestroyOnLoad(SceneObject& object) {
  SceneObject* top = &object;
  while (top->parent_) top = top->parent_;
  top->persistent_ = true;
}

void World::Register(Component& component) {
  // slot_ lets TearDownComponent clear this entry without a search. The two drawable lists are
  // matched by index, so they must grow and shrink together.
  component.slot_ = components_.size();
  components_.push_back(&component);
  if (auto* drawable = dynamic_cast<Drawable*>(&component)) {
    drawables_.push_back(drawable);
    drawableOwners_.push_back(&component);
  }
}

void World::RefreshComponent(Component& component, bool activeNow) {
  if (component.destroyed_ || activeNow == component.wasActive_) return;
  // Updated before the callback, so a change of state made inside OnEnable or OnDisable is
  // compared with the new value and gets its own callback.
  component.wasActive_ = activeNow;
  if (activeNow) {
    component.OnEnable();
  } else {
    component.OnDisable();
  }
}

void World::AwakeLoaded(const std::vector<ComponentHandle<Component>>& loaded) {
  // Two passes, so that OnEnable of one component runs after Awake of the others loaded with it.
  for (const auto& handle : loaded) {
    Component* c = handle.Get();
    if (!c || c->awoken_ || c->destroyed_) continue;
    c->awoken_ = true;
    c->Awake();
  }
  for (const auto& handle : loaded)
    if (Component* c = handle.Get()) RefreshComponent(*c, c->IsActiveAndEnabled());
}

bool World::Ready(Component& c) {
  if (!c.awoken_ || c.destroyed_) return false;
  bool active = c.IsActiveAndEnabled();
  if (active != c.wasActive_) RefreshComponent(c, active);  // the flag was written directly
  // A component added after RunStarts has started_ false and gets no updates until the next Step
  // has started it.
  return active && c.started_;
}

void World::SetTimeScale(float scale) {
  if (!(scale >= 0) || !std::isfinite(scale)) {
    core::LogWarning("Time scale must be a number of at least 0; kept " + std::to_string(timeScale_));
    return;
  }
  timeScale_ = scale;
}

void World::RunStarts() {
  size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (!c || c->started_ || !c->awoken_ || c->destroyed_) continue;
    bool active = c->IsActiveAndEnabled();
    if (active != c->wasActive_) RefreshComponent(*c, active);
    // An inactive component keeps started_ false and gets Start in the first frame that finds it
    // active.
    if (!active) continue;
    c->started_ = true;
    c->Start();
  }
}

void World::Step(float frameSeconds) {
  if (inStep_) {
    core::LogError("World::Step called from inside a frame; ignored");
    return;
  }
  // The negated test also catches NaN; such times count as a frame of zero length.
  if (!(frameSeconds >= 0) || !std::isfinite(frameSeconds)) frameSeconds = 0;
  inStep_ = true;
  // At time scale 0 the scaled clock stands still while unscaledTime goes on, so routine waits in
  // real seconds still come due.
  float scaled = frameSeconds * timeScale_;
  time_.frame += 1;
  time_.unscaledDeltaTime = frameSeconds;
  time_.deltaTime = scaled;
  time_.time += scaled;
  time_.unscaledTime += frameSeconds;

  for (auto& entry : systems_) entry.system->BeginFrame(time_);
  RunStarts();

  size_t n = components_.size();
  for (size_t i = 0; i < n; ++i)
    if (Component* c = components_[i]; c && Ready(*c)) c->Update(time_);

  if (fixedDeltaTime > 0) {
    fixedAccumulator_ += scaled;
    int steps = 0;
    // Leftover time carries over: with a step of 0.02 and 0.05 accumulated, two steps run and 0.01
    // remains. kTimeEpsilon lets a sum just short of a step count as whole, which can leave a tiny
    // negative rest, set to 0 below.
    while (fixedAccumulator_ + kTimeEpsilon >= fixedDeltaTime) {
      if (steps == settings_.maxFixedStepsPerFrame) {
        // The backlog is dropped, not postponed; keeping it could make the following frames hit
        // the limit as well.
        fixedAccumulator_ = 0;
        break;
      }
      fixedAccumulator_ -= fixedDeltaTime;
      ++steps;
      n = components_.size();
      for (size_t i = 0; i < n; ++i)
        if (Component* c = components_[i]; c && Ready(*c)) c->FixedUpdate(fixedDeltaTime);
      for (auto& entry : systems_) entry.system->FixedStep(fixedDeltaTime);
    }
    if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;
  }

  RunRoutines(false);

  n = components_.size();
  for (size_t i = 0; i < n; ++i)
    if (Component* c = components_[i]; c && Ready(*c)) c->LateUpdate(time_);

  if (draw_) draw_(*this);
  RunRoutines(true);

  FlushDestroys();
  if (scenePending_) ApplySceneLoad();
  inStep_ = false;
  for (auto& entry : systems_) entry.system->EndFrame(time_);
}

// ---- routines ----

RoutineHandle World::StartRoutine(SceneObject& owner, Routine routine) {
  if (!routine.Valid() || tearingDown_) return {};
  auto state = std::make_shared<detail::RoutineState>();
  state->world = this;
  state->owner = owner.Handle();
  // handle_ is read before the routine is moved into root. The promise gets a raw pointer, which
  // holds because the state stays at one heap address.
  state->resumeAt = routine.handle_;
  routine.handle_.promise().state = state.get();
  state->root = std::move(routine);
  state->order = routineOrder_++;
  routines_.push_back(state);
  Resume(state);
  return RoutineHandle(state);
}

void World::Resume(const std::shared_ptr<detail::RoutineState>& state) {
  state->wait = detail::WaitKind::None;
  state->condition = nullptr;
  state->running = true;
  state->resumeAt.resume();
  state->running = false;
  // A stop requested during the run takes effect here, after resume() has returned: a coroutine
  // frame must not be destroyed while it executes.
  if (state->root.Done() || state->failed || state->stopRequested) {
    state->finished = true;
    state->root = Routine{};
  }
}

void World::RunRoutines(bool endOfFrame) {
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    std::shared_ptr<detail::RoutineState> state = routines_[i];
    if (state->finished) continue;
    if (endOfFrame != (state->wait == detail::WaitKind::EndOfFrame)) continue;
    if (!state->owner.IsAlive()) {
      state->finished = true;
      state->root = Routine{};
      continue;
    }
    bool due = false;
    switch (state->wait) {
      case detail::WaitKind::None: break;
      case detail::WaitKind::ScaledSeconds: due = time_.time + kTimeEpsilon >= state->due; break;
      case detail::WaitKind::RealSeconds: due = time_.unscaledTime + kTimeEpsilon >= state->due; break;
      case detail::WaitKind::NextFrame: due = time_.frame > state->frame; break;
      case detail::WaitKind::EndOfFrame: due = time_.frame >= state->frame; break;
      case detail::WaitKind::Routine: {
        // A waiter listed after the routine it awaits can go on in the same pass in which that one
        // finishes; a waiter listed before it goes on in the next frame at the earliest.
        auto awaited = state->awaited.lock();
        due = !awaited || awaited->finished;
        break;
      }
      case detail::WaitKind::Condition:
        // The condition is not called until a frame later than state->frame, and an empty one
        // counts as met.
        due = time_.frame > state->frame && (!state->condition || state->condition());
        break;
    }
    if (due) Resume(state);
  }
  std::erase_if(routines_, [](const auto& s) { return s->finished; });
}

void World::StopRoutines(SceneObject& owner) {
  // A routine's locals may start routines as they are destroyed: walk a copy.
  auto routines = routines_;
  for (auto& state : routines) {
    if (state->finished || state->owner.Get() != &owner) continue;
    RoutineHandle(state).Stop();
  }
}

size_t World::RunningRoutineCount() const {
  return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(),
                                           [](const auto& s) { return !s->finished; }));
}

// ---- destroying ----

void World::TearDownComponent(Component& c) {
  if (c.destroyed_) return;
  if (c.wasActive_) {
    c.wasActive_ = false;
    c.OnDisable();
  }
  c.destroyed_ = true;
  if (c.awoken_) c.OnDestroy();
  c.life_->component = nullptr;
  components_[c.slot_] = nullptr;
}

void World::TearDown(SceneObject& object) {
  object.destroying_ = true;
  // Children go first, so their callbacks run before this object's own components are torn down.
  // Nothing is freed here; handles to the object must still work for StopRoutines to match its
  // owner.
  for (auto& child : object.children_) TearDown(*child);
  for (auto& c : object.components_) TearDownComponent(*c);
  StopRoutines(object);
}

void World::CompactLists() {
  std::erase(components_, nullptr);
  for (size_t i = 0; i < components_.size(); ++i) components_[i]->slot_ = i;
  for (size_t i = 0; i < drawables_.size();) {
    // Reads the owner, so this must run before destroyed components are freed.
    if (drawableOwners_[i]->destroyed_) {
      drawables_.erase(drawables_.begin() + static_cast<std::ptrdiff_t>(i));
      drawableOwners_.erase(drawableOwners_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void World::FlushDestroys() {
  for (int round = 0; round < kMaxDestroyRounds; ++round) {
    for (auto& d : delayedDestroy_)
      if (d.object.IsAlive() && time_.time + kTimeEpsilon >= d.due) {
        pendingDestroy_.push_back(d.object);
        d.object.Reset();
      }
    std::erase_if(delayedDestroy_, [](const DelayedDestroy& d) { return !d.object.IsAlive(); });
    if (pendingDestroy_.empty() && pendingComponentDestroy_.empty()) return;

    std::vector<ObjectHandle> objects;
    // Swapping leaves the pending lists empty for whatever OnDestroy queues, which the next round
    // handles.
    objects.swap(pendingDestroy_);
    std::vector<ComponentHandle<Component>> components;
    components.swap(pendingComponentDestroy_);

    // Reduces the queue to its topmost objects: if A and its child B are both queued, only A is
    // kept, because freeing A also frees B and would leave a kept B dangling. Duplicates, possible
    // through delayed destroys, are dropped too.
    std::unordered_set<SceneObject*> doomed;
    for (auto& h : objects)
      if (h.IsAlive()) doomed.insert(h.Get());
    std::vector<SceneObject*> tops;
    for (auto& h : objects) {
      SceneObject* o = h.Get();
      if (!o || std::find(tops.begin(), tops.end(), o) != tops.end()) continue;
      bool underDoomed = false;
      for (SceneObject* p = o->parent_; p && !underDoomed; p = p->parent_) underDoomed = doomed.count(p) > 0;
      if (!underDoomed) tops.push_back(o);
    }
    for (SceneObject* o : tops) TearDown(*o);
    std::vector<Component*> lone;
    for (auto& h : components)
      if (Component* c = h.Get()) {
        TearDownComponent(*c);
        lone.push_back(c);
      }
    CompactLists();
    for (Component* c : lone) {
      auto& list = c->object_->components_;
      std::erase_if(list, [c](const auto& p) { return p.get() == c; });
    }
    for (SceneObject* o : tops) Detach(*o).reset();
  }
  core::LogWarning("Destroy: objects destroyed while destroying, beyond " +
                   std::to_string(kMaxDestroyRounds) + " rounds; the rest goes next frame");
}

// ---- finding and drawing ----

SceneObject* World::Find(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  for (const auto& root : roots_)
    if (root->name_ == first)
      if (SceneObject* found = root->Find(rest)) return found;
  return nullptr;
}

std::vector<SceneObject*> World::RootObjects() const {
  std::vector<SceneObject*> out;
  out.reserve(roots_.size());
  for (const auto& root : roots_) out.push_back(root.get());
  return out;
}

void World::ForEachDrawable(const std::function<void(Drawable&, Component&)>& visit) const {
  for (size_t i = 0; i < drawables_.size(); ++i) {
    Component* c = drawableOwners_[i];
    if (c->awoken_ && c->IsActiveAndEnabled()) visit(*drawables_[i], *c);
  }
}

}  // namespace qelvar::platform::scene
