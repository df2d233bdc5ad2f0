/*
 * Turns the fields of a parsed JSON object into typed values, and collects faults in a context
 * shared by the readers of one file instead of throwing. Typed reads go through Field, which notes
 * the key so that UnreadKeys can later list what nobody asked for. References to objects are only
 * queued while reading; ResolveAll looks them up afterwards, when the objects they name exist, and
 * writes the results through the callers' references. JsonDocument owns the parsed text and the
 * context for a stand-alone use: read from Root first, then call Resolve, then look at Errors.
 */
#include "platform/scene/json_reader.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/scene/internal/load_context.h"
#include "platform/scene/world.h"

namespace qelvar::platform::scene {

namespace {
// Works in a single pass, so the "~" written for a "/" is not escaped again: "a/b~c" becomes
// "a~1b~0c".
std::string Escape(std::string_view key) {
  // JSON pointer escaping: "~" -> "~0", "/" -> "~1".
  std::string out;
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

const char* TypeName(const nlohmann::json& j) { return j.type_name(); }
}  // namespace

// Keeps only the addresses of the node and the context, so both must outlive the reader and the
// readers made from it.
JsonReader::JsonReader(const nlohmann::json& node, std::string pointer, detail::LoadContext& context)
    : node_(&node), pointer_(std::move(pointer)), context_(&context) {}

// Does not mark the key as read: a key that is only tested here still shows up in UnreadKeys.
bool JsonReader::Has(std::string_view key) const {
  return node_->is_object() && node_->find(key) != node_->end();
}

bool JsonReader::IsObject() const { return node_->is_object(); }

std::string JsonReader::PointerOf(std::string_view key) const { return pointer_ + "/" + Escape(key); }

const nlohmann::json* JsonReader::Field(std::string_view key) {
  // Noted even when the field is absent or of the wrong type, since UnreadKeys is about keys no
  // one asked for, not about bad values.
  read_.insert(std::string(key));
  if (!node_->is_object()) return nullptr;
  auto it = node_->find(key);
  return it == node_->end() ? nullptr : &*it;
}

bool JsonReader::Bool(std::string_view key, bool fallback) {
  const auto* f = Field(key);
  if (!f) return fallback;
  if (f->is_boolean()) return f->get<bool>();
  Error(key, std::string("expected true or false, found ") + TypeName(*f));
  return fallback;
}

int JsonReader::Int(std::string_view key, int fallback) {
  const auto* f = Field(key);
  if (!f) return fallback;
  // Goes by how the number is written: 2 passes, while 2.0 is stored as a floating-point number
  // and is reported.
  if (f->is_number_integer()) {
    auto v = f->get<int64_t>();
    // Checked in 64 bits before narrowing: 3000000000 is reported and reads as the fallback
    // instead of wrapping to a negative int.
    if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int>(v);
    Error(key, "number out of range");
    return fallback;
  }
  Error(key, std::string("expected a whole number, found ") + TypeName(*f));
  return fallback;
}

namespace {

// A number beyond a float's range would turn into an infinity (the conversion is
// undefined), and the physics and the drawing cannot place one.
bool AsFloat(const nlohmann::json& j, float& out) {
  const double value = j.get<double>();
  // Written as a negated "<=" so that a NaN, for which each comparison is false, is refused as
  // well.
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(value);
  return true;
}

}  // namespace

float JsonReader::Float(std::string_view key, float fallback) {
  const auto* f = Field(key);
  if (!f) return fallback;
  float value = fallback;
  if (f->is_number()) {
    if (AsFloat(*f, value)) return value;
    Error(key, "number out of range");
    return fallback;
  }
  Error(key, std::string("expected a number, found ") + TypeName(*f));
  return fallback;
}

std::string JsonReader::String(std::string_view key, std::string fallback) {
  const auto* f = Field(key);
  if (!f) return fallback;
  if (f->is_string()) return f->get<std::string>();
  Error(key, std::string("expected a string, found ") + TypeName(*f));
  return fallback;
}

Vec3 JsonReader::Vector3(std::string_view key, Vec3 fallback) {
  const auto* f = Field(key);
  if (!f) return fallback;
  // Tells the two faults apart at the end: a number too large for a float, or a value of the wrong
  // shape.
  bool outOfRange = false;
  auto num = [&outOfRange](const nlohmann::json& j, float& out) {
    if (!j.is_number()) return false;
    if (AsFloat(j, out)) return true;
    outOfRange = true;
    return false;
  };
  // Filled apart from the fallback, so a fault in a later part never returns a mix of the two: [1,
  // "a", 3] gives the whole fallback.
  Vec3 v;
  if (f->is_array() && f->size() >= 2 && f->size() <= 3) {
    bool ok = num((*f)[0], v.x) && num((*f)[1], v.y) && (f->size() < 3 || num((*f)[2], v.z));
    if (ok) return v;
  } else if (f->is_object()) {
    bool ok = true;
    for (auto [name, slot] : {std::pair{"x", &v.x}, std::pair{"y", &v.y}, std::pair{"z", &v.z}})
      if (auto it = f->find(name); it != f->end()) ok = ok && num(*it, *slot);
    if (ok) return v;
  }
  Error(key, outOfRange ? "number out of range" : "expected [x, y, z]");
  return fallback;
}

Vec2 JsonReader::Vector2(std::string_view key, Vec2 fallback) {
  // An absent key is handled here, but still has to be noted as read because Has does not do it.
  // Otherwise Vector3 does the checking and the reporting, and z is dropped: [1, 2, 9] reads as
  // {1, 2}.
  if (!Has(key)) {
    read_.insert(std::string(key));
    return fallback;
  }
  Vec3 v = Vector3(key, {fallback.x, fallback.y, 0});
  return {v.x, v.y};
}

std::vector<std::string> JsonReader::StringList(std::string_view key) {
  std::vector<std::string> out;
  const auto* f = Field(key);
  if (!f) return out;
  if (!f->is_array()) {
    Error(key, std::string("expected a list, found ") + TypeName(*f));
    return out;
  }
  for (size_t i = 0; i < f->size(); ++i) {
    if ((*f)[i].is_string()) {
      out.push_back((*f)[i].get<std::string>());
    } else {
      context_->Error(PointerOf(key) + "/" + std::to_string(i), "expected a string");
    }
  }
  return out;
}

bool JsonReader::Require(std::string_view key) {
  if (Has(key)) return true;
  // Reported at the object itself, as the missing field has no place of its own to point to.
  context_->Error(pointer_, "missing field '" + std::string(key) + "'");
  return false;
}

JsonReader JsonReader::Child(std::string_view key) {
  // Static because the returned reader keeps the node's address; a local empty object would be
  // gone by the time it is read.
  static const nlohmann::json kEmpty = nlohmann::json::object();
  const auto* f = Field(key);
  if (f && !f->is_object()) {
    Error(key, std::string("expected an object, found ") + TypeName(*f));
    f = nullptr;
  }
  return JsonReader(f ? *f : kEmpty, PointerOf(key), *context_);
}

std::vector<JsonReader> JsonReader::Items(std::string_view key) {
  std::vector<JsonReader> out;
  const auto* f = Field(key);
  if (!f) return out;
  if (!f->is_array()) {
    Error(key, std::string("expected a list, found ") + TypeName(*f));
    return out;
  }
  // Elements are not checked here: one that is no object still gets a reader, whose fields all
  // read as absent. Callers can tell with IsObject.
  for (size_t i = 0; i < f->size(); ++i)
    out.emplace_back((*f)[i], PointerOf(key) + "/" + std::to_string(i), *context_);
  return out;
}

// Like Has, leaves the key unread in the eyes of UnreadKeys.
std::string JsonReader::RawJson(std::string_view key) const {
  if (!node_->is_object()) return {};
  auto it = node_->find(key);
  return it == node_->end() ? std::string{} : it->dump();
}

void JsonReader::Defer(std::string_view key, std::function<std::string(SceneObject&)> use) {
  const auto* f = Field(key);
  // An absent field queues nothing, so the caller's handle keeps the value it had.
  if (!f) return;
  if (!f->is_string()) {
    Error(key, "expected an object path");
    return;
  }
  DeferPath(f->get<std::string>(), PointerOf(key), std::move(use));
}

void JsonReader::DeferPath(std::string path, std::string pointer,
                           std::function<std::string(SceneObject&)> use) {
  context_->refs.push_back({std::move(path), std::move(pointer), std::move(use)});
}

void JsonReader::ObjectRef(std::string_view key, ObjectHandle& out) {
  // The handle is captured by reference and written only in ResolveAll, so whatever holds it must
  // neither move nor be destroyed before then.
  Defer(key, [&out](SceneObject& found) -> std::string {
    out = found.Handle();
    return {};
  });
}

void JsonReader::ObjectRefList(std::string_view key, std::vector<ObjectHandle>& out) {
  std::vector<std::string> paths = StringList(key);
  // Sized once up front because the queued functions write to out[i]; the list must not shrink
  // before the references are resolved. An entry whose path is not found stays an empty handle.
  out.assign(paths.size(), {});
  for (size_t i = 0; i < paths.size(); ++i)
    DeferPath(paths[i], PointerOf(key) + "/" + std::to_string(i),
              [&out, i](SceneObject& found) -> std::string {
                out[i] = found.Handle();
                return {};
              });
}

void JsonReader::Error(std::string_view key, std::string_view message) {
  // An empty key means the fault concerns this object as a whole.
  context_->Error(key.empty() ? pointer_ : PointerOf(key), std::string(message));
}

void JsonReader::Warning(std::string_view key, std::string_view message) {
  context_->Warning(key.empty() ? pointer_ : PointerOf(key), std::string(message));
}

// Looks at the whole file's faults, not just those of this object.
bool JsonReader::HasErrors() const { return !context_->errors.empty(); }

const std::string& JsonReader::FileName() const { return context_->fileName; }

std::vector<std::string> JsonReader::UnreadKeys(const std::set<std::string, std::less<>>& ignored) const {
  std::vector<std::string> out;
  if (!node_->is_object()) return out;
  // Covers this reader's own reads only; a second reader on the same node starts with an empty
  // set.
  for (auto it = node_->begin(); it != node_->end(); ++it)
    if (!read_.count(it.key()) && !ignored.count(it.key())) out.push_back(it.key());
  return out;
}

// ---- LoadContext ----

namespace detail {

// A leading "/" wins over the other two cases, so a template can also reach objects in the world.
SceneObject* LoadContext::Resolve(const std::string& path) const {
  if (!path.empty() && path.front() == '/') return world ? world->Find(path) : nullptr;
  if (templateRoot) return templateRoot->Find(path);
  // In a scene the first segment picks the top-level object and the rest is looked up below it:
  // "a/b/c" splits into "a" and "b/c".
  size_t slash = path.find('/');
  std::string first = path.substr(0, slash);
  std::string rest = slash == std::string::npos ? std::string{} : path.substr(slash + 1);
  for (SceneObject* root : fileRoots)
    if (root && root->Name() == first)
      if (SceneObject* found = root->Find(rest)) return found;
  return nullptr;
}

void LoadContext::ResolveAll() {
  for (auto& ref : refs) {
    SceneObject* found = Resolve(ref.path);
    if (!found) {
      Error(ref.pointer, "no object '" + ref.path + "'");
      // One bad path does not stop the others, so a single run reports every broken reference.
      continue;
    }
    std::string fault = ref.use(*found);
    if (!fault.empty()) Error(ref.pointer, fault);
  }
  // Emptied so that a second call does not write through the same references again.
  refs.clear();
}

}  // namespace detail

// ---- JsonDocument ----

struct JsonDocument::Impl {
  nlohmann::json json;
  bool parsed = false;
  detail::LoadContext context;
};

JsonDocument::JsonDocument(std::string_view text, std::string fileName) : impl_(std::make_unique<Impl>()) {
  impl_->context.fileName = std::move(fileName);
  // With exceptions turned off, bad text gives a discarded value instead of a throw.
  impl_->json = nlohmann::json::parse(text, nullptr, false);
  impl_->parsed = !impl_->json.is_discarded();
  if (!impl_->parsed) {
    // An empty object in its place lets Root work as usual, with every field reading as its
    // default.
    impl_->json = nlohmann::json::object();
    impl_->context.Error("", "not valid JSON");
  }
}

JsonDocument::~JsonDocument() = default;
bool JsonDocument::Parsed() const { return impl_->parsed; }
// The reader points into this document and must not outlive it.
JsonReader JsonDocument::Root() { return JsonReader(impl_->json, "", impl_->context); }

void JsonDocument::Resolve(SceneObject& root) {
  // Must be set before ResolveAll, as it makes relative paths start at this root.
  impl_->context.templateRoot = &root;
  impl_->context.world = &root.World();
  impl_->context.ResolveAll();
}

const std::vector<std::string>& JsonDocument::Errors() const { return impl_->context.errors; }
const std::vector<std::string>& JsonDocument::Warnings() const { return impl_->context.warnings; }

}  // namespace qelvar::platform::scene
