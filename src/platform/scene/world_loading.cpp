// Scenes, screens and templates read from JSON files.

#include <cctype>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/scene/asset_name.h"
#include "platform/scene/camera.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/internal/load_context.h"
#include "platform/scene/internal/world_impl.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/world.h"

namespace qelvar::platform::scene {

// Walks the name one slash-separated part at a time and refuses it at the first bad part.
// "ui/shop" gives "ui" and "shop" and passes. "a//b" and "a/" fail on an empty part, "a/../b" on
// "..", and a backslash, colon or space on the character test. Callers append ".json" and join the
// result to a folder, so the name must not be able to climb out of it.
bool IsSafeAssetName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  size_t start = 0;
  for (;;) {
    size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    // The cast matters: std::isalnum is undefined for a negative char, which a UTF-8 byte can be.
    for (char c : part)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

namespace detail {

namespace {
constexpr int kMaxTemplateDepth = 8;  // a template that contains itself must not loop

void Report(const LoadContext& ctx) {
  for (const auto& w : ctx.warnings) core::LogWarning(w);
  for (const auto& e : ctx.errors) core::LogError(e);
}

// ForEachItem reads these two from the raw node, not through the JsonReader, so they are named
// here to keep them out of the unknown-field warnings.
const std::set<std::string, std::less<>> kObjectKeys = {"components", "children"};
const std::set<std::string, std::less<>> kComponentKeys = {"type"};
}  // namespace

// Builds objects for one load call. Components made along the way, nested templates included, are
// added to created, and the World method hands that list to AwakeLoaded once the whole tree
// stands.
struct Loader {
  World& world;
  std::vector<ComponentHandle<Component>>& created;

  // Gives the path used in messages, relative to the folder above contentDir: with contentDir
  // "game/content", "game/content/scenes/a.json" becomes "content/scenes/a.json". The work is done
  // on the text of the path. A file outside that folder, or one with no relative form, keeps its
  // full path.
  std::string DisplayName(const std::filesystem::path& file) const {
    auto base = world.settings_.contentDir.parent_path();
    auto rel = file.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..") return file.generic_string();
    return rel.generic_string();
  }

  std::shared_ptr<const nlohmann::json> ReadJson(const std::filesystem::path& file, std::string& fault) {
    std::string error;
    auto text = core::ReadTextFile(file, &error);
    if (!text) {
      fault = DisplayName(file) + ": cannot read (" + error + ")";
      return nullptr;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, which must be tested
    // before use.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded()) {
      fault = DisplayName(file) + ": not valid JSON";
      return nullptr;
    }
    return std::make_shared<const nlohmann::json>(std::move(json));
  }

  std::filesystem::path TemplatePath(std::string_view id) const {
    return world.settings_.contentDir / "scenes" / "prefabs" / (std::string(id) + ".json");
  }

  // Looks in the world's cache before checking the name, since an id gets into the cache after
  // passing that check. Failures are not cached, so a template that was missing or broken is tried
  // again at the next request.
  std::shared_ptr<const nlohmann::json> Template(std::string_view id, std::string& fault) {
    auto& cache = world.impl_->templates;
    if (auto it = cache.find(id); it != cache.end()) return it->second;
    if (!IsSafeAssetName(id)) {
      fault = "not a template name: '" + std::string(id) + "'";
      return nullptr;
    }
    auto file = TemplatePath(id);
    if (!std::filesystem::exists(file)) {
      fault = "no template '" + std::string(id) + "'";
      return nullptr;
    }
    auto json = ReadJson(file, fault);
    if (json) cache.emplace(std::string(id), json);
    return json;
  }

  // Gives the template its own LoadContext, so its messages carry its own file name and its
  // references are resolved against its own root before the enclosing file resolves its own. On
  // null, fault holds a summary for the caller to log, while details found during the build have
  // already been logged by Report.
  SceneObject* BuildTemplate(std::string_view id, SceneObject* parent, int depth, std::string& fault) {
    // Instantiate starts at depth 0, so levels 0 to 8 are built and the ninth nesting, depth 9, is
    // refused. From a scene file the first template is already at depth 1.
    if (depth > kMaxTemplateDepth) {
      fault = "templates nested too deep at '" + std::string(id) + "'";
      return nullptr;
    }
    auto json = Template(id, fault);
    if (!json) return nullptr;
    LoadContext ctx;
    ctx.world = &world;
    ctx.fileName = DisplayName(TemplatePath(id));
    SceneObject* root = BuildObject(*json, "", parent, ctx, depth);
    ctx.templateRoot = root;
    if (root) ctx.ResolveAll();
    Report(ctx);
    if (!root) fault = "template '" + std::string(id) + "' has no object";
    return root;
  }

  // Builds what it can: a bad entry is reported and left out while its siblings are still built.
  // References are resolved after the loop, when the roots of the file all exist, so an object may
  // refer to a later one.
  std::vector<SceneObject*> BuildFile(const nlohmann::json& json, const std::string& fileName,
                                      SceneObject* parent) {
    LoadContext ctx;
    ctx.world = &world;
    ctx.fileName = fileName;
    std::vector<SceneObject*> built;
    if (!json.is_object()) {
      ctx.Error("", "expected an object");
    } else if (auto it = json.find("objects"); it == json.end()) {
      ctx.Error("", "missing field 'objects'");
    } else if (!it->is_array()) {
      ctx.Error("/objects", "expected a list");
    } else {
      for (size_t i = 0; i < it->size(); ++i)
        if (auto* o = BuildObject((*it)[i], "/objects/" + std::to_string(i), parent, ctx, 0))
          built.push_back(o);
    }
    ctx.fileRoots = built;
    ctx.ResolveAll();
    Report(ctx);
    return built;
  }

  // Creates the object first, then applies the node's fields, components and children to it.
  // Returning null means the whole subtree was skipped. With a "prefab", the template is built
  // first and the fields here act as overrides on it, with components and children added to those
  // it already has.
  SceneObject* BuildObject(const nlohmann::json& node, const std::string& pointer, SceneObject* parent,
                           LoadContext& ctx, int depth) {
    if (!node.is_object()) {
      ctx.Error(pointer, "expected an object");
      return nullptr;
    }
    JsonReader r(node, pointer, ctx);
    SceneObject* object = nullptr;
    std::string prefab = r.String("prefab");
    if (!prefab.empty()) {
      std::string fault;
      object = BuildTemplate(prefab, parent, depth + 1, fault);
      if (!object) {
        ctx.Error(r.PointerOf("prefab"), fault);
        return nullptr;
      }
      if (r.Has("name")) object->SetName(r.String("name"));
    } else {
      object = &world.CreateObject(r.String("name", "Object"), parent);
    }
    Transform& t = object->Local();
    // The current value is passed as the default, so a field that is absent keeps what the
    // template or the new object had. A node with just "rotationY" leaves position and scale
    // alone.
    t.position = r.Vector3("position", t.position);
    t.rotationY = r.Float("rotationY", t.rotationY);
    t.scale = r.Vector3("scale", t.scale);
    if (r.Has("active")) object->SetActive(r.Bool("active", true));

    ForEachItem(node, "components", pointer, ctx, [&](const nlohmann::json& item, const std::string& at) {
      JsonReader reader(item, at, ctx);
      BuildComponent(reader, *object, ctx);
    });
    ForEachItem(node, "children", pointer, ctx, [&](const nlohmann::json& item, const std::string& at) {
      // Depth stays the same for children, because plain nesting ends with the file; it grows only
      // when a template is entered.
      BuildObject(item, at, object, ctx, depth);
    });
    for (const auto& key : r.UnreadKeys(kObjectKeys)) ctx.Warning(r.PointerOf(key), "unknown field");
    return object;
  }

  // Visits the items of an optional list. A missing key is fine, but a value that is not a list is
  // an error. Each item gets its own pointer for messages, such as "/objects/2/components/0".
  template <class F>
  static void ForEachItem(const nlohmann::json& node, const char* key, const std::string& pointer,
                          LoadContext& ctx, F&& visit) {
    auto it = node.find(key);
    if (it == node.end()) return;
    std::string at = pointer + "/" + key;
    if (!it->is_array()) {
      ctx.Error(at, "expected a list");
      return;
    }
    for (size_t i = 0; i < it->size(); ++i) visit((*it)[i], at + "/" + std::to_string(i));
  }

  void BuildComponent(JsonReader& item, SceneObject& object, LoadContext& ctx) {
    if (!item.IsObject()) {
      ctx.Error(item.Pointer(), "expected an object");
      return;
    }
    if (!item.Require("type")) return;
    std::string type = item.String("type");
    const ComponentFactory* factory = ComponentRegistry::Find(type);
    if (!factory) {
      item.Error("type", "unknown component type '" + type + "'");
      return;
    }
    std::unique_ptr<Component> component;
    // A factory that throws costs this one component; the object and its other components are
    // still built.
    try {
      component = (*factory)(item);
    } catch (const std::exception& e) {
      item.Error("", std::string("cannot make ") + type + ": " + e.what());
      return;
    }
    if (!component) return;
    // Must follow the factory call, since it is the factory's reads that tell known fields from
    // unknown ones.
    for (const auto& key : item.UnreadKeys(kComponentKeys)) ctx.Warning(item.PointerOf(key), "unknown field");
    Component& attached = object.AttachComponent(std::move(component), false);
    created.push_back(attached.HandleAs<Component>());
  }
};

}  // namespace detail

// ---- World ----

bool World::LoadScene(std::string_view name) {
  if (!IsSafeAssetName(name)) {
    core::LogError("LoadScene: not a scene name: '" + std::string(name) + "'");
    return false;
  }
  // Loader needs a list to refer to, but ReadJson adds nothing to it.
  std::vector<ComponentHandle<Component>> unused;
  detail::Loader loader{*this, unused};
  std::string fault;
  auto json = loader.ReadJson(settings_.contentDir / "scenes" / (std::string(name) + ".json"), fault);
  if (!json) {
    core::LogError("LoadScene: " + fault);
    return false;
  }
  impl_->pendingScene = std::move(json);
  pendingSceneName_ = std::string(name);
  scenePending_ = true;
  if (!inStep_) ApplySceneLoad();
  return true;
}

// Replaces the non-persistent roots with the pending scene. The old roots are collected before
// anything is removed or built, so roots_ is not changed while it is walked and the new objects
// are not taken for old ones.
void World::ApplySceneLoad() {
  scenePending_ = false;
  auto json = std::move(impl_->pendingScene);
  std::vector<SceneObject*> old;
  for (auto& root : roots_)
    if (!root->persistent_) old.push_back(root.get());
  // The old roots are all torn down before the first is destroyed, so teardown code can still
  // reach objects under another old root.
  for (SceneObject* o : old) TearDown(*o);
  CompactLists();
  for (SceneObject* o : old) Detach(*o).reset();

  sceneName_ = pendingSceneName_;
  std::vector<ComponentHandle<Component>> created;
  detail::Loader loader{*this, created};
  loader.BuildFile(*json, loader.DisplayName(settings_.contentDir / "scenes" / (sceneName_ + ".json")), nullptr);
  AwakeLoaded(created);
  if (sceneLoaded_) sceneLoaded_(sceneName_);
}

// Builds one template under parent, then wakes its components. Waking may destroy the new object,
// so the result is taken from a handle afterwards instead of from the pointer held before.
SceneObject* World::Instantiate(std::string_view prefabId, SceneObject* parent) {
  std::vector<ComponentHandle<Component>> created;
  detail::Loader loader{*this, created};
  std::string fault;
  SceneObject* object = loader.BuildTemplate(prefabId, parent, 0, fault);
  if (!object) {
    core::LogError("Instantiate: " + fault);
    return nullptr;
  }
  ObjectHandle handle = object->Handle();
  AwakeLoaded(created);
  return handle.Get();
}

std::vector<SceneObject*> World::LoadScreen(std::string_view name, SceneObject* parent) {
  if (!IsSafeAssetName(name)) {
    core::LogError("LoadScreen: not a screen name: '" + std::string(name) + "'");
    return {};
  }
  return LoadObjects(settings_.contentDir / "screens" / (std::string(name) + ".json"), parent);
}

// Shared by LoadScreen and direct callers; the path is used as given, with no name check here.
// Roots that did not survive AwakeLoaded are dropped, so the result can be shorter than the file's
// list.
std::vector<SceneObject*> World::LoadObjects(const std::filesystem::path& file, SceneObject* parent) {
  std::vector<ComponentHandle<Component>> created;
  detail::Loader loader{*this, created};
  std::string fault;
  auto json = loader.ReadJson(file, fault);
  if (!json) {
    core::LogError("LoadObjects: " + fault);
    return {};
  }
  std::vector<ObjectHandle> handles;
  for (SceneObject* o : loader.BuildFile(*json, loader.DisplayName(file), parent)) handles.push_back(o->Handle());
  AwakeLoaded(created);
  std::vector<SceneObject*> out;
  for (auto& h : handles)
    if (h.IsAlive()) out.push_back(h.Get());
  return out;
}

}  // namespace qelvar::platform::scene
