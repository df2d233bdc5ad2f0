/*
 * Finds the device id and brings its two copies into line. A valid GUID in the file wins, then one
 * in the preferences, and only then is a new one made.
 */
#include "platform/core/device_id.h"

#include "platform/core/files.h"
#include "platform/core/guid.h"
#include "platform/core/log.h"

namespace qelvar::platform::core {

namespace {

constexpr const char* kDeviceIdKey = "QELVAR_DEVICE_ID";

std::filesystem::path DeviceIdFile(const Preferences& preferences) {
  return preferences.File().parent_path() / "device-id";
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::string DeviceId(Preferences& preferences) {
  const std::filesystem::path file = DeviceIdFile(preferences);
  std::string id;
  if (auto text = ReadTextFile(file)) id = Trimmed(*text);
  // A missing, unreadable or damaged file leaves no valid GUID, and all three cases are handled
  // alike: the file is written again below.
  const bool inFile = IsGuid(id);
  if (!inFile) id = preferences.GetString(kDeviceIdKey);
  if (!IsGuid(id)) id = NewGuid();
  if (!inFile) {
    std::string error;
    if (!WriteFileAtomically(file, id + "\n", &error, 0600))
      LogWarning("The device id was not saved in " + file.string() + ": " + error);
  }
  // Also replaces a preferences copy that disagrees with the file.
  if (preferences.GetString(kDeviceIdKey) != id) {
    preferences.SetString(kDeviceIdKey, id);
    if (!preferences.Save() && !inFile) LogWarning("The new device id was not saved; the next run makes another");
  }
  return id;
}

}  // namespace qelvar::platform::core
