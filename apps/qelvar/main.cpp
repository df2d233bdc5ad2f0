// qelvar: the game in a window. --headless plays an automated session with no display (also
// what a machine without a display gets); --tour walks every screen into pictures.

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "../cli_checks.h"
#include "app/autoplay_ui.h"
#include "app/game_app.h"
#include "app/headless_session.h"
#include "app/tour.h"
#include "data/content_loader.h"
#include "platform/core/log.h"
#include "platform/core/log_settings.h"
#include "platform/core/paths.h"

namespace {

// The check is relative to the working directory, so a start from a folder holding content/data
// uses that content; elsewhere the path compiled in through QELVAR_CONTENT_DIR is taken. main asks
// only when --content was left out.
std::filesystem::path DefaultContentDir() {
  if (std::filesystem::is_directory("content/data")) return "content";
  return QELVAR_CONTENT_DIR;
}

// The game in a window; -1 when no window can be made (the caller then plays headless).
int RunWindow(const std::filesystem::path& contentDir, const std::filesystem::path& dataDir,
              const std::filesystem::path& dbFile, const std::string& serverUrl) {
  qelvar::app::GameAppOptions options;
  options.contentDir = contentDir;
  options.dataDir = dataDir;
  options.serverUrl = serverUrl;
  options.window = true;
  // An empty path means --db was not given; assigning it would overwrite the default that
  // GameAppOptions brings.
  if (!dbFile.empty()) options.dbFile = dbFile;
  std::string error;
  auto game = qelvar::app::GameApp::Create(options, &error);
  if (!game) {
    std::cout << "qelvar: no window (" << error << "); playing headless.\n";
    // Negative, because main ends the program with a result of zero or more and takes anything
    // below as "go on headless". A game that ran must therefore return zero or more.
    return -1;
  }
  return game->Run();
}

}  // namespace

// One mode is run, tried in a fixed order: tour, autoplay on the real screens, window, headless
// session. Tour and autoplay return before --headless is looked at, so they win over it, and a
// window that fails falls through to the headless session at the end.
int main(int argc, char** argv) {
  // A line at a time, so that a run piped into a file and killed keeps what it printed.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  CLI::App app{"Qelvar, a turn-based role-playing game."};
  // Must come before the add_option calls, since options take these defaults when they are added.
  // The help then shows the bound variables' initial values, except where default_str gives a text
  // instead.
  app.option_defaults()->always_capture_default();
  std::filesystem::path contentDir;
  qelvar::app::HeadlessOptions headless;
  bool runHeadless = false;
  bool verbose = false;
  std::filesystem::path dataDir;
  std::filesystem::path dbFile;
  uint64_t seed = 0;
  std::vector<std::string> screenshot;
  app.add_option("--content", contentDir, "content folder (holding data/)")
      ->default_str("content/ of the working folder, else the sample game")
      ->check(CLI::ExistingDirectory);
  app.add_flag("--headless", runHeadless, "play an automated session with no display");
  app.add_option("--data-dir", dataDir, "where the preferences and the database live")
      ->default_str("the user data folder")
      ->check(qelvar::apps::NotEmpty());
  app.add_option("--db", dbFile, "the SQLite database file")
      ->default_str("qelvarDb.sqlite3 in the data folder")
      ->check(qelvar::apps::NotEmpty());
  // Bound straight to the headless options, so their own initial value is both the default used
  // and the one shown in the help.
  app.add_option("--stages", headless.stages, "battles to fight")->check(qelvar::apps::WholeNumberFrom(1));
  auto* seedOption = app.add_option("--seed", seed, "seed of the battles' draws; the same seed plays alike")
                         ->default_str("a fresh one for each battle")
                         ->check(qelvar::apps::WholeNumberFrom(0));
  // Both values arrive as strings, since one is a number and the other a folder; the count is
  // parsed by hand further down, on the headless path only.
  app.add_option("--screenshot-every", screenshot, "N DIR: a PNG of every N-th frame into DIR")
      ->expected(2)
      ->default_str("none");
  // The lower bound also keeps the frame time above zero, which matters because the frame limit
  // per stage is later divided by it.
  app.add_option("--speed", headless.frameTime, "the frame time in seconds of scaled game time")
      ->check(qelvar::apps::FiniteSeconds())
      ->check(CLI::Range(0.001f, 1.0f));
  app.add_option("--server", headless.serverUrl, "play on the game server at URL (http://host:port)")
      ->default_str("the preference SERVER_URL, else the local file")
      ->check(CLI::Validator(
          [](std::string& url) -> std::string {
            const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
            if (!web || url.find_first_of(" \t\r\n") != std::string::npos) return "not an http:// or https:// address";
            while (url.size() > 1 && url.back() == '/') url.pop_back();
            return {};
          },
          "URL"));
  std::string strategy = "bot";
  app.add_option(
         "--strategy", strategy,
         "between battles: bot plays like a sensible player (levels, evolves, equips, sells, opens loot "
         "boxes, replays a won stage while the next is too hard); none only fights the next open stage")
      ->check(CLI::IsMember({"bot", "none"}));
  app.add_flag("--verbose", verbose, "log every service call");
  bool autoplayUi = false;
  app.add_flag("--autoplay-ui", autoplayUi,
               "play --stages stages on the real screens by simulated input, upgrading the team between them");
  std::filesystem::path tourDir;
  app.add_option("--tour", tourDir, "walk every screen by simulated input, one PNG per screen into DIR")
      ->default_str("none");
  // Returns from main on --help or a bad option, so nothing below runs with values that failed
  // their checks.
  CLI11_PARSE(app, argc, argv);
  if (contentDir.empty()) contentDir = DefaultContentDir();
  // The display is asked about last, and only when a window would be opened; the tour and the
  // autoplay go ahead without this question.
  if (!runHeadless && tourDir.empty() && !autoplayUi && !qelvar::app::HasDisplay()) {
    std::cout << "qelvar: no display found; playing headless.\n";
    runHeadless = true;
  }

  qelvar::platform::core::LogSettings log;
  // Warnings by default: a damaged preferences file or content fault is worth a line.
  log.minLevel = verbose ? qelvar::platform::core::LogLevel::Info : qelvar::platform::core::LogLevel::Warning;
  qelvar::platform::core::ConfigureLog(log);
  if (!tourDir.empty()) {
    qelvar::app::TourOptions tour;
    tour.contentDir = contentDir;
    tour.outDir = tourDir;
    return qelvar::app::RunTour(tour, std::cout, std::cerr);
  }
  if (autoplayUi) {
    qelvar::app::AutoplayUiOptions autoplay;
    autoplay.contentDir = contentDir;
    autoplay.dataDir = dataDir;
    // Copied only when given on the command line. Otherwise the autoplay keeps its own default,
    // not that of the headless session, whose field the option is bound to.
    if (app.count("--stages")) autoplay.stages = headless.stages;
    return qelvar::app::RunAutoplayUi(autoplay, std::cout, std::cerr);
  }
  if (!runHeadless) {
    const int rc = RunWindow(contentDir, dataDir.empty() ? qelvar::platform::core::UserDataDir() : dataDir, dbFile,
                             headless.serverUrl);
    if (rc >= 0) return rc;
  }
  // A stage gets the same game time to end in whatever the frame time.
  const qelvar::app::HeadlessOptions defaults;
  // Frames times frame time stays constant, rounded up so that a stage never gets less time. If
  // the defaults were 1000 frames of 0.1 s, a frame time of 0.03 s would give 100 / 0.03, so 3334
  // frames.
  headless.maxFramesPerStage = static_cast<int>(
      std::ceil(static_cast<double>(defaults.maxFramesPerStage) * defaults.frameTime / headless.frameTime));
  headless.contentDir = contentDir;
  headless.dataDir = dataDir.empty() ? qelvar::platform::core::UserDataDir() : dataDir;
  if (!dbFile.empty()) headless.dbFile = dbFile;
  // Tests whether the option was given, not its value: --seed 0 is a real seed, while leaving it
  // out keeps the unset state that draws afresh.
  if (*seedOption) headless.seed = seed;
  headless.strategy = strategy == "none" ? qelvar::app::HeadlessOptions::Strategy::None
                                         : qelvar::app::HeadlessOptions::Strategy::Bot;
  if (!screenshot.empty()) {
    // std::stoi throws for text without a leading number and for one too large for an int; both
    // exceptions derive from std::exception.
    try {
      headless.screenshotEvery = std::stoi(screenshot[0]);
    } catch (const std::exception&) {
      std::cerr << "qelvar: --screenshot-every wants a frame count and a folder\n";
      return 2;
    }
    headless.screenshotDir = screenshot[1];
    // Zero and negative counts parse without an exception, so they need this check of their own.
    if (headless.screenshotEvery <= 0) {
      std::cerr << "qelvar: --screenshot-every wants a positive frame count\n";
      return 2;
    }
  }
  return qelvar::app::RunHeadless(headless, std::cout, std::cerr);
}
