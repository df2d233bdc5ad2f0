#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/json_reader.h"

namespace qelvar::platform::scene {

// Makes a component from its settings; nullptr when the settings cannot make one
// (the fault has been reported through the reader).
using ComponentFactory = std::function<std::unique_ptr<Component>(JsonReader&)>;

// Maps the component type names of scene files to factories. Each layer
// registers its own types once at start-up; a later registration replaces.
class ComponentRegistry {
 public:
  static void Register(std::string typeName, ComponentFactory factory);
  // For a default-constructible T with `void Read(JsonReader&)`.
  template <class T>
  static void Register(std::string typeName) {
    Register(std::move(typeName), [](JsonReader& reader) -> std::unique_ptr<Component> {
      auto component = std::make_unique<T>();
      component->Read(reader);
      return component;
    });
  }
  static const ComponentFactory* Find(std::string_view typeName);
  static std::vector<std::string> TypeNames();
};

}  // namespace qelvar::platform::scene
