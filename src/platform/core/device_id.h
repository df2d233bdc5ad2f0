#pragma once

#include <string>

#include "platform/core/preferences.h"

namespace qelvar::platform::core {

// This device's identifier: a GUID made on first use and kept, so later calls
// and later runs give the same one. It is a guest's credential: it lives in a
// file of its own beside the preferences ("device-id", readable by its owner
// only), where damage to the other settings cannot lose it, and in the
// preferences as a second copy (where earlier versions kept it).
std::string DeviceId(Preferences& preferences);

}  // namespace qelvar::platform::core
