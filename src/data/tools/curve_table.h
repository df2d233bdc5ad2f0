#pragma once
// The values of a tier's or an item's level curves at every level, for designers
// to see how a curve grows before playing it: as a text table, JSON or an SVG plot.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/fwd.h"

namespace qelvar::data {

struct CurveTable {
  enum class Subject { Tier, Item };
  Subject subject = Subject::Tier;
  std::string id;
  std::string title;
  int32_t maxLevel = 1;
  // Parallel lists: one name and one value per level (1..maxLevel) for each curve.
  std::vector<std::string> names;
  std::vector<std::vector<int64_t>> values;

  // Levels 1..maxLevel, the "level" column.
  std::vector<int64_t> Levels() const;
};

// A tier (its exp, sell-price, level-up-price and reward-exp tables, and the exp
// total that reaches each level) or an item (its eight attribute curves over its
// tier's levels; also foes). Nothing when the id names neither; `error` says why.
std::optional<CurveTable> BuildCurveTable(const GameDatabase& database, std::string_view id,
                                          std::optional<CurveTable::Subject> only, std::string* error);

// A column per curve, a row per level, right-aligned.
std::string CurveTableText(const CurveTable& table);
// {"id":..., "kind":"tier"|"item", "maxLevel":N, "level":[...], "<curve>":[...], ...}
std::string CurveTableJson(const CurveTable& table);
// A standalone SVG plot: one panel per curve (its own value axis, level axis,
// ticks and labels) with its polyline, named in its colour as the legend.
std::string CurveTableSvg(const CurveTable& table);

}  // namespace qelvar::data
