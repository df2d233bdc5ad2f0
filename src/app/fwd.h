#pragma once
// The types of app, named for headers that only point at them.

namespace qelvar::app {

class GameInstance;
struct HeadlessOptions;

}  // namespace qelvar::app
