#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/vec3.h"

namespace qelvar::platform::scene {

// Reads one JSON object of a scene, screen or template file. Faults go to the
// file's report as "FILE JSON-POINTER: message"; a field with a fault reads as its default.
class JsonReader {
 public:
  JsonReader(const nlohmann::json& node, std::string pointer, detail::LoadContext& context);

  bool Has(std::string_view key) const;
  bool IsObject() const;
  const std::string& Pointer() const { return pointer_; }
  std::string PointerOf(std::string_view key) const;

  bool Bool(std::string_view key, bool fallback = false);
  int Int(std::string_view key, int fallback = 0);
  float Float(std::string_view key, float fallback = 0);
  std::string String(std::string_view key, std::string fallback = {});
  // [x, y, z] or {"x":..,"y":..,"z":..}; missing parts are 0.
  Vec3 Vector3(std::string_view key, Vec3 fallback = {});
  Vec2 Vector2(std::string_view key, Vec2 fallback = {});
  std::vector<std::string> StringList(std::string_view key);
  // A missing required field is a fault.
  bool Require(std::string_view key);

  // A nested object (an empty reader that reports nothing when absent).
  JsonReader Child(std::string_view key);
  std::vector<JsonReader> Items(std::string_view key);
  // The field's JSON text (for settings handed on as a whole).
  std::string RawJson(std::string_view key) const;

  // An object path, resolved after the whole file is read: "a/b" from the file's
  // top level (in a template: from its root, "." being the root), "/a/b" from the world's.
  void ObjectRef(std::string_view key, ObjectHandle& out);
  template <class T>
  void ComponentRef(std::string_view key, ComponentHandle<T>& out, std::string_view typeName) {
    std::string type(typeName);
    Defer(key, [&out, type](SceneObject& found) -> std::string {
      T* component = found.GetComponent<T>();
      if (!component) return "object '" + found.Path() + "' has no " + type;
      out = component->template HandleAs<T>();
      return {};
    });
  }
  template <class T>
  void ComponentRefList(std::string_view key, std::vector<ComponentHandle<T>>& out,
                        std::string_view typeName);
  void ObjectRefList(std::string_view key, std::vector<ObjectHandle>& out);

  void Error(std::string_view key, std::string_view message);
  void Warning(std::string_view key, std::string_view message);
  bool HasErrors() const;
  // Keys of this object that no read asked for (besides `ignored`).
  std::vector<std::string> UnreadKeys(const std::set<std::string, std::less<>>& ignored) const;

  const std::string& FileName() const;

 private:
  // Resolves the path in `key` later and hands the object to `use` (which returns a fault or "").
  void Defer(std::string_view key, std::function<std::string(SceneObject&)> use);
  void DeferPath(std::string path, std::string pointer,
                 std::function<std::string(SceneObject&)> use);
  const nlohmann::json* Field(std::string_view key);
  const nlohmann::json* node_;
  std::string pointer_;
  detail::LoadContext* context_;
  std::set<std::string, std::less<>> read_;
};

template <class T>
void JsonReader::ComponentRefList(std::string_view key, std::vector<ComponentHandle<T>>& out,
                                  std::string_view typeName) {
  std::vector<std::string> paths = StringList(key);
  out.assign(paths.size(), {});
  std::string type(typeName);
  for (size_t i = 0; i < paths.size(); ++i) {
    DeferPath(paths[i], PointerOf(key) + "/" + std::to_string(i),
              [&out, i, type](SceneObject& found) -> std::string {
                T* component = found.GetComponent<T>();
                if (!component) return "object '" + found.Path() + "' has no " + type;
                out[i] = component->template HandleAs<T>();
                return {};
              });
  }
}

// Parses JSON text into a reader for tests and tools; faults are collected here.
class JsonDocument {
 public:
  JsonDocument(std::string_view text, std::string fileName);
  ~JsonDocument();
  bool Parsed() const;
  JsonReader Root();
  // Resolves deferred references against `root` (as a template would be).
  void Resolve(SceneObject& root);
  const std::vector<std::string>& Errors() const;
  const std::vector<std::string>& Warnings() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qelvar::platform::scene
