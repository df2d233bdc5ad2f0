// Registers players on one document-store file in a loop, printing each name
// once its registration has returned, until it is killed.

#include <cstdio>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/preferences.h"
#include "platform/core/random.h"
#include "player/player_caches.h"
#include "service/local/docstore/document_store_game_service.h"
#include "support/backends.h"
#include "support/small_game.h"

int main(int argc, char** argv) {
  using namespace qelvar;
  // Exit code 2 marks wrong arguments, and 1 a store that did not open or a registration that
  // failed. The crash test expects death by SIGKILL, so either code fails it.
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <db file> <name prefix>\n", argv[0]);
    return 2;
  }
  auto content = support::MakeSmallGame();
  // Kept beside the database file under a name derived from it.
  platform::core::Preferences preferences(
      platform::core::PreferencesSettings{std::string(argv[1]) + ".prefs.json"});
  platform::core::ManualClock clock(platform::core::MillisecondsFromCivil(2026, 5, 1));
  platform::core::RandomSource random(7);
  player::PlayerCaches caches(*content);
  service::local::docstore::DocumentStoreSettings settings;
  settings.dbPath = argv[1];
  settings.isMobilePlatform = false;
  service::local::docstore::DocumentStoreGameService service(settings, *content, preferences, clock, random,
                                                             caches, support::CheapRules());
  if (!service.GetStorage().IsAvailable()) return 1;
  for (long i = 0;; ++i) {
    std::string name = std::string(argv[2]) + "-" + std::to_string(i);
    bool ok = false;
    service.Call(service::op::Register{.username = name, .password = "secret"},
                 [&](const service::PlayerResult&) { ok = true; }, {});
    // Stopping here keeps a failed name from ever being reported as done.
    if (!ok) return 1;
    std::printf("%s\n", name.c_str());
    // Output to a pipe is buffered in blocks, so without the flush a kill would swallow names
    // already printed. The order is the promise the test relies on: a name goes out after its
    // registration has succeeded.
    std::fflush(stdout);
  }
}
