#pragma once

// Internal to the scene layer: the state of reading one file.

#include <functional>
#include <string>
#include <vector>

#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"

namespace qelvar::platform::scene::detail {

struct PendingRef {
  std::string path;
  std::string pointer;
  std::function<std::string(SceneObject&)> use;
};

struct LoadContext {
  World* world = nullptr;
  std::string fileName;
  SceneObject* templateRoot = nullptr;  // a template's references start at its root
  std::vector<SceneObject*> fileRoots;  // a scene's start at its top-level objects
  std::vector<PendingRef> refs;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;

  std::string Where(const std::string& pointer) const {
    return pointer.empty() ? fileName : fileName + " " + pointer;
  }
  void Error(const std::string& pointer, const std::string& message) {
    errors.push_back(Where(pointer) + ": " + message);
  }
  void Warning(const std::string& pointer, const std::string& message) {
    warnings.push_back(Where(pointer) + ": " + message);
  }
  SceneObject* Resolve(const std::string& path) const;
  // Runs every pending reference; faults are added to errors.
  void ResolveAll();
};

}  // namespace qelvar::platform::scene::detail
