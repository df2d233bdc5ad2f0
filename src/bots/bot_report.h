#pragma once
// What many bots did, summed up: for each stage the median play time, battles
// and player level when first cleared, gold and gems by play hour, the share
// that finished the game, the operations with their refusals, and (against a
// server) latency per operation. As a table, JSON and an SVG plot of progress
// over play time.

#include <cstdint>
#include <string>
#include <vector>

#include "bots/bot_player.h"
#include "data/fwd.h"

namespace qelvar::bots {

struct ReportSettings {
  double hours = 0;        // of play each bot was given
  bool latency = false;    // real-time figures (against a server): not reproducible
  double wallSeconds = 0;  // of the whole run, for the rate; 0: left out
};

class BotReport {
 public:
  BotReport(const data::GameDatabase& database, std::vector<BotStats> bots, ReportSettings settings);

  std::string Table() const;
  std::string Json() const;
  std::string Svg() const;

  // Bots that cleared every stage, of all.
  double FinishedShare() const;
  // Bots that cleared the stage, of all.
  double ClearedShare(const std::string& stageId) const;
  int64_t Faults() const;
  int64_t Violations() const;

 private:
  struct StageRow {
    const data::BaseStage* stage = nullptr;
    int32_t cleared = 0;
    double hours = 0, battles = 0, level = 0;  // medians of those that cleared it
  };
  std::vector<StageRow> Rows() const;

  const data::GameDatabase& db_;
  std::vector<BotStats> bots_;
  ReportSettings settings_;
};

// The value at the share p (0..1) of the sorted values; 0 when there are none.
double Quantile(std::vector<double> values, double p);

}  // namespace qelvar::bots
