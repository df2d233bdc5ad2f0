/*
 * Sums up the runs of a group of bots as a Markdown report, a JSON document and an SVG chart. The
 * constructor stores the stats, and the const methods work their figures out from them again on
 * each call, so they can be called in any order. Rows turns the bots' clears into one line per
 * database stage, which the three outputs share. Quantile supplies the medians and the latency
 * percentiles. Play time comes in as milliseconds and is shown in hours.
 */
#include "bots/bot_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "data/game_database.h"
#include "data/stage.h"

namespace qelvar::bots {

namespace {

constexpr double kHourMs = 3'600'000.0;

// Below one hour the value is shown in minutes, so 0.5 becomes "30 min" and 1.5 becomes "1.5 h".
std::string Hours(double h) {
  if (h < 1) return fmt::format("{:.0f} min", h * 60);
  return fmt::format("{:.1f} h", h);
}

}  // namespace

// Takes the values by copy because it sorts them. The position p * (n - 1) usually falls between
// two values, and the result is interpolated: for 1, 2, 4, 10 and p = 0.5 the position is 1.5,
// which gives 2 + (4 - 2) * 0.5 = 3. An empty list gives 0, so callers that must tell "no data"
// from zero check the count themselves.
double Quantile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double at = std::clamp(p, 0.0, 1.0) * static_cast<double>(values.size() - 1);
  const auto below = static_cast<size_t>(std::floor(at));
  // At p = 1 the position is already the last index, and the cap keeps the upper neighbour inside
  // the vector.
  const size_t above = std::min(values.size() - 1, below + 1);
  return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

BotReport::BotReport(const data::GameDatabase& database, std::vector<BotStats> bots, ReportSettings settings)
    : db_(database), bots_(std::move(bots)), settings_(settings) {}

// The medians cover only the bots that cleared the stage, so a hard stage shows the times of those
// who got through. A stage nobody cleared still gets a row, with cleared at 0 and medians of 0.
// Rows point at the database's stages and are valid only as long as those are.
std::vector<BotReport::StageRow> BotReport::Rows() const {
  std::vector<StageRow> rows;
  for (const data::BaseStage* stage : db_.stages) {
    if (!stage) continue;
    StageRow row{stage};
    std::vector<double> hours, battles, levels;
    for (const BotStats& bot : bots_)
      for (const StageClear& c : bot.clears)
        if (c.stageId == stage->Id()) {
          hours.push_back(static_cast<double>(c.playMilliseconds) / kHourMs);
          battles.push_back(c.battles);
          levels.push_back(c.playerLevel);
        }
    row.cleared = static_cast<int32_t>(hours.size());
    row.hours = Quantile(hours, 0.5);
    row.battles = Quantile(battles, 0.5);
    row.level = Quantile(levels, 0.5);
    rows.push_back(row);
  }
  return rows;
}

// With no bots the share is 0, which avoids dividing zero by zero.
double BotReport::FinishedShare() const {
  if (bots_.empty()) return 0;
  const auto finished =
      std::count_if(bots_.begin(), bots_.end(), [](const BotStats& b) { return b.finished; });
  return static_cast<double>(finished) / static_cast<double>(bots_.size());
}

// Counts bots, not clear records: a bot that lists the stage twice still counts once.
double BotReport::ClearedShare(const std::string& stageId) const {
  if (bots_.empty()) return 0;
  const auto cleared = std::count_if(bots_.begin(), bots_.end(), [&](const BotStats& b) {
    return std::any_of(b.clears.begin(), b.clears.end(),
                       [&](const StageClear& c) { return c.stageId == stageId; });
  });
  return static_cast<double>(cleared) / static_cast<double>(bots_.size());
}

int64_t BotReport::Faults() const {
  return std::count_if(bots_.begin(), bots_.end(), [](const BotStats& b) { return !b.fault.empty(); });
}

// Adds up broken rules, not bots: a bot with three of them adds 3, while Faults counts a bot at
// most once.
int64_t BotReport::Violations() const {
  int64_t n = 0;
  for (const BotStats& b : bots_) n += static_cast<int64_t>(b.violations.size());
  return n;
}

std::string BotReport::Table() const {
  std::string out = fmt::format("{} bot(s), {} of play each; {:.0f}% finished the game\n\n", bots_.size(),
                                Hours(settings_.hours), 100 * FinishedShare());
  out += "| stage | cleared by | play time | battles | player level |\n|---|---:|---:|---:|---:|\n";
  for (const StageRow& r : Rows()) {
    // Leaves the medians blank, since their zeros would read as real times. It also keeps the
    // division below from running with no bots, because then no stage has a clear.
    if (r.cleared == 0) {
      out += fmt::format("| {} {} | 0% | | | |\n", r.stage->stageNumber, r.stage->title);
      continue;
    }
    out += fmt::format("| {} {} | {:.0f}% | {} | {:.0f} | {:.0f} |\n", r.stage->stageNumber, r.stage->title,
                       100.0 * r.cleared / static_cast<double>(bots_.size()), Hours(r.hours), r.battles,
                       r.level);
  }
  // Currency by hour: what the median bot earned and spent in that hour, of
  // the bots still playing then.
  size_t hours = 0;
  for (const BotStats& b : bots_) hours = std::max(hours, b.hours.size());
  if (hours > 0) {
    const std::string soft = db_.softCurrency.id, hard = db_.hardCurrency.id;
    out += fmt::format(
        "\n| hour | {0} earned | {0} spent | {1} earned | {1} spent |\n|---:|---:|---:|---:|---:|\n", soft,
        hard);
    for (size_t h = 0; h < hours; ++h) {
      std::vector<double> se, ss, he, hs;
      for (const BotStats& b : bots_) {
        // A bot that stopped earlier adds no sample, so later hours rest on fewer bots instead of
        // being pulled towards zero.
        if (h >= b.hours.size()) continue;
        const CurrencyHour& c = b.hours[h];
        const CurrencyHour none;
        const CurrencyHour& before = h > 0 ? b.hours[h - 1] : none;
        // The stored hours are running totals, so one hour's amount is its total less the one
        // before. With 300 gold earned by the end of hour 1 and 500 by the end of hour 2, the
        // second row counts 200. A currency missing from a map counts as 0.
        auto in = [](const std::map<std::string, int64_t>& now, const std::map<std::string, int64_t>& then,
                     const std::string& k) {
          const auto a = now.find(k), b = then.find(k);
          return static_cast<double>((a == now.end() ? 0 : a->second) - (b == then.end() ? 0 : b->second));
        };
        se.push_back(in(c.earned, before.earned, soft));
        ss.push_back(in(c.spent, before.spent, soft));
        he.push_back(in(c.earned, before.earned, hard));
        hs.push_back(in(c.spent, before.spent, hard));
      }
      out += fmt::format("| {} | {:.0f} | {:.0f} | {:.0f} | {:.0f} |\n", h + 1, Quantile(se, 0.5),
                         Quantile(ss, 0.5), Quantile(he, 0.5), Quantile(hs, 0.5));
    }
  }
  std::map<std::string, OperationStats> ops;
  for (const BotStats& b : bots_)
    for (const auto& [name, s] : b.operations) {
      OperationStats& sum = ops[name];
      sum.calls += s.calls;
      for (const auto& [code, n] : s.errors) sum.errors[code] += n;
      // Pools the samples of all bots, so the percentiles are taken over single calls and not over
      // per-bot percentiles. The copy is skipped when no latency is printed.
      if (settings_.latency)
        sum.microseconds.insert(sum.microseconds.end(), s.microseconds.begin(), s.microseconds.end());
    }
  int64_t calls = 0;
  for (const auto& [name, s] : ops) calls += s.calls;
  out += fmt::format("\n{} request(s)", calls);
  if (settings_.wallSeconds > 0)
    out +=
        fmt::format(" in {:.1f} s, {:.0f} per second", settings_.wallSeconds, calls / settings_.wallSeconds);
  // The header has to match the cells written in the loop below: the two latency columns appear in
  // both or in neither.
  out += settings_.latency
             ? "\n\n| operation | calls | refusals and errors | p50 | p99 |\n|---|---:|---|---:|---:|\n"
             : "\n\n| operation | calls | refusals and errors |\n|---|---:|---|\n";
  for (const auto& [name, s] : ops) {
    std::string errors;
    for (const auto& [code, n] : s.errors)
      errors += fmt::format("{}{} {}", errors.empty() ? "" : ", ", code, n);
    out += fmt::format("| {} | {} | {} |", name, s.calls, errors);
    if (settings_.latency) {
      std::vector<double> us(s.microseconds.begin(), s.microseconds.end());
      // Samples are in microseconds, so 2500 prints as 2.5 ms.
      out += fmt::format(" {:.1f} ms | {:.1f} ms |", Quantile(us, 0.5) / 1000, Quantile(us, 0.99) / 1000);
    }
    out += "\n";
  }
  const int64_t faults = Faults(), violations = Violations();
  out += fmt::format("\n{} bot(s) stopped by a fault, {} broken rule(s)\n", faults, violations);
  for (const BotStats& b : bots_) {
    if (!b.fault.empty()) out += "  fault: " + b.fault + "\n";
    // Lists at most five broken rules per bot to keep the report short; the count above includes
    // them all.
    for (size_t i = 0; i < b.violations.size() && i < 5; ++i) out += "  broken: " + b.violations[i] + "\n";
  }
  return out;
}

std::string BotReport::Json() const {
  nlohmann::json j;
  j["bots"] = bots_.size();
  j["hours"] = settings_.hours;
  j["finishedShare"] = FinishedShare();
  j["faults"] = Faults();
  j["violations"] = Violations();
  nlohmann::json stages = nlohmann::json::array();
  for (const StageRow& r : Rows()) {
    nlohmann::json row = {{"stage", r.stage->Id()}, {"clearedShare", ClearedShare(r.stage->Id())}};
    // The median keys are left out for a stage nobody cleared, so readers must expect them to be
    // missing.
    if (r.cleared > 0) {
      row["medianHours"] = r.hours;
      row["medianBattles"] = r.battles;
      row["medianPlayerLevel"] = r.level;
    }
    stages.push_back(row);
  }
  j["stages"] = stages;
  nlohmann::json hours = nlohmann::json::array();
  size_t count = 0;
  for (const BotStats& b : bots_) count = std::max(count, b.hours.size());
  for (size_t h = 0; h < count; ++h) {
    std::map<std::string, std::vector<double>> earned, spent;
    for (const BotStats& b : bots_) {
      if (h >= b.hours.size()) continue;
      // Unlike the hourly table, these are the running totals themselves, as the "SoFar" keys say.
      // A bot with no entry for a currency adds no sample here, whereas the table counts it as 0.
      for (const auto& [c, n] : b.hours[h].earned) earned[c].push_back(static_cast<double>(n));
      for (const auto& [c, n] : b.hours[h].spent) spent[c].push_back(static_cast<double>(n));
    }
    nlohmann::json row = {{"hour", h + 1},
                          {"medianEarnedSoFar", nlohmann::json::object()},
                          {"medianSpentSoFar", nlohmann::json::object()}};
    for (const auto& [c, v] : earned) row["medianEarnedSoFar"][c] = Quantile(v, 0.5);
    for (const auto& [c, v] : spent) row["medianSpentSoFar"][c] = Quantile(v, 0.5);
    hours.push_back(row);
  }
  j["currencyByHour"] = hours;
  nlohmann::json ops = nlohmann::json::object();
  std::map<std::string, OperationStats> sums;
  for (const BotStats& b : bots_)
    for (const auto& [name, s] : b.operations) {
      OperationStats& sum = sums[name];
      sum.calls += s.calls;
      for (const auto& [code, n] : s.errors) sum.errors[code] += n;
      sum.microseconds.insert(sum.microseconds.end(), s.microseconds.begin(), s.microseconds.end());
    }
  for (const auto& [name, s] : sums) {
    nlohmann::json o = {{"calls", s.calls}, {"errors", s.errors}};
    if (settings_.latency) {
      std::vector<double> us(s.microseconds.begin(), s.microseconds.end());
      o["p50Ms"] = Quantile(us, 0.5) / 1000;
      o["p99Ms"] = Quantile(us, 0.99) / 1000;
    }
    ops[name] = o;
  }
  j["operations"] = ops;
  return j.dump(2) + "\n";
}

std::string BotReport::Svg() const {
  // Stages cleared over play hours: a faint line per bot, the median bold.
  constexpr double kW = 640, kH = 360, kLeft = 56, kRight = 16, kTop = 24, kBottom = 40;
  // At least one hour and one stage keep the scales below from dividing by zero. A half-hour run
  // therefore fills only half the width.
  const double hours = std::max(1.0, settings_.hours);
  const size_t stages = std::max<size_t>(1, Rows().size());
  // Maps hours onto the 568 units between the margins: with a 10-hour span, hour 5 lands at 56 +
  // 284 = 340. Times past the span are held at the right edge.
  auto x = [&](double h) { return kLeft + (kW - kLeft - kRight) * std::min(h, hours) / hours; };
  // SVG's y grows downwards, so the stage count is subtracted from the bottom line: 5 of 10 stages
  // gives 320 - 148 = 172.
  auto y = [&](double n) { return kH - kBottom - (kH - kTop - kBottom) * n / static_cast<double>(stages); };
  std::string svg = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" "
      "font-family=\"sans-serif\" font-size=\"11\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n",
      kW, kH);
  svg +=
      fmt::format("<text x=\"{}\" y=\"16\" font-size=\"13\">Stages cleared over play time ({} bots)</text>\n",
                  kLeft, bots_.size());
  for (size_t n = 0; n <= stages; ++n)
    svg += fmt::format(
        "<line x1=\"{0}\" x2=\"{1}\" y1=\"{2:.1f}\" y2=\"{2:.1f}\" stroke=\"#ddd\"/><text x=\"{3}\" "
        "y=\"{4:.1f}\" "
        "text-anchor=\"end\">{5}</text>\n",
        kLeft, kW - kRight, y(static_cast<double>(n)), kLeft - 6, y(static_cast<double>(n)) + 4, n);
  // One label per hour up to 12, after which the labels spread out: 24 hours gives one every 2
  // hours. The span is at least 1, so the division by ticks is never by zero.
  const int ticks = static_cast<int>(std::min(12.0, std::ceil(hours)));
  for (int t = 0; t <= ticks; ++t) {
    const double h = hours * t / ticks;
    svg += fmt::format("<text x=\"{:.1f}\" y=\"{}\" text-anchor=\"middle\">{:.1f}</text>\n", x(h),
                       kH - kBottom + 16, h);
  }
  svg += fmt::format("<text x=\"{:.1f}\" y=\"{}\" text-anchor=\"middle\">play hours</text>\n",
                     kLeft + (kW - kLeft - kRight) / 2, kH - 6);
  // Builds a staircase: each clear adds a point at the old count and one at the new count, both at
  // the same time. Clears at hours 1 and 3 give (0,0), (1,0), (1,1), (3,1), (3,2). The times must
  // ascend, or the line would run backwards.
  auto steps = [&](const std::vector<double>& at) {
    std::string points = fmt::format("{:.1f},{:.1f}", x(0), y(0));
    for (size_t i = 0; i < at.size(); ++i)
      points += fmt::format(" {0:.1f},{1:.1f} {0:.1f},{2:.1f}", x(at[i]), y(static_cast<double>(i)),
                            y(static_cast<double>(i + 1)));
    return points;
  };
  for (const BotStats& b : bots_) {
    std::vector<double> at;
    for (const StageClear& c : b.clears) at.push_back(static_cast<double>(c.playMilliseconds) / kHourMs);
    // The extra last point carries the line flat to the end of the bot's play time, so a bot stuck
    // on a stage shows as a long level stretch.
    svg += "<polyline fill=\"none\" stroke=\"#4a7bd0\" stroke-opacity=\"0.25\" points=\"" + steps(at) + " " +
           fmt::format("{:.1f},{:.1f}", x(static_cast<double>(b.playMilliseconds) / kHourMs),
                       y(static_cast<double>(at.size()))) +
           "\"/>\n";
  }
  std::vector<double> median;
  for (const StageRow& r : Rows()) {
    // The bold line ends at the first stage that fewer than half the bots cleared. With 4 bots, 2
    // clears keep the stage and 1 ends the line.
    if (2 * r.cleared < static_cast<int32_t>(bots_.size())) break;
    median.push_back(r.hours);
  }
  svg +=
      "<polyline fill=\"none\" stroke=\"#c0392b\" stroke-width=\"2.5\" points=\"" + steps(median) + "\"/>\n";
  svg += fmt::format("<text x=\"{}\" y=\"{}\" fill=\"#c0392b\">median bot</text>\n", kW - kRight - 70,
                     kTop + 12);
  svg += "</svg>\n";
  return svg;
}

}  // namespace qelvar::bots
