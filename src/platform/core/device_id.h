#pragma once

#include <string>

#include "platform/core/preferences.h"

namespace qelvar::platform::core {

// This device's identifier: a GUID made on first use and kept (saved at once)
// in the preferences, so later calls and later runs give the same one.
std::string DeviceId(Preferences& preferences);

}  // namespace qelvar::platform::core
