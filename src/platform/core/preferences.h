#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace qelvar::platform::core {

struct PreferencesSettings {
  std::filesystem::path file;
};

// Key-value preferences kept across runs in a JSON file. Each value keeps the
// type it was set with: reading it as another type gives the default.
// Changes reach the file on Save. Not thread-safe.
class Preferences {
 public:
  // Loads the file when it exists. A missing file is an empty set; an unreadable
  // one logs a warning and starts empty. A damaged one (not JSON, cut short,
  // empty, values of types this class never writes) is kept beside it as
  // "<file>.damaged-<UTC time>", said with a warning, and its text values are
  // salvaged where they can still be read, so a stored login or device id
  // survives. Never throws.
  explicit Preferences(PreferencesSettings settings);

  std::string GetString(const std::string& key, const std::string& def = "") const;
  void SetString(const std::string& key, const std::string& value);
  int32_t GetInt(const std::string& key, int32_t def = 0) const;
  void SetInt(const std::string& key, int32_t value);
  float GetFloat(const std::string& key, float def = 0) const;
  // A NaN or infinity is stored as 0 with a warning (the file could not hold it).
  void SetFloat(const std::string& key, float value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);

  // Writes every key atomically; false (and an error line) on failure, when
  // the file keeps its previous contents. A new file is readable by its owner
  // only: it holds the stored login.
  bool Save();

  // Where the damaged file was kept at load; empty when the file was sound.
  const std::filesystem::path& DamagedCopy() const { return damagedCopy_; }

  const std::filesystem::path& File() const { return settings_.file; }

 private:
  using Value = std::variant<std::string, int32_t, float>;
  void Load();
  void KeepDamaged(const std::string& text, const std::string& why);

  PreferencesSettings settings_;
  std::filesystem::path damagedCopy_;
  std::map<std::string, Value> values_;
};

}  // namespace qelvar::platform::core
