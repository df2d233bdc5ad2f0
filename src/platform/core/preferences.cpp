/*
 * Holds typed preferences in a map that is filled from a JSON file at construction and written
 * back whole by Save. The getters and setters touch only the map. The JSON number kind carries the
 * type: an int32_t is saved as an integer and a float in floating-point form, which is how
 * FromJson tells them apart. When the file is not a JSON object or has values FromJson refuses,
 * KeepDamaged copies the original text aside, since the next Save replaces the file with what the
 * map holds.
 */
#include "platform/core/preferences.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>
#include <regex>
#include <system_error>
#include <utility>

#include "platform/core/files.h"
#include "platform/core/log.h"

namespace qelvar::platform::core {

namespace {

using nlohmann::json;

// A JSON value back into the type it was saved with; nullopt for anything that
// this class never writes (or that does not fit its type).
template <typename Value>
std::optional<Value> FromJson(const json& value) {
  if (value.is_string()) return Value(value.get<std::string>());
  if (value.is_number_integer()) {
    // The parser stores non-negative integers as unsigned, and the largest of those would wrap to
    // negative in an int64_t, so they get their own check. For example 3000000000 is above
    // 2147483647 and gives nullopt.
    if (value.is_number_unsigned()) {
      const auto n = value.get<uint64_t>();
      if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
      return Value(static_cast<int32_t>(n));
    }
    const auto n = value.get<int64_t>();
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) {
      return std::nullopt;
    }
    return Value(static_cast<int32_t>(n));
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // Compared as a double before the cast, because converting a value outside the float range is
    // undefined. 1e39 is refused, the largest float being about 3.4e38.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
    return Value(static_cast<float>(d));
  }
  return std::nullopt;
}

// "20261224T093112" in UTC: the moment a damaged file was put aside.
std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &parts);
  return text;
}

// The "KEY": "text" pairs still readable in a damaged file.
std::vector<std::pair<std::string, std::string>> SalvageTexts(const std::string& text) {
  // Matches at any nesting depth, but only keys of letters, digits and underscores, and texts
  // without a backslash. A text cut off before its closing quote does not match, and numbers are
  // not salvaged.
  static const std::regex pair(R"re("([A-Za-z0-9_]+)"\s*:\s*"([^"\\]*)")re");
  std::vector<std::pair<std::string, std::string>> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pair); it != std::sregex_iterator(); ++it)
    found.emplace_back((*it)[1].str(), (*it)[2].str());
  return found;
}

}  // namespace

Preferences::Preferences(PreferencesSettings settings) : settings_(std::move(settings)) { Load(); }

void Preferences::Load() {
  std::error_code ec;
  if (!std::filesystem::exists(settings_.file, ec)) {
    // exists returns false both for a missing file and for a check that failed; only the second
    // sets ec, so an ordinary first run stays silent.
    if (ec) LogWarning("Preferences not read, starting empty: " + settings_.file.string() + ": " + ec.message());
    return;
  }
  std::string error;
  const auto text = ReadTextFile(settings_.file, &error);
  if (!text) {
    LogWarning("Preferences not read, starting empty: " + error);
    return;
  }
  const json document = json::parse(*text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a parse error yields a discarded value, which is not an object. This one
  // test therefore covers broken text, an empty file and valid JSON of another kind, such as an
  // array.
  if (!document.is_object()) {
    KeepDamaged(*text, text->empty() ? "is empty" : "is corrupt");
    // emplace does not overwrite, so when a key appears twice in the damaged text its first value
    // is used.
    for (auto& [key, value] : SalvageTexts(*text)) values_.emplace(key, std::move(value));
    return;
  }
  std::vector<std::string> unusable;
  for (const auto& [key, value] : document.items()) {
    if (auto parsed = FromJson<Value>(value)) {
      values_.emplace(key, std::move(*parsed));
    } else {
      // One bad value does not cost the others: the rest are still loaded, and the bad keys are
      // gathered for a single warning and a single copy.
      unusable.push_back(key);
    }
  }
  if (!unusable.empty()) {
    std::string keys;
    for (const std::string& key : unusable) keys += (keys.empty() ? "\"" : ", \"") + key + "\"";
    KeepDamaged(*text, "holds unusable values (" + keys + ")");
  }
}

void Preferences::KeepDamaged(const std::string& text, const std::string& why) {
  std::filesystem::path copy = settings_.file;
  copy += ".damaged-" + UtcStamp();
  // WriteFileAtomically would replace an earlier copy made in the same second, so a taken name
  // gets a suffix: -2, then -3 and so on.
  for (int n = 2; std::filesystem::exists(copy); ++n) {
    copy = settings_.file;
    copy += ".damaged-" + UtcStamp() + "-" + std::to_string(n);
  }
  std::string error;
  // The copy can hold the same stored login as the original, so it too is readable by its owner
  // only. If this write fails, damagedCopy_ stays empty.
  if (!WriteFileAtomically(copy, text, &error, 0600)) {
    LogWarning("Preferences file " + settings_.file.string() + " " + why +
               "; it could not be kept aside (" + error + ") and is replaced at the next save");
    return;
  }
  damagedCopy_ = copy;
  LogWarning("Preferences file " + settings_.file.string() + " " + why + "; kept as " + copy.string() +
             ", what could be read is used");
}

std::string Preferences::GetString(const std::string& key, const std::string& def) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return def;
  // get_if gives null when the key holds another type, so a value stored by SetInt reads here as
  // def and does not throw.
  const auto* value = std::get_if<std::string>(&it->second);
  return value ? *value : def;
}

int32_t Preferences::GetInt(const std::string& key, int32_t def) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return def;
  const auto* value = std::get_if<int32_t>(&it->second);
  return value ? *value : def;
}

float Preferences::GetFloat(const std::string& key, float def) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return def;
  const auto* value = std::get_if<float>(&it->second);
  return value ? *value : def;
}

void Preferences::SetString(const std::string& key, const std::string& value) {
  // Assigning to the variant replaces the type as well as the value, so a key that held an int is
  // from now on found only by GetString.
  values_[key] = value;
}

void Preferences::SetInt(const std::string& key, int32_t value) { values_[key] = value; }

void Preferences::SetFloat(const std::string& key, float value) {
  if (!std::isfinite(value)) {
    LogWarning("Preference \"" + key + "\" set to a non-finite float, stored as 0");
    value = 0;
  }
  values_[key] = value;
}

bool Preferences::HasKey(const std::string& key) const { return values_.contains(key); }

void Preferences::DeleteKey(const std::string& key) { values_.erase(key); }

bool Preferences::Save() {
  json document = json::object();  // a sorted map: the file lists keys in order
  for (const auto& entry : values_) {
    const std::string& key = entry.first;  // clang 14 cannot capture a structured binding
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // Every float converts to double exactly, so the cast back in FromJson restores the same
          // value. 2 is written as 2.0 and so does not come back as an int32_t.
          if constexpr (std::is_same_v<T, float>) {
            document[key] = static_cast<double>(v);  // always written with a decimal point
          } else {
            document[key] = v;
          }
        },
        entry.second);
  }
  // Bytes that are not UTF-8 become U+FFFD rather than costing every other key its save.
  const std::string text = document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  std::string error;
  if (!WriteFileAtomically(settings_.file, text, &error, 0600)) {
    LogError("Cannot save preferences: " + error);
    return false;
  }
  return true;
}

}  // namespace qelvar::platform::core
