#pragma once
// The types of platform/core, named for headers that only point at them.

namespace qelvar::platform::core {

class Clock;
class LogCapture;
class ManualClock;
class Preferences;
class RandomSource;
class SystemClock;
struct LogSettings;
struct PreferencesSettings;

}  // namespace qelvar::platform::core
