#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/drawable.h"
#include "platform/scene/frame_time.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world_system.h"

namespace qelvar::platform::scene {

namespace detail {
struct Loader;
}

struct WorldSettings {
  // Scenes are <contentDir>/scenes/<name>.json, templates <contentDir>/scenes/prefabs/<id>.json.
  std::filesystem::path contentDir{};
  float fixedDeltaTime = 1.0f / 50.0f;
  // Fixed steps beyond this in one frame are dropped, so a stall cannot snowball.
  int maxFixedStepsPerFrame = 100;
};

// The objects of the loaded scene and those kept across loads, and the frame loop.
//
// One Step: input events (systems' BeginFrame) -> Start of new components -> Update
// -> fixed steps as many as the scaled time needs (FixedUpdate, then systems'
// FixedStep) -> routines that are due -> LateUpdate -> draw callback -> routines
// waiting for the end of the frame -> destroys -> systems' EndFrame.
class World {
 public:
  explicit World(WorldSettings settings = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  const WorldSettings& Settings() const { return settings_; }

  SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
  // Deferred to the end of the current frame (of the next Step when called between
  // frames); until then the object and its handles stay valid.
  void Destroy(SceneObject& object);
  // Destroyed at the end of the first frame at least `delaySeconds` of scaled time later.
  void Destroy(SceneObject& object, float delaySeconds);
  void Destroy(Component& component);
  // Keeps a top-level object (or the top-level object above it) across scene loads.
  void DontDestroyOnLoad(SceneObject& object);

  // Reads <contentDir>/scenes/<name>.json; the previous scene's objects are destroyed.
  // Inside a Step the change happens at the end of the frame. False when the file
  // cannot be read or parsed (the current scene stays then).
  bool LoadScene(std::string_view name);
  const std::string& SceneName() const { return sceneName_; }
  // An instance of the template <contentDir>/scenes/prefabs/<id>.json; nullptr on failure.
  SceneObject* Instantiate(std::string_view prefabId, SceneObject* parent = nullptr);
  // The objects of <contentDir>/screens/<name>.json, added under parent.
  std::vector<SceneObject*> LoadScreen(std::string_view name, SceneObject* parent = nullptr);
  // The objects of any scene-format file, added under parent.
  std::vector<SceneObject*> LoadObjects(const std::filesystem::path& file,
                                        SceneObject* parent = nullptr);

  // One frame of `frameSeconds` real time.
  void Step(float frameSeconds);
  // Negative or not-a-number scales are refused with a warning.
  void SetTimeScale(float scale);
  float TimeScale() const { return timeScale_; }
  float fixedDeltaTime;
  const FrameTime& Time() const { return time_; }
  int64_t FrameCount() const { return time_.frame; }

  // Runs the routine to its first wait now; it is stopped when owner is destroyed.
  RoutineHandle StartRoutine(SceneObject& owner, Routine routine);
  void StopRoutines(SceneObject& owner);
  size_t RunningRoutineCount() const;

  // By path from the top level: "a/b/c".
  SceneObject* Find(std::string_view path) const;
  std::vector<SceneObject*> RootObjects() const;
  template <class T>
  T* FindComponent(bool includeInactive = false) const {
    for (auto* root : RootObjects())
      if (auto* t = root->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindComponents(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto* root : RootObjects())
      for (auto* t : root->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
  }

  // The world's service of type T, made on first use as T(World&).
  template <class T>
  T& System() {
    if (auto* found = FindSystem<T>()) return *found;
    auto system = std::make_unique<T>(*this);
    T& ref = *system;
    systems_.push_back({std::type_index(typeid(T)), std::move(system)});
    return ref;
  }
  template <class T>
  T* FindSystem() const {
    for (const auto& entry : systems_)
      if (entry.type == std::type_index(typeid(T))) return static_cast<T*>(entry.system.get());
    return nullptr;
  }

  // What the program hands the scenes' components (the game's shell, its caches),
  // one object per type, not owned; none withdraws it. Kept with the world, not
  // the process, so two worlds never share them.
  template <class T>
  void Provide(T* service) {
    for (auto& entry : provided_) {
      if (entry.type == std::type_index(typeid(T))) {
        entry.object = service;
        return;
      }
    }
    provided_.push_back({std::type_index(typeid(T)), service});
  }
  template <class T>
  T* Service() const {
    for (const auto& entry : provided_)
      if (entry.type == std::type_index(typeid(T))) return static_cast<T*>(entry.object);
    return nullptr;
  }

  void SetDrawCallback(std::function<void(World&)> draw) { draw_ = std::move(draw); }
  // Active, enabled drawables in creation order.
  void ForEachDrawable(const std::function<void(Drawable&, Component&)>& visit) const;

  // Called after a scene has been loaded, with its name.
  void SetSceneLoadedCallback(std::function<void(const std::string&)> cb) {
    sceneLoaded_ = std::move(cb);
  }

  bool InStep() const { return inStep_; }

 private:
  friend class SceneObject;
  friend class Component;
  friend struct detail::Loader;
  struct Impl;
  struct SystemEntry {
    std::type_index type;
    std::unique_ptr<WorldSystem> system;
  };
  struct Provided {
    std::type_index type;
    void* object;
  };
  struct DelayedDestroy {
    ObjectHandle object;
    double due;
  };

  void Register(Component& component);
  void AwakeLoaded(const std::vector<ComponentHandle<Component>>& loaded);
  bool Ready(Component& component);
  void Resume(const std::shared_ptr<detail::RoutineState>& state);
  void TearDownComponent(Component& component);
  void CompactLists();

  void RefreshComponent(Component& component, bool activeNow);
  void RunStarts();
  void RunRoutines(bool endOfFrame);
  void FlushDestroys();
  void TearDown(SceneObject& object);
  void ApplySceneLoad();
  std::unique_ptr<SceneObject> Detach(SceneObject& object);
  void Adopt(std::unique_ptr<SceneObject> object, SceneObject* parent);

  WorldSettings settings_;
  std::unique_ptr<Impl> impl_;
  std::vector<std::unique_ptr<SceneObject>> roots_;
  std::vector<Component*> components_;  // creation order; nulls compacted at frame end
  std::vector<Drawable*> drawables_;    // parallel to the drawable components
  std::vector<Component*> drawableOwners_;
  std::vector<ObjectHandle> pendingDestroy_;
  std::vector<ComponentHandle<Component>> pendingComponentDestroy_;
  std::vector<DelayedDestroy> delayedDestroy_;
  std::vector<std::shared_ptr<detail::RoutineState>> routines_;
  std::vector<SystemEntry> systems_;
  std::vector<Provided> provided_;
  std::function<void(World&)> draw_;
  std::function<void(const std::string&)> sceneLoaded_;
  std::string sceneName_;
  FrameTime time_;
  float timeScale_ = 1;
  double fixedAccumulator_ = 0;
  uint64_t routineOrder_ = 0;
  std::string pendingSceneName_;
  bool scenePending_ = false;
  bool inStep_ = false;
  bool tearingDown_ = false;
};

}  // namespace qelvar::platform::scene
