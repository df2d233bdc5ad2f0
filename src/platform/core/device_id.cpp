#include "platform/core/device_id.h"

#include "platform/core/guid.h"
#include "platform/core/log.h"

namespace qelvar::platform::core {

namespace {
constexpr const char* kDeviceIdKey = "QELVAR_DEVICE_ID";
}

std::string DeviceId(Preferences& preferences) {
  std::string id = preferences.GetString(kDeviceIdKey);
  if (IsGuid(id)) return id;
  id = NewGuid();
  preferences.SetString(kDeviceIdKey, id);
  if (!preferences.Save()) LogWarning("The new device id was not saved; the next run makes another");
  return id;
}

}  // namespace qelvar::platform::core
