/*
 * Turns JSON content files into a GameDatabase and a list of issues, going on after a fault so
 * that one load can report many. ReadFile parses one file and passes the elements of its sections
 * to the Read functions, which make definitions in the database and take their fields through an
 * ObjectReader. A reference may name something not read yet, so the shared Loader queues it as an
 * id and the address of the slot to fill; such slots must not move until ResolveReferences has
 * run. LoadFiles fixes the order: read, resolve, check the whole, sort the issues, set up the
 * database. LoadContent adds the folder listing and the icon check around it, while
 * LoadContentFiles works on texts already in memory.
 */
#include "data/content_loader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_map>

#include "data/content_names.h"
#include "platform/core/files.h"
#include "platform/core/printable_text.h"

namespace qelvar::data {
namespace {

using Json = nlohmann::ordered_json;

// Escapes a key for use in a JSON pointer, where '/' separates the parts and '~' starts an escape.
// The input is walked once, so the '~' of an escape just written is not escaped again: "a/b" gives
// "a~1b" and "m~n" gives "m~0n".
std::string EscapePointerToken(std::string_view token) {
  std::string out;
  for (char c : token) {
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

// Extends a pointer by one step. The document root is the empty pointer, so Child("", "tiers") is
// "/tiers" and Child("/tiers", 0) is "/tiers/0".
std::string Child(const std::string& pointer, std::string_view key) {
  return pointer + "/" + EscapePointerToken(key);
}
// An array index is digits alone, so it needs no escaping.
std::string Child(const std::string& pointer, size_t index) { return pointer + "/" + std::to_string(index); }

// Phrased with its article to fit after "expected ..., got ". Both integer types read the same,
// since the parser's split by sign means nothing to an author of content.
const char* TypeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number";
    default: return "a value";
  }
}

// An asset id names a file under the content folder, as the scene loader reads it:
// letters, digits, '_', '-' and '.' in parts between '/', none of them "." or "..".
bool IsPlainAssetId(std::string_view id) {
  // A leading '/' would make the path absolute; an empty id has no part to test.
  if (id.empty() || id.front() == '/') return false;
  // Takes one part between slashes per round and leaves through a return. For "fx/hit" the rounds
  // see "fx" and then "hit", which has no slash after it and ends the loop with true.
  for (size_t start = 0;;) {
    const size_t slash = id.find('/', start);
    const std::string_view part = id.substr(start, slash == std::string_view::npos ? id.npos : slash - start);
    // The empty part covers doubled and trailing slashes: "a//b" and "a/" both fail here.
    if (part.empty() || part == "." || part == "..") return false;
    // The cast matters because isalnum is undefined for a negative char, which a byte of 0x80 or
    // above can be.
    for (char c : part)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// The kinds of definitions that other definitions refer to by id.
// Item and Character find only ownable items; AnyCharacter also finds foes met only in waves.
enum class Kind {
  // A kind picks both the table searched and the word used in messages. Item, Character,
  // AnyCharacter and Equipment share one table and differ in the filter that Find applies to the
  // entry.
  Tier,
  Item,
  Character,
  AnyCharacter,
  Equipment,
  Skill,
  AttackAnimation,
  CastAnimation,
  Environment,
  Stage,
  LootBox,
  Package
};

// The word for a kind in messages such as "no tier 'x'" or "duplicate skill id 'x'". There is no
// default case, so a compiler can point out a kind added to the enum but not here; the return
// after the switch serves values outside the enum.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Tier: return "tier";
    case Kind::Item: return "item";
    case Kind::Character:
    case Kind::AnyCharacter: return "character";
    case Kind::Equipment: return "equipment";
    case Kind::Skill: return "skill";
    case Kind::AttackAnimation: return "attack animation";
    case Kind::CastAnimation: return "cast animation";
    case Kind::Environment: return "environment";
    case Kind::Stage: return "stage";
    case Kind::LootBox: return "loot box";
    case Kind::Package: return "package";
  }
  return "definition";
}

// Where a fault sits: the file's name and the JSON pointer inside it. An empty pointer stands for
// the file as a whole.
struct Origin {
  std::string file;
  std::string pointer;
};

// A reference waiting for its target. The assign callback writes to a place inside the database,
// so that place must keep its address, or be looked up afresh by the callback, until
// ResolveReferences has called it.
struct PendingRef {
  Kind kind;
  std::string id;
  Origin where;
  std::function<void(const NamedDefinition*)> assign;
};

// An icon named by the content, checked against the icon folder when there is one.
struct IconUse {
  std::string name;
  Origin where;
};

// The tables from here on pair the spelling used in content with the enum value. Enum() compares
// names exactly, including case, and lists them in table order when a value is unknown; the
// accessors at the end of the namespace hand out the same tables.
constexpr EnumName<SkillUsageScope> kUsageScopes[] = {{"Self", SkillUsageScope::Self},
                                                      {"Ally", SkillUsageScope::Ally},
                                                      {"Enemy", SkillUsageScope::Enemy},
                                                      {"All", SkillUsageScope::All}};
constexpr EnumName<AttackScope> kAttackScopes[] = {
    {"SelectedTarget", AttackScope::SelectedTarget},
    {"SelectedAndOneRandomTargets", AttackScope::SelectedAndOneRandomTargets},
    {"SelectedAndTwoRandomTargets", AttackScope::SelectedAndTwoRandomTargets},
    {"SelectedAndThreeRandomTargets", AttackScope::SelectedAndThreeRandomTargets},
    {"OneRandomEnemy", AttackScope::OneRandomEnemy},
    {"TwoRandomEnemies", AttackScope::TwoRandomEnemies},
    {"ThreeRandomEnemies", AttackScope::ThreeRandomEnemies},
    {"FourRandomEnemies", AttackScope::FourRandomEnemies},
    {"AllEnemies", AttackScope::AllEnemies}};
constexpr EnumName<BuffScope> kBuffScopes[] = {
    {"Self", BuffScope::Self},
    {"SelectedTarget", BuffScope::SelectedTarget},
    {"SelectedAndOneRandomTargets", BuffScope::SelectedAndOneRandomTargets},
    {"SelectedAndTwoRandomTargets", BuffScope::SelectedAndTwoRandomTargets},
    {"SelectedAndThreeRandomTargets", BuffScope::SelectedAndThreeRandomTargets},
    {"OneRandomAlly", BuffScope::OneRandomAlly},
    {"TwoRandomAllies", BuffScope::TwoRandomAllies},
    {"ThreeRandomAllies", BuffScope::ThreeRandomAllies},
    {"FourRandomAllies", BuffScope::FourRandomAllies},
    {"AllAllies", BuffScope::AllAllies},
    {"OneRandomEnemy", BuffScope::OneRandomEnemy},
    {"TwoRandomEnemies", BuffScope::TwoRandomEnemies},
    {"ThreeRandomEnemies", BuffScope::ThreeRandomEnemies},
    {"FourRandomEnemies", BuffScope::FourRandomEnemies},
    {"AllEnemies", BuffScope::AllEnemies},
    {"All", BuffScope::All}};
constexpr EnumName<BuffType> kBuffTypes[] = {{"Buff", BuffType::Buff}, {"Nerf", BuffType::Nerf}};
constexpr EnumName<StaminaUnit> kStaminaUnits[] = {{"Seconds", StaminaUnit::Seconds},
                                                   {"Minutes", StaminaUnit::Minutes},
                                                   {"Hours", StaminaUnit::Hours},
                                                   {"Days", StaminaUnit::Days}};
constexpr EnumName<LootBoxRequirementType> kRequirementTypes[] = {
    {"RequireSoftCurrency", LootBoxRequirementType::RequireSoftCurrency},
    {"RequireHardCurrency", LootBoxRequirementType::RequireHardCurrency}};
constexpr EnumName<AnimationDataType> kAnimationTypes[] = {
    {"ChangeAnimationByState", AnimationDataType::ChangeAnimationByState},
    {"ChangeAnimationByClip", AnimationDataType::ChangeAnimationByClip}};
// The accepted values of an item's "kind", listed in the message for an unknown one. ReadItem
// branches on the same constants, so a new kind needs both an entry here and a branch there.
constexpr const char* kItemKinds[] = {kCharacterKind, kEquipmentKind};

// Inclusive bounds for ObjectReader::Int. A missing side falls back to the range of the integer
// type being filled.
struct Limits {
  std::optional<int64_t> min;
  std::optional<int64_t> max;
};
// No bound beyond the type itself: for a 32-bit field that still means -2147483648 to 2147483647.
constexpr Limits kAny{};
constexpr Limits kNonNegative{0, std::nullopt};
constexpr Limits kPositive{1, std::nullopt};
constexpr Limits kLevel{1, kHighestContentLevel};

// Everything one load shares: the issues, the database being filled, the
// definitions by id for reference resolution.
class Loader {
 public:
  // The database lives on the heap from the start, so addresses taken inside it stay valid when
  // TakeDatabase later moves the pointer out.
  Loader() : db_(std::make_unique<GameDatabase>()) {}

  // Line and column are given for malformed JSON alone. Other faults leave them 0, and both
  // ContentIssue::ToString and SortContentIssues use line > 0 to tell the two apart.
  void Error(const Origin& at, std::string message, int line = 0, int column = 0) {
    issues_.push_back({ContentIssue::Severity::Error, at.file, at.pointer, line, column, std::move(message)});
  }
  void Warning(const Origin& at, std::string message) {
    issues_.push_back({ContentIssue::Severity::Warning, at.file, at.pointer, 0, 0, std::move(message)});
  }

  // Remembers where an icon is named. Nothing is checked here, because a load from memory has no
  // icon folder; LoadContent passes the list to CheckIcons afterwards.
  void NoteIcon(std::string name, Origin where) { icons_.push_back({std::move(name), std::move(where)}); }
  std::vector<IconUse>& icons() { return icons_; }

  // Queues a reference instead of looking it up, so the order of files and of sections inside a
  // file does not matter: a stage may unlock one that is read later.
  void RequireRef(Kind kind, std::string id, Origin where, std::function<void(const NamedDefinition*)> assign) {
    pending_.push_back({kind, std::move(id), std::move(where), std::move(assign)});
  }

  // Registers a definition under its id; false for a duplicate (the first wins).
  bool Register(Kind kind, const NamedDefinition& def, const Origin& at, bool foeOnly = false) {
    // Marked by address, not by id. Should this definition lose as a duplicate, its mark has no
    // effect, as Find only tests definitions that are in a table.
    if (foeOnly) foeOnly_.insert(&def);
    auto& table = KindTable(kind);
    // emplace leaves an existing entry alone, which is how the first definition wins. The iterator
    // then points at that earlier entry, whose origin the warning quotes.
    auto [it, added] = table.emplace(def.Id(), Entry{&def, at});
    if (!added) {
      Warning(at, std::string("duplicate ") + KindName(kind) + " id '" + def.Id() + "' (first defined at " +
                      it->second.origin.file + " " + it->second.origin.pointer + "); this one is ignored");
    }
    // Callers add the definition to the database's lists only on true, so an ignored duplicate
    // stays out of them although its fields were read and checked.
    return added;
  }

  // Runs once, after the last file is read. A missing target is an error at the place that named
  // it, and its callback is not called, so the slot keeps the value it had. References held by
  // ignored duplicates or definitions without an id are resolved too, so their faults also show.
  void ResolveReferences() {
    for (PendingRef& ref : pending_) {
      const NamedDefinition* found = Find(ref.kind, ref.id);
      if (!found) {
        Error(ref.where, std::string("no ") + KindName(ref.kind) + " '" + ref.id + "'");
        continue;
      }
      ref.assign(found);
    }
    pending_.clear();
  }

  // Valid until TakeDatabase is called; after that db_ is null.
  GameDatabase& db() { return *db_; }
  std::vector<ContentIssue>& issues() { return issues_; }
  // Gives up ownership. The definitions known to tables_ and foeOnly_ belong to the database, so
  // those pointers are good only as long as the new owner keeps it.
  std::unique_ptr<GameDatabase> TakeDatabase() { return std::move(db_); }

  // Set by ReadGame as soon as the "game" key is met, even if its value turns out not to be an
  // object. CheckWhole then does not also complain that there is no game object.
  bool sawGame = false;
  std::string gameFile;  // the file of the (first) game object

 private:
  // What an id leads to. The definition is owned by the database, not by the table; the origin is
  // kept to tell a duplicate where the first one stands.
  struct Entry {
    const NamedDefinition* def;
    Origin origin;
  };
  using Table = std::unordered_map<std::string, Entry>;

  Table& KindTable(Kind kind) {
    // Characters and equipment share the item id space: a player record names one by id.
    switch (kind) {
      // Sharing one table makes an equipment, a character and a foe with the same id duplicates of
      // each other. ReadItem registers under Kind::Item whatever the item is, and lookups by the
      // narrower kinds must land in the same place.
      case Kind::Item:
      case Kind::Character:
      case Kind::AnyCharacter:
      case Kind::Equipment: return tables_[Kind::Item];
      // operator[] creates the table on first use, so looking up a kind that no file defines finds
      // an empty table and ends in the usual "no ..." error.
      default: return tables_[kind];
    }
  }

  // Finds the id in the kind's table, then filters by what the caller may use. For a foe with the
  // id "slime", AnyCharacter returns it, while Item and Character return null, so a reward naming
  // "slime" is reported as "no item 'slime'".
  const NamedDefinition* Find(Kind kind, const std::string& id) {
    const Table& table = KindTable(kind);
    auto it = table.find(id);
    if (it == table.end()) return nullptr;
    const NamedDefinition* def = it->second.def;
    // Null for definitions that are not items, such as tiers or stages. The cases that need an
    // item therefore test it before asking for its type.
    const auto* item = dynamic_cast<const BaseItem*>(def);
    const bool ownable = !foeOnly_.count(def);
    switch (kind) {
      case Kind::Item: return ownable ? def : nullptr;
      case Kind::Character: return item && item->IsCharacter() && ownable ? def : nullptr;
      case Kind::AnyCharacter: return item && item->IsCharacter() ? def : nullptr;
      // No ownable test is needed: ReadItem reads each foe as a character, so one cannot be
      // equipment.
      case Kind::Equipment: return item && item->IsEquipment() ? def : nullptr;
      default: return def;
    }
  }

  std::unique_ptr<GameDatabase> db_;
  std::vector<ContentIssue> issues_;
  // In the order the references were read, which is also the order in which unresolved ones are
  // reported.
  std::vector<PendingRef> pending_;
  std::vector<IconUse> icons_;
  std::map<Kind, Table> tables_;
  // Definitions from the "foes" sections, which waves may use but items, rewards and start
  // characters may not.
  std::set<const NamedDefinition*> foeOnly_;
};

// Reads one JSON object's fields, reporting faults by pointer and, when done,
// every key it did not read (most often a typo).
class ObjectReader {
 public:
  // The file name and the JSON value are held by reference and must outlive the reader. Readers
  // are locals of the Read functions, working on the document that ReadFile holds, which keeps
  // this true.
  ObjectReader(Loader& loader, const std::string& file, const Json& value, std::string pointer)
      : loader_(loader), file_(file), value_(value), pointer_(std::move(pointer)) {
    // After a wrong type the reader is inert: Get returns null without further errors and the
    // destructor stays silent, so one fault gives one message.
    ok_ = value.is_object();
    if (!ok_) loader_.Error(At(pointer_), std::string("expected an object, got ") + TypeName(value));
  }
  // A copy would run the destructor's check a second time and repeat its warnings.
  ObjectReader(const ObjectReader&) = delete;
  // The check for unknown keys runs when the reader goes out of scope. A function that returns
  // early with an ok reader therefore gets a warning for each present key it had not asked for
  // yet. A key asked for counts as read even if its value was faulty.
  ~ObjectReader() {
    if (!ok_) return;
    for (const auto& [key, v] : value_.items()) {
      if (!read_.count(key)) loader_.Warning(At(Child(pointer_, key)), "unknown field '" + key + "'");
    }
  }

  bool ok() const { return ok_; }
  const std::string& pointer() const { return pointer_; }
  const std::string& file() const { return file_; }
  Loader& loader() { return loader_; }
  Origin At(const std::string& pointer) const { return {file_, pointer}; }
  Origin Here() const { return At(pointer_); }

  // Does not mark the key as read, unlike Get. A key tested with Has must still be read, or the
  // destructor warns about it.
  bool Has(const char* key) const { return ok_ && value_.contains(key); }

  // The raw value of a key (marked as read), or nullptr when absent.
  const Json* Get(const char* key, bool required = false) {
    if (!ok_) return nullptr;
    // Marked before the lookup, so asking for an optional key is enough to make it a known one.
    read_.insert(key);
    auto it = value_.find(key);
    if (it == value_.end()) {
      // Reported at the object itself, since the missing field has no place of its own to point
      // to.
      if (required) loader_.Error(Here(), std::string("missing required field '") + key + "'");
      return nullptr;
    }
    return &*it;
  }

  // Reads an integer into T, checked against both the limits and the range of T. On any fault, or
  // when the key is absent, out keeps its value, so defaults must be set beforehand. The result is
  // true only when out was written, which callers use to test a value that content really gave.
  template <class T>
  bool Int(const char* key, T& out, Limits limits = kAny, bool required = false) {
    const Json* v = Get(key, required);
    if (!v) return false;
    const std::string at = Child(pointer_, key);
    // The tighter of the two bounds wins on each side. For a 32-bit field with kPositive, lo is
    // max(1, -2147483648) = 1 and hi is 2147483647.
    const int64_t lo = std::max<int64_t>(limits.min.value_or(std::numeric_limits<T>::min()),
                                         std::numeric_limits<T>::min());
    const int64_t hi = std::min<int64_t>(limits.max.value_or(std::numeric_limits<T>::max()),
                                         std::numeric_limits<T>::max());
    if (!v->is_number_integer()) {
      // The parser keeps a whole number beyond 64 bits as a float: say it is too large, not that it is no
      // integer.
      const double d = v->is_number_float() ? v->get<double>() : 0;
      // 9.2e18 lies just under 2^63, about 9.223e18, so a whole number too big for 64 bits passes
      // this test. A value such as 5.0 does not, and falls through to "expected an integer, got a
      // number".
      if (v->is_number_float() && std::isfinite(d) && d == std::trunc(d) && std::fabs(d) >= 9.2e18) {
        loader_.Error(At(at), "out of range: must be " + (d > 0 ? "at most " + std::to_string(hi)
                                                                : "at least " + std::to_string(lo)));
        return false;
      }
      loader_.Error(At(at), std::string("expected an integer, got ") + TypeName(*v));
      return false;
    }
    // Must come before the conversion to int64_t, where a large unsigned value would wrap:
    // 18446744073709551615 would turn into -1 and be judged as a negative number.
    if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(hi)) {
      loader_.Error(At(at), "must be at most " + std::to_string(hi));
      return false;
    }
    const int64_t n = v->get<int64_t>();
    if (n < lo) {
      loader_.Error(At(at), "must be at least " + std::to_string(lo));
      return false;
    }
    if (n > hi) {
      loader_.Error(At(at), "must be at most " + std::to_string(hi));
      return false;
    }
    out = static_cast<T>(n);
    return true;
  }

  // Reads a number, integer or not, into a float. The bounds are inclusive and, as in Int, out is
  // untouched unless the result is true. There is no required form: a missing key just returns
  // false.
  bool Float(const char* key, float& out, std::optional<double> min = {}, std::optional<double> max = {}) {
    const Json* v = Get(key);
    if (!v) return false;
    const std::string at = Child(pointer_, key);
    if (!v->is_number()) {
      loader_.Error(At(at), std::string("expected a number, got ") + TypeName(*v));
      return false;
    }
    const double d = v->get<double>();
    // A double can hold what a float cannot: 1e39 is finite here but above the largest float,
    // about 3.4e38, and converting it would be undefined. So the test comes before the cast and
    // before the caller's own bounds.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
      loader_.Error(At(at), "number out of range");
      return false;
    }
    if (min && d < *min) {
      loader_.Error(At(at), "must be at least " + FormatLimit(*min));
      return false;
    }
    if (max && d > *max) {
      loader_.Error(At(at), "must be at most " + FormatLimit(*max));
      return false;
    }
    out = static_cast<float>(d);
    return true;
  }

  bool Bool(const char* key, bool& out) {
    const Json* v = Get(key);
    if (!v) return false;
    if (!v->is_boolean()) {
      loader_.Error(At(Child(pointer_, key)), std::string("expected true or false, got ") + TypeName(*v));
      return false;
    }
    out = v->get<bool>();
    return true;
  }

  // Takes the string as it is, including an empty one. Callers for which empty is a fault, such as
  // Id and RefTo, test that themselves.
  bool String(const char* key, std::string& out, bool required = false) {
    const Json* v = Get(key, required);
    if (!v) return false;
    if (!v->is_string()) {
      loader_.Error(At(Child(pointer_, key)), std::string("expected a string, got ") + TypeName(*v));
      return false;
    }
    out = v->get<std::string>();
    return true;
  }

  // An icon name: an asset id, noted for the check of the icon folder.
  bool Icon(AssetId& out) {
    if (!String("icon", out)) return false;
    // An empty name means no icon, so there is nothing to look for in the folder.
    if (!out.empty()) loader_.NoteIcon(out, At(Child(pointer_, "icon")));
    return true;
  }

  // An engine asset (model, hit carrier, effect, clip): warned about when it could
  // name a file outside the content folder, which the game then refuses to load.
  bool Asset(const char* key, AssetId& out) {
    if (!String(key, out)) return false;
    // A warning, not an error: out already holds the id and keeps it.
    NoteAsset(out, Child(pointer_, key));
    return true;
  }
  void NoteAsset(const std::string& id, const std::string& at) {
    if (id.empty() || IsPlainAssetId(id)) return;
    // The id may hold any bytes at this point, so it goes through PrintableText before it enters a
    // message.
    loader_.Warning(At(at), "asset '" + platform::core::PrintableText(id) +
                                "' is not a plain asset id (letters, digits, '-', '_' and '.', in parts "
                                "between '/', none of them '..')");
  }

  // A text that is written into the export: the same character rules as ids.
  bool ExportText(const char* key, std::string& out) {
    // Read into a local first, so that a text breaking the character rules leaves out as it was.
    std::string text;
    if (!String(key, text)) return false;
    if (!IsPlainText(text, Child(pointer_, key))) return false;
    out = std::move(text);
    return true;
  }

  // Reads a required, non-empty id under the character rules of IsValidContentId. On false the
  // definition has no usable name; the Read functions carry on to check the other fields but do
  // not register it.
  bool Id(const char* key, std::string& out) {
    std::string id;
    if (!String(key, id, true)) return false;
    const std::string at = Child(pointer_, key);
    if (id.empty()) {
      loader_.Error(At(at), "id must not be empty");
      return false;
    }
    if (!IsPlainText(id, at)) return false;
    out = std::move(id);
    return true;
  }

  // The names parameter is wrapped in type_identity so that E is deduced from out alone; otherwise
  // passing one of the plain arrays above would fail deduction instead of converting. An unknown
  // name is an error that lists the choices, and out keeps its value.
  template <class E>
  bool Enum(const char* key, E& out, std::type_identity_t<EnumNames<E>> names) {
    std::string name;
    if (!String(key, name)) return false;
    for (const auto& [n, value] : names) {
      if (name == n) {
        out = value;
        return true;
      }
    }
    std::string choices;
    for (const auto& entry : names) choices += (choices.empty() ? "" : ", ") + std::string(entry.name);
    loader_.Error(At(Child(pointer_, key)), "unknown value '" + name + "'; one of " + choices);
    return false;
  }

  // A reference by id, resolved once every file has been read.
  template <class T>
  void Ref(const char* key, Kind kind, const T*& slot, bool required = false) {
    std::string id;
    if (!String(key, id, required)) return;
    RefTo(id, Child(pointer_, key), kind, slot);
  }

  // Queues the lookup of an id already in hand. The address of slot is stored, so slot must stay
  // where it is until ResolveReferences: do not pass an element of a vector that can still grow.
  // An empty id is an error of its own rather than a search for ''.
  template <class T>
  void RefTo(const std::string& id, const std::string& at, Kind kind, const T*& slot) {
    if (id.empty()) {
      loader_.Error(At(at), std::string("empty ") + KindName(kind) + " reference");
      return;
    }
    const T** target = &slot;
    loader_.RequireRef(kind, id, At(at),
                       [target](const NamedDefinition* def) { *target = dynamic_cast<const T*>(def); });
  }

  // Calls each(element, pointer) for every element of an array field.
  template <class F>
  void Array(const char* key, F&& each, bool required = false) {
    const Json* v = Get(key, required);
    if (!v) return;
    const std::string at = Child(pointer_, key);
    if (!v->is_array()) {
      loader_.Error(At(at), std::string("expected an array, got ") + TypeName(*v));
      return;
    }
    // Calls run in index order, once per element, faulty ones included. Callers rely on this to
    // match elements to pre-sized vectors with a simple counter.
    for (size_t i = 0; i < v->size(); ++i) each((*v)[i], Child(at, i));
  }

  // Array size, 0 when absent or not an array (the error comes from Array()).
  size_t ArraySize(const char* key) const {
    if (!ok_) return 0;
    auto it = value_.find(key);
    return it != value_.end() && it->is_array() ? it->size() : 0;
  }

  // A list of references, sized before any slot is handed out.
  template <class T>
  void RefList(const char* key, Kind kind, std::vector<const T*>& out) {
    // Sizing first keeps out from reallocating while the addresses of its slots are queued. The
    // list keeps the length of the JSON array: an element that is no string, is empty or cannot be
    // resolved leaves a null at its index.
    out.assign(ArraySize(key), nullptr);
    size_t index = 0;
    Array(key, [&](const Json& element, const std::string& at) {
      // Taken before the type check, so a faulty element still uses up its index and the later
      // ones stay aligned.
      const size_t i = index++;
      if (!element.is_string()) {
        loader_.Error(At(at), std::string("expected a ") + KindName(kind) + " id, got " + TypeName(element));
        return;
      }
      RefTo(element.get<std::string>(), at, kind, out[i]);
    });
  }

 private:
  bool IsPlainText(const std::string& text, const std::string& at) {
    if (IsValidContentId(text)) return true;
    loader_.Error(At(at), "'" + platform::core::PrintableText(text) +
                              "' must not hold a double quote, a backslash or a control character");
    return false;
  }
  // Trims the six decimals that to_string writes: 1.0 becomes "1.000000", then "1.", then "1",
  // while 0.5 ends as "0.5". The decimal point stops the trimming, so 100 keeps its own zeros.
  static std::string FormatLimit(double d) {
    std::string s = std::to_string(d);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }

  Loader& loader_;
  // A reference, as is value_; see the constructor for the lifetimes they need.
  const std::string& file_;
  const Json& value_;
  std::string pointer_;
  bool ok_ = false;
  // Keys asked for through Get, present in the JSON or not. The destructor compares the object's
  // keys against it.
  std::set<std::string> read_;
};

// ---- shared records -------------------------------------------------------

void ReadCurve(ObjectReader& parent, const char* key, Int32Attribute& curve, bool required = false) {
  const Json* v = parent.Get(key, required);
  if (!v) return;
  ObjectReader r(parent.loader(), parent.file(), *v, Child(parent.pointer(), key));
  if (!r.ok()) return;
  r.Int("minValue", curve.minValue, kAny, true);
  r.Int("maxValue", curve.maxValue, kAny, true);
  curve.growth = 1;  // a straight line unless shaped
  r.Float("growth", curve.growth, 0.0);
}

// Absent fields keep the values already in a. No field has bounds here, so negative numbers are
// accepted, such as a buff that lowers a value.
void ReadCalculationAttributes(ObjectReader& parent, const char* key, CalculationAttributes& a) {
  const Json* v = parent.Get(key);
  if (!v) return;
  ObjectReader r(parent.loader(), parent.file(), *v, Child(parent.pointer(), key));
  if (!r.ok()) return;
  r.Float("hp", a.hp);
  r.Float("pAtk", a.pAtk);
  r.Float("pDef", a.pDef);
  r.Float("mAtk", a.mAtk);
  r.Float("mDef", a.mDef);
  r.Float("spd", a.spd);
  r.Float("eva", a.eva);
  r.Float("acc", a.acc);
  r.Float("hpRate", a.hpRate);
  r.Float("pAtkRate", a.pAtkRate);
  r.Float("pDefRate", a.pDefRate);
  r.Float("mAtkRate", a.mAtkRate);
  r.Float("mDefRate", a.mDefRate);
  r.Float("spdRate", a.spdRate);
  r.Float("evaRate", a.evaRate);
  r.Float("accRate", a.accRate);
  r.Float("critChance", a.critChance);
  r.Float("critDamageRate", a.critDamageRate);
  r.Float("blockChance", a.blockChance);
  r.Float("blockDamageRate", a.blockDamageRate);
}

// Unlike ReadCalculationAttributes, these fields are curves, objects with minValue and maxValue,
// not plain numbers.
void ReadAttributes(ObjectReader& parent, const char* key, Attributes& a) {
  const Json* v = parent.Get(key);
  if (!v) return;
  ObjectReader r(parent.loader(), parent.file(), *v, Child(parent.pointer(), key));
  if (!r.ok()) return;
  ReadCurve(r, "hp", a.hp);
  ReadCurve(r, "pAtk", a.pAtk);
  ReadCurve(r, "pDef", a.pDef);
  ReadCurve(r, "mAtk", a.mAtk);
  ReadCurve(r, "mDef", a.mDef);
  ReadCurve(r, "spd", a.spd);
  ReadCurve(r, "eva", a.eva);
  ReadCurve(r, "acc", a.acc);
}

void ReadEffects(ObjectReader& parent, const char* key, CharacterEffectData& effects) {
  const Json* v = parent.Get(key);
  if (!v) return;
  ObjectReader r(parent.loader(), parent.file(), *v, Child(parent.pointer(), key));
  if (!r.ok()) return;
  r.Asset("bodyEffect", effects.bodyEffect);
  r.Asset("floorEffect", effects.floorEffect);
}

// {"item": ID, "amount": N}; the amount defaults to 1.
template <class Amount>
void ReadAmount(Loader& loader, const std::string& file, const Json& v, const std::string& at, Amount& amount) {
  ObjectReader r(loader, file, v, at);
  if (!r.ok()) return;
  r.Ref("item", Kind::Item, amount.item, true);
  // Set before the read, so a missing or rejected amount counts as 1.
  amount.amount = 1;
  r.Int("amount", amount.amount, kPositive);
  // ItemDrop is the one amount type with a chance. For the others this branch is not compiled, so
  // "randomRate" is an unknown field there and gets a warning. Without the key a drop has the rate
  // 1, the top of the allowed range 0 to 1.
  if constexpr (std::is_same_v<Amount, ItemDrop>) {
    amount.randomRate = 1;
    r.Float("randomRate", amount.randomRate, 0.0, 1.0);
  }
}

// Reads an array of amounts. The vector takes its final size first because ReadAmount queues the
// address of each element's item; growing it one by one would leave earlier addresses dangling.
template <class Amount>
void ReadAmountList(ObjectReader& parent, const char* key, std::vector<Amount>& out) {
  out.assign(parent.ArraySize(key), Amount{});
  size_t index = 0;
  parent.Array(key, [&](const Json& element, const std::string& at) {
    ReadAmount(parent.loader(), parent.file(), element, at, out[index++]);
  });
}

// Shared by characters and equipment. The kind limits what evolveItem may name, so a character
// cannot evolve into equipment; the required materials may be any ownable item.
template <class Evolve>
void ReadEvolve(ObjectReader& parent, Kind kind, Evolve& evolve) {
  const Json* v = parent.Get("evolveInfo");
  if (!v) return;
  ObjectReader r(parent.loader(), parent.file(), *v, Child(parent.pointer(), "evolveInfo"));
  if (!r.ok()) return;
  ReadAmountList(r, "requiredMaterials", evolve.requiredMaterials);
  r.Ref("evolveItem", kind, evolve.evolveItem);
}

// Works on the caller's reader rather than opening one of its own. Two readers on the same object
// would each warn about the keys the other had read. ReadActorFields and ReadAnimationFields take
// a reader for the same reason.
void ReadBaseGameData(ObjectReader& r, BaseGameData& def) {
  r.String("title", def.title);
  r.String("description", def.description);
}

// ---- definitions ------------------------------------------------------------

void ReadTier(Loader& loader, const std::string& file, const Json& v, const std::string& at) {
  ObjectReader r(loader, file, v, at);
  if (!r.ok()) return;
  auto& tier = loader.db().Make<ItemTier>();
  // Kept instead of returning at once, so that the faults of the other fields are still reported
  // for a definition with a bad id.
  const bool named = r.Id("id", tier.id);
  ReadBaseGameData(r, tier);
  r.Icon(tier.icon);
  r.Int("maxLevel", tier.maxLevel, kLevel, true);
  ReadCurve(r, "expTable", tier.expTable, true);
  ReadCurve(r, "sellPriceTable", tier.sellPriceTable);
  ReadCurve(r, "levelUpPriceTable", tier.levelUpPriceTable);
  ReadCurve(r, "rewardExpTable", tier.rewardExpTable);
  r.Int("evolvePrice", tier.evolvePrice, kNonNegative);
  r.Int("sortWeight", tier.sortWeight);
  // The order of the two tests matters: without a usable id, Register must not run, or the
  // definition would enter the table under an empty or leftover id.
  if (named && loader.Register(Kind::Tier, tier, r.Here())) loader.db().itemTiers.push_back(&tier);
}

void ReadActorFields(ObjectReader& r, BaseActorItem& item) {
  ReadBaseGameData(r, item);
  r.Icon(item.icon);
  r.ExportText("category", item.category);
  r.ExportText("type", item.type);
  r.Ref("itemTier", Kind::Tier, item.itemTier, true);
  // Int returns true only for a value that was given and accepted, so the warning is not raised
  // for a default. Content that says maxStack 1 is silent as well.
  if (r.Int("maxStack", item.maxStack, kPositive) && item.maxStack != 1) {
    r.loader().Warning(r.At(Child(r.pointer(), "maxStack")),
                       "characters and equipment always stack as 1; maxStack is ignored");
  }
  r.Bool("useFixSellPrice", item.useFixSellPrice);
  r.Int("fixSellPrice", item.fixSellPrice, kNonNegative);
  r.Bool("useFixLevelUpPrice", item.useFixLevelUpPrice);
  r.Int("fixLevelUpPrice", item.fixLevelUpPrice, kNonNegative);
  r.Bool("useFixRewardExp", item.useFixRewardExp);
  r.Int("fixRewardExp", item.fixRewardExp, kNonNegative);
  ReadAttributes(r, "attributes", item.attributes);
}

// Returns null when the id is unusable, which tells ReadItem not to register the character. The
// object itself stays in the database, since its references are already queued.
const BaseItem* ReadCharacter(ObjectReader& r) {
  auto& c = r.loader().db().Make<CharacterItem>();
  const bool named = r.Id("id", c.id);
  ReadActorFields(r, c);
  r.RefList("attackAnimations", Kind::AttackAnimation, c.attackAnimations);
  r.RefList("skills", Kind::Skill, c.skills);
  r.Asset("model", c.model);
  ReadEvolve(r, Kind::Character, c.evolveInfo);
  return named ? &c : nullptr;
}

const BaseItem* ReadEquipment(ObjectReader& r) {
  auto& e = r.loader().db().Make<EquipmentItem>();
  const bool named = r.Id("id", e.id);
  ReadActorFields(r, e);
  ReadCalculationAttributes(r, "extraAttributes", e.extraAttributes);
  // Names are copied into the list, with no addresses queued, so it can grow as it goes and leave
  // out faulty entries.
  r.Array("equippablePositions", [&](const Json& p, const std::string& at) {
    if (!p.is_string()) {
      r.loader().Error(r.At(at), std::string("expected a string, got ") + TypeName(p));
      return;
    }
    const std::string position = p.get<std::string>();
    if (position.empty() || !IsValidContentId(position)) {
      r.loader().Error(r.At(at), "equip position '" + position +
                                     "' must be a non-empty name without double quotes, backslashes or "
                                     "control characters");
      return;
    }
    e.equippablePositions.push_back(position);
  });
  ReadEvolve(r, Kind::Equipment, e.evolveInfo);
  return named ? &e : nullptr;
}

// Reads one element of "items" or "foes". An item must name its kind; a foe is taken as a
// character without asking, so a "kind" key on a foe is reported as an unknown field.
void ReadItem(Loader& loader, const std::string& file, const Json& v, const std::string& at, bool ownable) {
  ObjectReader r(loader, file, v, at);
  if (!r.ok()) return;
  // Also the fallback for an item whose kind is missing or no string: after that error it is
  // checked as a character.
  std::string kind = kCharacterKind;
  if (ownable) {
    r.String("kind", kind, true);
  }
  const BaseItem* item = nullptr;
  if (kind == kCharacterKind) {
    item = ReadCharacter(r);
  } else if (kind == kEquipmentKind) {
    item = ReadEquipment(r);
  } else {
    std::string choices;
    for (const char* name : kItemKinds) choices += (choices.empty() ? "" : ", ") + std::string(name);
    loader.Error(r.At(Child(at, "kind")), "unknown value '" + kind + "'; one of " + choices);
    return;
  }
  // Registered under Kind::Item whichever reader made it, and marked as foe-only when it came from
  // "foes". The order of tests keeps a definition without an id away from Register.
  if (!item || !loader.Register(Kind::Item, *item, r.Here(), !ownable)) return;
  if (ownable) {
    loader.db().items.push_back(item);
  } else {
    // AsCharacter fits because the foe path above leaves kind at kCharacterKind.
    loader.db().foes.push_back(item->AsCharacter());
  }
}

// Fills one buff of a skill. The caller has already sized the vector and passes the element, so a
// faulty buff stays in the list with what could be read.
void ReadBuff(ObjectReader& parent, const Json& v, const std::string& at, SkillBuff& buff) {
  Loader& loader = parent.loader();
  ObjectReader r(loader, parent.file(), v, at);
  if (!r.ok()) return;
  r.Icon(buff.icon);
  ReadEffects(r, "buffEffects", buff.buffEffects);
  r.Float("applyChance", buff.applyChance);
  r.Float("applyChanceIncreaseEachLevel", buff.applyChanceIncreaseEachLevel);
  ReadCalculationAttributes(r, "attributes", buff.attributes);
  ReadCalculationAttributes(r, "attributesIncreaseEachLevel", buff.attributesIncreaseEachLevel);
  r.Float("pAtkHealRate", buff.pAtkHealRate);
  r.Float("pAtkHealRateIncreaseEachLevel", buff.pAtkHealRateIncreaseEachLevel);
  r.Float("mAtkHealRate", buff.mAtkHealRate);
  r.Float("mAtkHealRateIncreaseEachLevel", buff.mAtkHealRateIncreaseEachLevel);
  r.Enum("buffScope", buff.buffScope, kBuffScopes);
  r.Int("applyTurns", buff.applyTurns, kNonNegative);
  r.Float("applyTurnsIncreaseEachLevel", buff.applyTurnsIncreaseEachLevel);
  // Read so that content keeps them, but no battle rule uses them.
  const auto noEffect = [&](const char* key) {
    loader.Warning(r.At(Child(at, key)), std::string("'") + key + "' has no effect in battle");
  };
  if (r.Enum("type", buff.type, kBuffTypes) && buff.type != BuffType::Buff) noEffect("type");
  if (r.Int("clearBuffs", buff.clearBuffs, kNonNegative) && buff.clearBuffs != 0) noEffect("clearBuffs");
  if (r.Int("clearNerfs", buff.clearNerfs, kNonNegative) && buff.clearNerfs != 0) noEffect("clearNerfs");
  if (r.Bool("isStun", buff.isStun) && buff.isStun) noEffect("isStun");
}

void ReadSkill(Loader& loader, const std::string& file, const Json& v, const std::string& at) {
  ObjectReader r(loader, file, v, at);
  if (!r.ok()) return;
  auto& skill = loader.db().Make<Skill>();
  const bool named = r.Id("id", skill.id);
  ReadBaseGameData(r, skill);
  r.Icon(skill.icon);
  r.Ref("castAnimation", Kind::CastAnimation, skill.castAnimation);
  r.Enum("usageScope", skill.usageScope, kUsageScopes);
  r.Int("coolDownTurns", skill.coolDownTurns, kNonNegative);
  r.Float("coolDownIncreaseEachLevel", skill.coolDownIncreaseEachLevel);
  // Sized before the loop because ar.Ref below queues the address of attack.attackAnimation inside
  // this vector.
  skill.attacks.assign(r.ArraySize("attacks"), SkillAttack{});
  size_t a = 0;
  r.Array("attacks", [&](const Json& element, const std::string& attackAt) {
    // The index is taken before the element is checked, so an attack that is no object leaves a
    // default entry and does not shift the ones after it.
    SkillAttack& attack = skill.attacks[a++];
    ObjectReader ar(loader, file, element, attackAt);
    if (!ar.ok()) return;
    ar.Enum("attackScope", attack.attackScope, kAttackScopes);
    ar.Ref("attackAnimation", Kind::AttackAnimation, attack.attackAnimation);
    const Json* d = ar.Get("attackDamage");
    // The damage block is optional and read last, so this return skips no other key of the attack.
    if (!d) return;
    ObjectReader dr(loader, file, *d, Child(attackAt, "attackDamage"));
    if (!dr.ok()) return;
    SkillAttackDamage& damage = attack.attackDamage;
    dr.Float("fixDamage", damage.fixDamage);
    dr.Float("fixDamageIncreaseEachLevel", damage.fixDamageIncreaseEachLevel);
    dr.Float("pAtkDamageRate", damage.pAtkDamageRate);
    dr.Float("pAtkDamageRateIncreaseEachLevel", damage.pAtkDamageRateIncreaseEachLevel);
    dr.Float("mAtkDamageRate", damage.mAtkDamageRate);
    dr.Float("mAtkDamageRateIncreaseEachLevel", damage.mAtkDamageRateIncreaseEachLevel);
    // One hit unless content gives a valid count of 1 or more.
    damage.hitCount = 1;
    dr.Int("hitCount", damage.hitCount, kPositive);
  });
  skill.buffs.assign(r.ArraySize("buffs"), SkillBuff{});
  size_t b = 0;
  r.Array("buffs", [&](const Json& element, const std::string& buffAt) { ReadBuff(r, element, buffAt, skill.buffs[b++]); });
  if (named && loader.Register(Kind::Skill, skill, r.Here())) loader.db().skills.push_back(&skill);
}

// The part that attack and cast animations have in common, read through the caller's reader.
void ReadAnimationFields(ObjectReader& r, AnimationData& a) {
  r.Enum("type", a.type, kAnimationTypes);
  r.Int("animationActionState", a.animationActionState);
  r.Float("animationDuration", a.animationDuration, 0.0);
  r.Asset("animationClip", a.animationClip);
  r.Float("animationClipLength", a.animationClipLength, 0.0);
}

void ReadAttackAnimation(Loader& loader, const std::string& file, const Json& v, const std::string& at) {
  ObjectReader r(loader, file, v, at);
  if (!r.ok()) return;
  auto& a = loader.db().Make<AttackAnimationData>();
  const bool named = r.Id("id", a.id);
  ReadAnimationFields(r, a);
  r.Float("hitDuration", a.hitDuration, 0.0);
  r.Float("hitDurationRate", a.hitDurationRate, 0.0, 1.0);
  r.Asset("damage", a.damage);
  r.Bool("isRangeAttack", a.isRangeAttack);
  // Called after the fields are read, so that it finds the values from the content in place.
  a.SetHitDurationRate();
  // Attack and cast animations go into one database list but are registered as different kinds.
  // The same id may thus appear once in each without being a duplicate, and a reference to one
  // kind does not find the other.
  if (named && loader.Register(Kind::AttackAnimation, a, r.Here())) loader.db().animations.push_back(&a);
}

void ReadCastAnimation(Loader& loader, const std::string& file, const Json& v, const std::string& at) {
  ObjectReader r(loader, file, v, at);
  if (!r.ok()) return;
  auto& a = loader.db().Make<SkillCastAnimationData>();
  const bool named = r.Id("id", a.id);
  ReadAnimationFields(r, a);
  ReadEffects(r, "castEffects", a.castEffects);
  r.Bool("castAtMapCenter", a.castAtMapCenter);
  if (named && loader.Register(Kind::CastAnimation, a, r.Here())) loader.db().animations.push_back(&a);
}

void ReadEnvironment(Loader& loader, const std::string& file, const Json& v, const std::string& at) {
  ObjectReader r(loader, file, v, at);
  if (!r.ok()) return;
  auto& env = loader.db().Make<EnvironmentData>();
  const bool named = r.Id("id", env.id);
  // An empty or non-string piece is an error and is left out. An id that is not plain is only
  // warned about and still added.
  r.Array("environmentObjects", [&](const Json& element, const std::string& elementAt) {
    if (!element.is_string() || element.get<std::string>().empty()) {
      loader.Error(r.At(elementAt), "expected a scenery template id");
      return;
    }
    r.NoteAsset(element.get<std::string>(), elementAt);
    env.environmentObjects.push_back(element.get<std::string>());
  });
  // Counts the pieces accepted, so an environment whose pieces were all rejected gets this warning
  // besides their errors.
  if (env.environmentObjects.empty()) loader.Warning(r.Here(), "environment has no scenery pieces");
  r.Asset("backdrop", env.backdrop);
  if (named && loader.Register(Kind::Environment, env, r.Here())) loader.db().environments.push_back(&env);
}

// Used for the fixed foes of a wave and for the random sets. The list is sized first, as the
// address of each foe's character is queued. AnyCharacter lets it name entries of "foes" as well
// as characters a player can own.
void ReadFoeList(ObjectReader& parent, const char* key, std::vector<StageFoe>& foes) {
  foes.assign(parent.ArraySize(key), StageFoe{});
  size_t i = 0;
  parent.Array(key, [&](const Json& element, const std::string& at) {
    StageFoe& foe = foes[i++];
    ObjectReader r(parent.loader(), parent.file(), element, at);
    if (!r.ok()) return;
    r.Ref("character", Kind::AnyCharacter, foe.character, true);
    r.Int("level", foe.level, kLevel);
  });
}

void ReadStage(Loader& loader, const std::string& file, const Json& v, const std::string& at) {
  ObjectReader r(loader, file, v, at);
  if (!r.ok()) return;
  auto& stage = loader.db().Make<Stage>();
  const bool named = r.Id("id", stage.id);
  ReadBaseGameData(r, stage);
  r.String("stageNumber", stage.stageNumber);
  r.Icon(stage.icon);
  r.Int("requireStamina", stage.requireStamina, kNonNegative);
  r.Int("randomSoftCurrencyMinAmount", stage.randomSoftCurrencyMinAmount, kNonNegative);
  r.Int("randomSoftCurrencyMaxAmount", stage.randomSoftCurrencyMaxAmount, kNonNegative);
  // Compares the stored values, so the test also holds when only one of the two keys is given and
  // the other keeps its default.
  if (stage.randomSoftCurrencyMaxAmount < stage.randomSoftCurrencyMinAmount) {
    loader.Warning(r.At(Child(at, "randomSoftCurrencyMaxAmount")),
                   "below randomSoftCurrencyMinAmount; the minimum is always won");
  }
  r.Int("rewardPlayerExp", stage.rewardPlayerExp, kNonNegative);
  r.Int("rewardCharacterExp", stage.rewardCharacterExp, kNonNegative);
  ReadAmountList(r, "rewardItems", stage.rewardItems);
  r.RefList("unlockStages", Kind::Stage, stage.unlockStages);
  r.Ref("environment", Kind::Environment, stage.environment);
  // The background is decoration: the stage is fought all the same.
  if (!r.Has("environment"))
    loader.Warning(r.Here(), "stage has no environment; it is fought on a plain background");
  // The outer list must have its size before the inner ones are filled: moving a StageWave could
  // carry its foes to a new address while their references are queued.
  stage.waves.assign(r.ArraySize("waves"), StageWave{});
  size_t w = 0;
  r.Array("waves", [&](const Json& element, const std::string& waveAt) {
    StageWave& wave = stage.waves[w++];
    ObjectReader wr(loader, file, element, waveAt);
    if (!wr.ok()) return;
    wr.Bool("useRandomFoes", wave.useRandomFoes);
    ReadFoeList(wr, "foes", wave.foes);
    // A wave that uses random foes may leave its own list out, as the stage's sets supply them.
    if (!wave.useRandomFoes && wave.foes.empty()) loader.Warning(wr.Here(), "wave has no foes");
  }, true);
  stage.randomFoes.assign(r.ArraySize("randomFoes"), StageRandomFoe{});
  size_t s = 0;
  r.Array("randomFoes", [&](const Json& element, const std::string& setAt) {
    StageRandomFoe& set = stage.randomFoes[s++];
    ObjectReader sr(loader, file, element, setAt);
    if (!sr.ok()) return;
    ReadFoeList(sr, "foes", set.foes);
    sr.Int("randomWeight", set.randomWeight, kNonNegative, true);
  });
  // Can be decided only after both waves and randomFoes are read, whatever their order in the
  // JSON.
  const bool usesRandom =
      std::any_of(stage.waves.begin(), stage.waves.end(), [](const StageWave& wv) { return wv.useRandomFoes; });
  if (usesRandom && stage.randomFoes.empty()) {
    loader.Error(r.At(Child(at, "randomFoes")), "a wave uses random foes but the stage has no foe sets");
  }
  // Limited to a key that is present, since a missing "waves" is already reported as a missing
  // required field.
  if (r.Has("waves") && stage.waves.empty()) loader.Warning(r.At(Child(at, "waves")), "stage has no waves");
  if (named && loader.Register(Kind::Stage, stage, r.Here())) loader.db().stages.push_back(&stage);
}

// Packs and rewards are both required and must not be empty. As with other lists, they are sized
// up front; for the rewards this is essential, because the address of each item slot is queued.
void ReadLootBox(Loader& loader, const std::string& file, const Json& v, const std::string& at) {
  ObjectReader r(loader, file, v, at);
  if (!r.ok()) return;
  auto& box = loader.db().Make<LootBox>();
  const bool named = r.Id("id", box.id);
  ReadBaseGameData(r, box);
  r.Icon(box.icon);
  r.Enum("requirementType", box.requirementType, kRequirementTypes);
  box.lootboxPacks.assign(r.ArraySize("lootboxPacks"), LootBoxPack{});
  size_t p = 0;
  r.Array("lootboxPacks", [&](const Json& element, const std::string& packAt) {
    LootBoxPack& pack = box.lootboxPacks[p++];
    ObjectReader pr(loader, file, element, packAt);
    if (!pr.ok()) return;
    pr.Int("openAmount", pack.openAmount, kPositive);
    pr.Int("price", pack.price, kNonNegative, true);
  }, true);
  box.lootboxRewards.assign(r.ArraySize("lootboxRewards"), LootBoxReward{});
  size_t i = 0;
  r.Array("lootboxRewards", [&](const Json& element, const std::string& rewardAt) {
    LootBoxReward& reward = box.lootboxRewards[i++];
    ObjectReader rr(loader, file, element, rewardAt);
    if (!rr.ok()) return;
    // The fields are read here rather than through ReadAmount, which opens its own reader on the
    // object: that one would warn about "randomWeight" and this one about "item" and "amount".
    rr.Ref("item", Kind::Item, reward.rewardItem.item, true);
    reward.rewardItem.amount = 1;
    rr.Int("amount", reward.rewardItem.amount, kPositive);
    rr.Int("randomWeight", reward.randomWeight, kNonNegative, true);
  }, true);
  // Has keeps this from doubling the error for a missing key; the same goes for the rewards below.
  if (r.Has("lootboxPacks") && box.lootboxPacks.empty()) {
    loader.Error(r.At(Child(at, "lootboxPacks")), "a loot box needs at least one pack");
  }
  if (r.Has("lootboxRewards") && box.lootboxRewards.empty()) {
    loader.Error(r.At(Child(at, "lootboxRewards")), "a loot box needs at least one reward");
  }
  if (named && loader.Register(Kind::LootBox, box, r.Here())) loader.db().lootBoxes.push_back(&box);
}

void ReadPackage(Loader& loader, const std::string& file, const Json& v, const std::string& at) {
  ObjectReader r(loader, file, v, at);
  if (!r.ok()) return;
  auto& package = loader.db().Make<IapPackage>();
  // The product id doubles as the definition's id: it is copied over before registration, as
  // Register files the package under its id.
  const bool named = r.Id("productId", package.productId);
  package.id = package.productId;
  ReadBaseGameData(r, package);
  r.Icon(package.icon);
  r.Int("rewardSoftCurrency", package.rewardSoftCurrency, kNonNegative);
  r.Int("rewardHardCurrency", package.rewardHardCurrency, kNonNegative);
  ReadAmountList(r, "rewardItems", package.rewardItems);
  if (named && loader.Register(Kind::Package, package, r.Here())) loader.db().iapPackages.push_back(&package);
}

// These entries have no id of their own, so they are not registered, cannot be referred to and can
// repeat.
void ReadFakePlayer(Loader& loader, const std::string& file, const Json& v, const std::string& at) {
  ObjectReader r(loader, file, v, at);
  if (!r.ok()) return;
  auto& players = loader.db().fakePlayers;
  const size_t index = players.size();
  // This reference holds only until the next emplace_back, which may move the elements. It is used
  // within this call and must not be captured by the callback below.
  FakePlayer& player = players.emplace_back();
  r.String("profileName", player.profileName, true);
  r.Int("level", player.level, kLevel);
  r.Int("mainCharacterLevel", player.mainCharacterLevel, kLevel);
  // The list grows while files are read: the reference is resolved by index, not address.
  std::string character;
  if (r.String("mainCharacter", character, true)) {
    const std::string where = Child(at, "mainCharacter");
    if (character.empty()) {
      loader.Error(r.At(where), "empty character reference");
    } else {
      // Captures the list and an index, not a slot. The list is a member of the heap-allocated
      // database, so its own address stays put while its elements may move, and players[index]
      // finds the right one at resolution time.
      loader.RequireRef(Kind::AnyCharacter, character, r.At(where), [&players, index](const NamedDefinition* def) {
        players[index].mainCharacter = dynamic_cast<const CharacterItem*>(def);
      });
    }
  }
}

// Leaves the currency as the database had it when the key is absent. If the object is present its
// id is required, because Id reports a missing key.
void ReadCurrency(ObjectReader& parent, const char* key, Currency& currency) {
  const Json* v = parent.Get(key);
  if (!v) return;
  ObjectReader r(parent.loader(), parent.file(), *v, Child(parent.pointer(), key));
  if (!r.ok()) return;
  r.Id("id", currency.id);
  r.Icon(currency.icon);
  r.Int("startAmount", currency.startAmount, kNonNegative);
}

// Reads the settings, of which one load has a single set: the first "game" object wins and a later
// one is skipped with a warning. With LoadContent the files come in path order, which decides who
// is first.
void ReadGame(Loader& loader, const std::string& file, const Json& v, const std::string& at) {
  if (loader.sawGame) {
    loader.Warning({file, at}, "a second \"game\" object; this one is ignored");
    return;
  }
  // Set before the value is checked, so a "game" that is no object is reported as that and not
  // also as missing.
  loader.sawGame = true;
  loader.gameFile = file;
  ObjectReader r(loader, file, v, at);
  if (!r.ok()) return;
  GameDatabase& db = loader.db();
  r.Int("playerMaxLevel", db.playerMaxLevel, kLevel, true);
  ReadCurve(r, "playerExpTable", db.playerExpTable, true);
  ReadCurrency(r, "softCurrency", db.softCurrency);
  ReadCurrency(r, "hardCurrency", db.hardCurrency);
  // Compared after both are read. An absent currency takes part with the id the database started
  // with, so naming one currency like the other's default is caught as well.
  if (db.softCurrency.id == db.hardCurrency.id) {
    loader.Error(r.At(Child(at, "hardCurrency")), "the hard currency needs an id of its own");
  }
  if (const Json* s = r.Get("stageStamina")) {
    ObjectReader sr(loader, file, *s, Child(at, "stageStamina"));
    if (sr.ok()) {
      sr.Id("id", db.stageStamina.id);
      sr.Icon(db.stageStamina.icon);
      ReadCurve(sr, "maxAmountTable", db.stageStamina.maxAmountTable, true);
      sr.Enum("recoverUnit", db.stageStamina.recoverUnit, kStaminaUnits);
      db.stageStamina.recoverDuration = 1;
      sr.Int("recoverDuration", db.stageStamina.recoverDuration, kPositive);
    }
  }
  // The list is cleared only when content brings its own, so without the key the database keeps
  // the formations it started with. A key that yields none, whether empty or faulty throughout, is
  // an error.
  if (r.Has("stageFormations")) {
    db.stageFormations.clear();
    std::set<std::string> seen;
    r.Array("stageFormations", [&](const Json& element, const std::string& formationAt) {
      ObjectReader fr(loader, file, element, formationAt);
      if (!fr.ok()) return;
      Formation formation;
      if (!fr.Id("id", formation.id)) return;
      fr.String("title", formation.title);
      fr.Icon(formation.icon);
      // Formations are not registered with the Loader, so duplicates are caught by this local set.
      // Nothing refers to their slots, which is why they can be pushed one at a time.
      if (!seen.insert(formation.id).second) {
        loader.Warning(fr.Here(), "duplicate formation id '" + formation.id + "'; this one is ignored");
        return;
      }
      db.stageFormations.push_back(std::move(formation));
    });
    if (db.stageFormations.empty()) loader.Error(r.At(Child(at, "stageFormations")), "no formation");
  }
  ReadAmountList(r, "startItems", db.startItems);
  // Kind::Character leaves foes out: a player cannot start with a character that is met only in
  // waves.
  r.RefList("startCharacters", Kind::Character, db.startCharacters);
  r.RefList("unlockStages", Kind::Stage, db.unlockStages);
  ReadCalculationAttributes(r, "characterBaseAttributes", db.characterBaseAttributes);
  r.Int("revivePrice", db.revivePrice, kNonNegative);
  r.Float("minAtkVaryRate", db.minAtkVaryRate);
  r.Float("maxAtkVaryRate", db.maxAtkVaryRate);
  if (db.maxAtkVaryRate < db.minAtkVaryRate) {
    loader.Warning(r.At(Child(at, "maxAtkVaryRate")), "below minAtkVaryRate");
  }
  r.Bool("resetItemLevelAfterEvolve", db.resetItemLevelAfterEvolve);
}

using KindReader = void (*)(Loader&, const std::string&, const Json&, const std::string&);

// Adapts ReadItem to the KindReader signature, with the ownable flag fixed by the section the
// element stands in.
void ReadOwnableItem(Loader& l, const std::string& f, const Json& v, const std::string& at) {
  ReadItem(l, f, v, at, true);
}
void ReadFoe(Loader& l, const std::string& f, const Json& v, const std::string& at) { ReadItem(l, f, v, at, false); }

// Top-level keys of a content file and the reader of each element of their arrays.
const std::vector<std::pair<const char*, KindReader>> kSections = {
    {"tiers", ReadTier},
    {"items", ReadOwnableItem},
    {"foes", ReadFoe},
    {"skills", ReadSkill},
    {"attackAnimations", ReadAttackAnimation},
    {"skillCastAnimations", ReadCastAnimation},
    {"environments", ReadEnvironment},
    {"stages", ReadStage},
    {"lootBoxes", ReadLootBox},
    {"iapPackages", ReadPackage},
    {"fakePlayers", ReadFakePlayer},
};

// Line and column (1-based) of a byte offset.
std::pair<int, int> LineColumn(const std::string& text, size_t offset) {
  int line = 1;
  int column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

std::string ParseReason(const std::string& message) {
  // The library's message reads "[json.exception...] parse error at line L, column C: REASON"
  // or "[json.exception...] REASON". It quotes the bytes it stopped at, which need not be text.
  std::string_view what = message;
  // Each prefix is removed only if found, so a message in another form passes through whole.
  // "[json.exception.out_of_range.406] number overflow" has no "parse error" part and ends as
  // "number overflow".
  if (size_t tag = what.find("] "); tag != std::string_view::npos) what.remove_prefix(tag + 2);
  if (what.starts_with("parse error")) {
    // The position is dropped because the issue already carries a line and column of its own.
    if (size_t colon = what.find(": "); colon != std::string_view::npos) what.remove_prefix(colon + 2);
  }
  return platform::core::PrintableText(what);
}

// The byte after the one the parser stopped at. A syntax error carries it; a number
// too large for a double is reported without it, so the text is read once more.
size_t StoppedAt(const std::string& text, const Json::exception& error) {
  // The byte is a count starting at 1, so the offset of the offending byte is one less; ReadFile
  // does that subtraction.
  if (const auto* syntax = dynamic_cast<const Json::parse_error*>(&error)) return syntax->byte;
  // A handler that accepts each event and builds nothing. It exists for parse_error, which the
  // library calls with the position also for a number that is out of range; returning false there
  // ends the parse.
  struct Finder : nlohmann::json_sax<Json> {
    size_t at = 0;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
      at = position;
      return false;
    }
  } finder;
  Json::sax_parse(text, &finder);
  return finder.at;
}

// Reads one file into the loader. A file that does not parse adds one error and none of its
// definitions, so references to them from other files fail as well. Files that do parse are read
// section by section, and a faulty section does not stop the next.
void ReadFile(Loader& loader, const ContentFile& file) {
  Json document;
  try {
    document = Json::parse(file.text);
  } catch (const Json::exception& e) {  // a syntax error, or a number beyond a double's range
    const size_t at = StoppedAt(file.text, e);
    // Turns the count into an offset and guards the 0, which would otherwise wrap around as an
    // unsigned value.
    auto [line, column] = LineColumn(file.text, at > 0 ? at - 1 : 0);
    loader.Error({file.name, ""}, "malformed JSON: " + ParseReason(e.what()), line, column);
    return;
  }
  if (!document.is_object()) {
    loader.Error({file.name, ""}, std::string("expected an object at the top, got ") + TypeName(document));
    return;
  }
  // Named, not bound with auto [key, value]: clang 14 cannot capture a binding in a lambda.
  for (const auto& item : document.items()) {
    const std::string& key = item.key();
    const Json& value = item.value();
    const std::string at = Child("", key);
    if (key == "game") {
      ReadGame(loader, file.name, value, at);
      continue;
    }
    // "game" was handled above because it is a single object; the sections listed in kSections are
    // arrays.
    auto section = std::find_if(kSections.begin(), kSections.end(), [&](const auto& s) { return key == s.first; });
    if (section == kSections.end()) {
      std::string known = "game";
      for (const auto& s : kSections) known += std::string(", ") + s.first;
      loader.Error({file.name, at}, "unknown section '" + key + "'; one of " + known);
      continue;
    }
    if (!value.is_array()) {
      loader.Error({file.name, at}, std::string("expected an array, got ") + TypeName(value));
      continue;
    }
    // The definitions copy what they need out of the JSON, so the document can go away when this
    // function returns although references are still pending.
    for (size_t i = 0; i < value.size(); ++i) section->second(loader, file.name, value[i], Child(at, i));
  }
}

// Checks that need the whole content: what the game cannot run without. A fault
// of the game settings is told at the file that holds them, else at the file
// meant to (game.json), else at the folder.
void CheckWhole(Loader& loader, const std::vector<ContentFile>& files, const std::string& folder) {
  const GameDatabase& db = loader.db();
  if (!loader.sawGame) {
    // Starts from the folder and moves to a file named game.json if there is one. That covers a
    // game.json that did not parse, whose settings are missing for that reason.
    std::string where = folder;
    for (const ContentFile& file : files)
      if (std::filesystem::path(file.name).filename() == "game.json") where = file.name;
    loader.Error({where, ""}, "no \"game\" object in any content file");
  }
  // A warning, not an error, and given only when stages exist. Without a game object the error
  // above already covers it.
  if (loader.sawGame && db.unlockStages.empty() && !db.stages.empty()) {
    loader.Warning({loader.gameFile, ""}, "no stage is open from the start (game.unlockStages is empty)");
  }
}

}  // namespace

// Three forms: "file:3:14: message" for malformed JSON, "file /tiers/0/id: message" for a fault at
// a pointer, and "file: message" when neither is known.
std::string ContentIssue::ToString() const {
  std::string text = file;
  if (line > 0) {
    text += ":" + std::to_string(line) + ":" + std::to_string(column) + ":";
  } else if (!pointer.empty()) {
    text += " " + pointer + ":";
  } else {
    text += ":";
  }
  return text + " " + message;
}

size_t ContentLoadResult::ErrorCount() const {
  return static_cast<size_t>(std::count_if(issues.begin(), issues.end(), [](auto& i) { return i.IsError(); }));
}

// Relies on an issue being either an error or a warning; a third severity would be counted here.
size_t ContentLoadResult::WarningCount() const { return issues.size() - ErrorCount(); }

// Orders by malformed first, then by file name. The sort is stable, so the issues of one file stay
// in the order they were reported.
void SortContentIssues(std::vector<ContentIssue>& issues) {
  // A file the parser stopped in leaves faults in others (references to what it held): it comes first.
  std::stable_sort(issues.begin(), issues.end(), [](const ContentIssue& a, const ContentIssue& b) {
    const bool aMalformed = a.line > 0, bMalformed = b.line > 0;
    if (aMalformed != bMalformed) return aMalformed;
    return a.file < b.file;
  });
}

// The cast keeps the bytes of UTF-8 text, 0x80 and above, from comparing as negative and thus
// below 0x20. An empty text passes, so callers that need a name must test for that themselves.
bool IsValidContentId(std::string_view id) {
  return std::none_of(id.begin(), id.end(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

namespace {

// The common core of both loads. The database is returned whether or not there were errors, so a
// caller has to look at ErrorCount. A null icons means that the names are not wanted; the folder
// is used only to place the error about missing game settings.
ContentLoadResult LoadFiles(const std::vector<ContentFile>& files, std::vector<IconUse>* icons,
                            const std::string& folder) {
  Loader loader;
  for (const ContentFile& file : files) ReadFile(loader, file);
  // Needs the last file to be read, and must come before TakeDatabase: the queued callbacks write
  // into the database the loader still holds.
  loader.ResolveReferences();
  CheckWhole(loader, files, folder);
  ContentLoadResult result;
  result.issues = std::move(loader.issues());
  SortContentIssues(result.issues);
  result.database = loader.TakeDatabase();
  // Runs on the finished content, after references are in place and the lists are complete.
  result.database->Setup();
  if (icons) *icons = std::move(loader.icons());
  return result;
}

// Icons are files <name>.svg of the icon folder; a name is a plain file name, so
// that content cannot point the check (or the game) outside that folder.
bool IsPlainIconName(const std::string& name) {
  // The leading dot rules out "." and ".." along with hidden files. As '/' and '\\' are not among
  // the allowed characters, the name cannot form a path of several parts.
  if (name.empty() || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// Adds a warning for each place that names an unusable or missing icon, so an icon used in three
// places is reported three times. The name test comes first: a path is built only from a name that
// passed it.
void CheckIcons(const std::filesystem::path& iconDir, const std::vector<IconUse>& icons,
                std::vector<ContentIssue>& issues) {
  const std::string folder = iconDir.generic_string();
  for (const IconUse& icon : icons) {
    std::string message;
    if (!IsPlainIconName(icon.name)) {
      message = "icon '" + icon.name + "' is not a plain file name (letters, digits, '-', '_' and '.')";
    } else {
      std::error_code ec;
      // The error_code form does not throw. A file that cannot be examined counts as missing, just
      // like one that is not there.
      if (!std::filesystem::is_regular_file(iconDir / (icon.name + ".svg"), ec)) {
        message = "no icon '" + icon.name + "' in " + folder;
      }
    }
    if (!message.empty()) {
      issues.push_back({ContentIssue::Severity::Warning, icon.where.file, icon.where.pointer, 0, 0, message});
    }
  }
}

}  // namespace

ContentLoadResult LoadContentFiles(const std::vector<ContentFile>& files) {
  // There is no folder in this case, so icons are not checked and "content" stands in as the place
  // of a missing game object.
  return LoadFiles(files, nullptr, "content");
}

// Loads the .json files directly inside contentDir/data, without descending into subfolders, and
// checks icons against contentDir/icons. Problems with the folder or with single files become
// issues in the result.
ContentLoadResult LoadContent(const std::filesystem::path& contentDir) {
  const std::filesystem::path dataDir = contentDir / "data";
  std::vector<std::filesystem::path> paths;
  std::error_code ec;
  // On a failure ec is set and the loop ends; the paths found so far are still loaded, and the
  // failure is reported below.
  for (auto it = std::filesystem::directory_iterator(dataDir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".json") paths.push_back(it->path());
  }
  // A directory is listed in no fixed order. Sorting makes the load repeatable, above all which of
  // two duplicate ids or game objects comes first and wins.
  std::sort(paths.begin(), paths.end());

  std::vector<ContentFile> files;
  std::vector<ContentIssue> readErrors;
  if (ec || paths.empty()) {
    ContentIssue issue;
    issue.file = dataDir.generic_string();
    issue.message = ec ? "cannot read the folder: " + ec.message() : "no content files (*.json)";
    readErrors.push_back(issue);
  }
  for (const auto& path : paths) {
    std::string error;
    auto text = platform::core::ReadTextFile(path, &error);
    if (!text) {
      ContentIssue issue;
      issue.file = path.generic_string();
      issue.message = "cannot read: " + error;
      readErrors.push_back(issue);
      // One unreadable file does not stop the others, but references to what it defines will show
      // up as errors too.
      continue;
    }
    files.push_back({path.generic_string(), std::move(*text)});
  }
  std::vector<IconUse> icons;
  ContentLoadResult result = LoadFiles(files, &icons, dataDir.generic_string());
  CheckIcons(contentDir / "icons", icons, result.issues);
  // LoadFiles has sorted its issues already, but the icon warnings were appended at the end and
  // have to join their files.
  SortContentIssues(result.issues);
  // Also true when files were found but none could be read. The load of nothing has then reported
  // a missing game object, which would only distract from the read errors.
  if (files.empty()) {
    // Only the folder's own fault is worth saying then.
    result.issues = std::move(readErrors);
  } else {
    // Put in front after the sort, since they may be the cause of the faults that follow.
    result.issues.insert(result.issues.begin(), readErrors.begin(), readErrors.end());
  }
  return result;
}

}  // namespace qelvar::data

namespace qelvar::data {

// Builds a one-line count such as "3 items (2 characters, 1 equipment), 1 foe, ...". The total of
// items is the size of the list, so a null entry, skipped in the loop, would count there but in
// neither group.
std::string SummarizeContent(const GameDatabase& db) {
  size_t characters = 0;
  size_t equipment = 0;
  for (const BaseItem* item : db.items) {
    if (!item) continue;
    if (item->IsCharacter()) ++characters;
    if (item->IsEquipment()) ++equipment;
  }
  // Picks the singular for exactly 1, so 0 reads "0 foes". Equipment is written without it, as the
  // word has no plural.
  auto count = [](size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  return count(db.items.size(), "item", "items") + " (" + count(characters, "character", "characters") + ", " +
         std::to_string(equipment) + " equipment), " + count(db.foes.size(), "foe", "foes") + ", " +
         count(db.itemTiers.size(), "tier", "tiers") + ", " + count(db.skills.size(), "skill", "skills") + ", " +
         count(db.animations.size(), "animation", "animations") + ", " +
         count(db.stages.size(), "stage", "stages") + ", " + count(db.lootBoxes.size(), "loot box", "loot boxes") +
         ", " + count(db.iapPackages.size(), "package", "packages") + ", " +
         count(db.fakePlayers.size(), "helper player", "helper players") + ", " +
         count(db.stageFormations.size(), "formation", "formations");
}

}  // namespace qelvar::data

namespace qelvar::data {

// These accessors return the very tables that ObjectReader::Enum matches against, so code
// elsewhere that offers or writes the names stays in step with what the loader accepts.
EnumNames<SkillUsageScope> SkillUsageScopeNames() { return kUsageScopes; }
EnumNames<AttackScope> AttackScopeNames() { return kAttackScopes; }
EnumNames<BuffScope> BuffScopeNames() { return kBuffScopes; }
EnumNames<BuffType> BuffTypeNames() { return kBuffTypes; }
EnumNames<StaminaUnit> StaminaUnitNames() { return kStaminaUnits; }
EnumNames<LootBoxRequirementType> LootBoxRequirementTypeNames() { return kRequirementTypes; }
EnumNames<AnimationDataType> AnimationDataTypeNames() { return kAnimationTypes; }
// A view of a constant array that lasts as long as the program, so callers may keep it.
std::span<const char* const> ItemKindNames() { return kItemKinds; }

}  // namespace qelvar::data
