/*
 * Keeps one process-wide map from type name to factory, built on first use so that start-up order
 * does not matter.
 */
#include "platform/scene/component_registry.h"

#include <map>

namespace qelvar::platform::scene {

namespace {
std::map<std::string, ComponentFactory, std::less<>>& Table() {
  static std::map<std::string, ComponentFactory, std::less<>> table;
  return table;
}
}  // namespace

void ComponentRegistry::Register(std::string typeName, ComponentFactory factory) {
  Table()[std::move(typeName)] = std::move(factory);
}

const ComponentFactory* ComponentRegistry::Find(std::string_view typeName) {
  auto& table = Table();
  auto it = table.find(typeName);
  // Points into the map, whose entries stay put as others are added; registering this name again
  // changes the factory behind it.
  return it == table.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::TypeNames() {
  std::vector<std::string> out;
  for (const auto& [name, factory] : Table()) out.push_back(name);
  return out;
}

}  // namespace qelvar::platform::scene
