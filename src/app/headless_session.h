#pragma once
// An automated session with no display: guest sign-in on the local SQLite back
// end or on a game server, the nine list loads, then stages fought with
// auto-play and finished through the service, printing what each brought; with
// the bot strategy, what a player does between battles too.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace qelvar::app {

struct HeadlessOptions {
  std::filesystem::path contentDir;
  std::filesystem::path dataDir;  // preferences and, unless dbFile is set, the database
  std::optional<std::filesystem::path> dbFile;
  int stages = 1;
  std::optional<uint64_t> seed;  // battles draw from seed, seed + 1, ... when set
  float frameTime = 1.0f / 30.0f;
  int screenshotEvery = 0;  // frames; 0 takes none
  std::filesystem::path screenshotDir;
  std::string deviceId;  // empty: the device's own id
  // A game server's address (http://host:port): play there instead of on the
  // local file. Empty: the preference SERVER_URL, when it is set.
  std::string serverUrl;
  int maxFramesPerStage = 30 * 60 * 30;
  // How the session plays between battles. Bot: like a sensible player (the
  // next stage when the simulator gives it a fair chance, else a won one
  // again; levelling, evolving, equipping, selling, loot boxes, the best team,
  // a helper). None: the first open stage not yet won, and nothing else.
  enum class Strategy { Bot, None };
  Strategy strategy = Strategy::Bot;
};

// 0 when every stage was fought and finished; 1 on a fault (printed to err).
int RunHeadless(const HeadlessOptions& options, std::ostream& out, std::ostream& err);

}  // namespace qelvar::app
