// qelvar-sim: fights a stage many times headless with one party and tells how it
// went: win rate, turns, party deaths and damage per character; with --levels,
// the win rate of every stage at each party level, with the band where luck and
// choices decide and how a skilled player does at its start.

#include <fmt/format.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "../cli_checks.h"
#include "battle/rules/balance_run.h"
#include "data/content_loader.h"
#include "data/game_database.h"
#include "platform/core/log.h"
#include "platform/core/log_settings.h"
#include "service/local/sqlite/sqlite_storage.h"
#include "service/local/storage_transaction.h"

namespace {

using qelvar::battle::PartyMember;

// Where a stage's outcome is open: neither side wins it most of the time.
constexpr double kBandLow = 0.2;
constexpr double kBandHigh = 0.8;

std::filesystem::path DefaultContentDir() {
  if (std::filesystem::is_directory("content/data")) return "content";
  return QELVAR_CONTENT_DIR;
}

// "KNIGHT:5" or "KNIGHT" (level 1); "-" or an empty name leaves the slot empty.
bool ParseMember(const std::string& text, const qelvar::data::GameDatabase& db, PartyMember& out,
                 std::string& error) {
  const auto colon = text.find(':');
  const std::string id = text.substr(0, colon);
  if (id.empty() || id == "-") return true;
  const auto* item = db.Items.Find(id);
  const qelvar::data::CharacterItem* character = item ? item->AsCharacter() : nullptr;
  if (!character)
    for (const auto* foe : db.foes)
      if (foe && foe->Id() == id) character = foe;
  if (!character) {
    error = "no character '" + id + "'";
    return false;
  }
  out.character = character;
  if (colon != std::string::npos) {
    const std::string level = text.substr(colon + 1);
    const auto [end, failure] = std::from_chars(level.data(), level.data() + level.size(), out.level);
    if (level.empty() || failure != std::errc() || end != level.data() + level.size() || out.level < 1) {
      error = "'" + text + "' wants a level of 1 or more after the colon";
      return false;
    }
  }
  return true;
}

// The selected formation of a stored player, with its items and their equipment.
bool LoadStoredParty(const std::filesystem::path& file, const std::string& playerId,
                     qelvar::battle::BalanceRunSettings& settings, std::string& error) {
  if (!std::filesystem::exists(file)) {
    error = "no store file " + file.string();
    return false;
  }
  qelvar::service::local::sqlite::SqliteStorageSettings storeSettings;
  storeSettings.dbPath = file.string();
  qelvar::service::local::sqlite::SqliteStorage store(storeSettings);
  bool found = false;
  const std::string failure = store.Transact(qelvar::service::local::TransactionKind::Read, [&](auto& records) {
    qelvar::service::local::StorageTransaction txn(records, *settings.database);
    auto player = txn.FindPlayer(playerId);
    if (!player) return true;
    found = true;
    settings.inventory = txn.ListItems(playerId);
    for (const auto& slot : txn.ListFormations(playerId)) {
      if (!slot || slot->dataId != player->selectedFormation || slot->itemId.empty() || slot->position < 0)
        continue;
      const auto position = static_cast<size_t>(slot->position);
      if (settings.party.size() <= position) settings.party.resize(position + 1);
      settings.party[position].itemId = slot->itemId;
    }
    return true;
  });
  if (!failure.empty()) {
    error = "the store could not be read: " + failure;
    return false;
  }
  if (!found) error = "no player '" + playerId + "' in " + file.string();
  return found;
}

// "1-20" or "1,3,5" (or both mixed): the party levels of a sweep, ascending.
bool ParseLevels(const std::string& text, std::vector<int32_t>& levels, std::string& error) {
  std::set<int32_t> picked;
  std::stringstream parts(text);
  auto number = [](const std::string& t, int32_t& out) {
    const auto [end, failure] = std::from_chars(t.data(), t.data() + t.size(), out);
    return !t.empty() && failure == std::errc() && end == t.data() + t.size() && out >= 1 && out <= 1000;
  };
  for (std::string part; std::getline(parts, part, ',');) {
    const auto dash = part.find('-');
    int32_t from = 0, to = 0;
    const bool ok = dash == std::string::npos ? number(part, from) && number(part, to)
                                              : number(part.substr(0, dash), from) &&
                                                    number(part.substr(dash + 1), to) && from <= to;
    if (!ok) {
      error = "--levels wants levels from 1 to 1000 as FROM-TO or A,B,C, not '" + text + "'";
      return false;
    }
    for (int32_t l = from; l <= to; ++l) picked.insert(l);
  }
  levels.assign(picked.begin(), picked.end());
  if (levels.empty()) error = "--levels names no level";
  return !levels.empty();
}

// The longest run of consecutive swept levels whose win rate lies in the band;
// empty when none does.
std::vector<size_t> Band(const std::vector<int32_t>& levels, const std::vector<double>& rates) {
  std::vector<size_t> best, run;
  for (size_t i = 0; i < rates.size(); ++i) {
    const bool inBand = rates[i] >= kBandLow && rates[i] <= kBandHigh;
    const bool follows = !run.empty() && levels[i] == levels[run.back()] + 1;
    if (!inBand) {
      run.clear();
      continue;
    }
    if (!follows) run.clear();
    run.push_back(i);
    if (run.size() > best.size()) best = run;
  }
  return best;
}

class ProgressBar {
 public:
  explicit ProgressBar(int total) : total_(total), enabled_(::isatty(STDERR_FILENO) != 0) {}
  void Show(int done) {
    if (!enabled_) return;
    std::lock_guard lock(mutex_);
    const int width = 40;
    const int filled = total_ > 0 ? done * width / total_ : width;
    std::cerr << "\r[" << std::string(static_cast<size_t>(filled), '#')
              << std::string(static_cast<size_t>(width - filled), ' ') << "] " << done << "/" << total_
              << std::flush;
  }
  void Done() {
    if (enabled_) std::cerr << "\n";
  }

 private:
  int total_;
  bool enabled_;
  std::mutex mutex_;
};

std::string Percent(double rate) {
  return fmt::format("{:.0f}%", 100 * rate);
}

// The win rate of every stage at every level of `levels` (the whole party at
// that level) with auto-play, the band, and a skilled party at the band's start.
int Sweep(qelvar::battle::BalanceRunSettings settings, const std::vector<const qelvar::data::Stage*>& stages,
          const std::vector<int32_t>& levels, int runs, bool json) {
  using qelvar::battle::PlayStyle;
  ProgressBar bar(static_cast<int>(stages.size() * (levels.size() + 1)) * runs);
  int finished = 0;
  auto rateAt = [&](int32_t level, PlayStyle style) {
    for (PartyMember& m : settings.party) m.level = level;
    settings.partyPlay = style;
    settings.progress = [&](int32_t done) { bar.Show(finished + done); };
    const double rate = qelvar::battle::RunBalance(settings).WinRate();
    finished += runs;
    return rate;
  };
  nlohmann::json report = nlohmann::json::array();
  std::string party;
  for (const PartyMember& m : settings.party)
    party += (party.empty() ? "" : ", ") + (m.character ? m.character->title : "-");
  std::string table = fmt::format(
      "Win rate by party level ({}, every member at the level; {} runs each), auto-play; "
      "in bold: {} to {}\n\n",
      party, runs, Percent(kBandLow), Percent(kBandHigh));
  table += "| stage |";
  std::string rule = "|---|";
  for (int32_t level : levels) {
    table += fmt::format(" L{} |", level);
    rule += "---:|";
  }
  table += " band | band start: auto, skilled |\n" + rule + "---|---|\n";
  for (const auto* stage : stages) {
    settings.stage = stage;
    std::vector<double> rates;
    for (int32_t level : levels) rates.push_back(rateAt(level, PlayStyle::Auto));
    const std::vector<size_t> band = Band(levels, rates);
    std::optional<double> skilled;
    if (band.empty()) {
      finished += runs;  // no skilled runs: the bar moves on by their share
    } else {
      skilled = rateAt(levels[band.front()], PlayStyle::Skilled);
    }
    if (json) {
      nlohmann::json row = {{"stage", stage->Id()}, {"levels", levels}, {"winRate", rates}};
      row["band"] = band.empty() ? nlohmann::json(nullptr)
                                 : nlohmann::json::array({levels[band.front()], levels[band.back()]});
      row["bandStartSkilledWinRate"] = skilled ? nlohmann::json(*skilled) : nlohmann::json(nullptr);
      report.push_back(row);
      continue;
    }
    table += fmt::format("| {} {} |", stage->stageNumber, stage->title);
    for (size_t i = 0; i < rates.size(); ++i) {
      const bool inBand = std::find(band.begin(), band.end(), i) != band.end();
      table += inBand ? fmt::format(" **{}** |", Percent(rates[i])) : fmt::format(" {} |", Percent(rates[i]));
    }
    if (band.empty()) {
      table += " none | |\n";
    } else {
      table += fmt::format(" L{}–L{} | {}, {} |\n", levels[band.front()], levels[band.back()],
                           Percent(rates[band.front()]), Percent(*skilled));
    }
  }
  bar.Done();
  std::cout << (json ? report.dump(2) + "\n" : table);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"qelvar-sim: fights a stage many times headless and reports how it went."};
  std::filesystem::path contentDir;
  std::vector<std::string> stageIds;
  std::vector<std::string> partyText;
  std::string helperText;
  std::filesystem::path storeFile;
  std::string playerId;
  int runs = 1000;
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  uint64_t seed = 1;
  int maxTurns = 5000;
  bool json = false;
  bool allStages = false;
  std::string levelsText;
  std::string play = "auto";
  app.option_defaults()->always_capture_default();
  app.add_option("--content", contentDir, "content folder (holding data/)")
      ->default_str("content/ of the working folder, else the sample game")
      ->check(CLI::ExistingDirectory);
  app.add_option("--stage", stageIds, "stage id(s) to fight")->default_str("none");
  app.add_flag("--all-stages", allStages, "fight every stage of the content in turn");
  app.add_option(
         "--party", partyText,
         "characters by slot, ID[:LEVEL] (level 1 when left out) or - for an empty slot, comma-separated")
      ->delimiter(',')
      ->default_str("the start party at level 1");
  app.add_option("--helper", helperText, "a helper's character, ID[:LEVEL]")->default_str("none");
  auto* storeOption =
      app.add_option("--store", storeFile, "a local SQLite store file to take a player's formation from")
          ->default_str("none")
          ->check(qelvar::apps::NotEmpty());
  auto* playerOption =
      app.add_option("--player", playerId, "the stored player whose selected formation fights")
          ->default_str("none");
  storeOption->needs(playerOption);
  playerOption->needs(storeOption);
  app.add_option("--runs", runs, "fights per stage")->check(CLI::Range(1, std::numeric_limits<int>::max()));
  app.add_option("--threads", threads, "worker threads")
      ->default_str("every core")
      ->check(CLI::Range(1, std::numeric_limits<int>::max()));
  app.add_option("--seed", seed, "run i of a stage fights with seed + i")
      ->check(qelvar::apps::WholeNumberFrom(0));
  app.add_option("--max-turns", maxTurns, "a fight longer than this counts as lost")
      ->check(CLI::Range(1, std::numeric_limits<int>::max()));
  app.add_option("--play", play, "how the party chooses its actions: auto (auto-play's draw) or skilled")
      ->check(CLI::IsMember({"auto", "skilled"}));
  app.add_option(
         "--levels", levelsText,
         "sweep party levels (FROM-TO or A,B,C): the win rate of each stage at each level, every party "
         "member at that level, the band where it lies between 20% and 80%, and a skilled party at the "
         "band's start")
      ->default_str("none");
  app.add_flag("--json", json, "print the report as JSON");
  CLI11_PARSE(app, argc, argv);
  if (contentDir.empty()) contentDir = DefaultContentDir();
  qelvar::platform::core::LogSettings log;
  log.minLevel = qelvar::platform::core::LogLevel::Error;
  qelvar::platform::core::ConfigureLog(log);

  auto loaded = qelvar::data::LoadContent(contentDir);
  if (!loaded.ok()) {
    for (const auto& issue : loaded.issues)
      if (issue.IsError()) std::cerr << "error: " << issue.ToString() << "\n";
    return 1;
  }
  const qelvar::data::GameDatabase& db = *loaded.database;

  qelvar::battle::BalanceRunSettings settings;
  settings.database = &db;
  settings.runs = runs;
  settings.threads = threads;
  settings.seed = seed;
  settings.maxTurns = maxTurns;
  settings.partyPlay =
      play == "skilled" ? qelvar::battle::PlayStyle::Skilled : qelvar::battle::PlayStyle::Auto;
  std::string error;
  std::vector<int32_t> levels;
  if (!levelsText.empty()) {
    if (!ParseLevels(levelsText, levels, error)) {
      std::cerr << "qelvar-sim: " << error << "\n";
      return 2;
    }
    if (!storeFile.empty()) {
      std::cerr << "qelvar-sim: --levels sets the party's levels; a stored party has its own\n";
      return 2;
    }
  }
  if (!storeFile.empty()) {
    if (!LoadStoredParty(storeFile, playerId, settings, error)) {
      std::cerr << "qelvar-sim: " << error << "\n";
      return 2;
    }
  } else if (!partyText.empty()) {
    for (const std::string& text : partyText) {
      PartyMember member;
      if (!ParseMember(text, db, member, error)) {
        std::cerr << "qelvar-sim: " << error << "\n";
        return 2;
      }
      settings.party.push_back(member);
    }
  } else {
    for (const auto* character : db.startCharacters) settings.party.push_back({character, 1, {}});
  }
  const bool anyone = std::any_of(settings.party.begin(), settings.party.end(),
                                  [](const PartyMember& m) { return m.character || !m.itemId.empty(); });
  if (!anyone) {
    std::cerr << "qelvar-sim: the party has no character; name one with --party ID[:LEVEL],...\n";
    return 2;
  }
  if (!helperText.empty() && !ParseMember(helperText, db, settings.helper, error)) {
    std::cerr << "qelvar-sim: " << error << "\n";
    return 2;
  }

  std::vector<const qelvar::data::Stage*> stages;
  if (allStages) {
    for (const auto* s : db.stages)
      if (const auto* stage = dynamic_cast<const qelvar::data::Stage*>(s)) stages.push_back(stage);
  }
  for (const std::string& id : stageIds) {
    const auto* stage = dynamic_cast<const qelvar::data::Stage*>(db.Stages.Find(id));
    if (!stage) {
      std::cerr << "qelvar-sim: no stage '" << id << "'\n";
      return 2;
    }
    stages.push_back(stage);
  }
  if (stages.empty()) {
    std::cerr << "qelvar-sim: name a stage with --stage ID or use --all-stages\n";
    return 2;
  }

  if (!levels.empty()) return Sweep(settings, stages, levels, runs, json);

  nlohmann::json report = nlohmann::json::array();
  for (const auto* stage : stages) {
    settings.stage = stage;
    ProgressBar bar(runs);
    settings.progress = [&](int32_t done) { bar.Show(done); };
    const qelvar::battle::BalanceSummary s = qelvar::battle::RunBalance(settings);
    bar.Done();
    if (json) {
      nlohmann::json damage = nlohmann::json::object();
      for (const auto& [label, total] : s.damageByCharacter)
        damage[label] = static_cast<double>(total) / s.runs;
      report.push_back({{"stage", stage->Id()},
                        {"runs", s.runs},
                        {"winRate", s.WinRate()},
                        {"meanTurns", s.MeanTurns()},
                        {"meanPartyDeaths", s.MeanDeaths()},
                        {"timeouts", s.timeouts},
                        {"damagePerRun", damage}});
      continue;
    }
    std::cout << fmt::format("Stage {} {} ({}), {} runs\n", stage->stageNumber, stage->title, stage->Id(),
                             s.runs);
    std::cout << fmt::format("  win rate {:.1f}%   turns {:.1f}   party deaths {:.2f}   timeouts {}\n",
                             100 * s.WinRate(), s.MeanTurns(), s.MeanDeaths(), s.timeouts);
    std::cout << fmt::format("  {:<20} {:>16}\n", "character", "damage per run");
    for (const auto& [label, total] : s.damageByCharacter)
      std::cout << fmt::format("  {:<20} {:>16.1f}\n", label, static_cast<double>(total) / s.runs);
  }
  if (json) std::cout << report.dump(2) << "\n";
  return 0;
}
