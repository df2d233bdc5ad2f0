/*
 * Turns the level curves of one tier or item into a CurveTable and renders that table as aligned
 * text, JSON or an SVG plot. BuildCurveTable resolves the id in the database and hands the match
 * to TierTable or ItemTable, which fill the table through AddCurve. The three renderers then read
 * only the finished table, not the database. They rely on names and values being parallel and on
 * each column holding one value per level, with level L at index L - 1.
 */
#include "data/tools/curve_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "data/game_database.h"
#include "data/level.h"

namespace qelvar::data {
namespace {

// Scans the tiers in list order, so the first match wins; null entries are skipped. Returns null
// when no tier has the id.
const ItemTier* FindTier(const GameDatabase& db, std::string_view id) {
  for (const ItemTier* tier : db.itemTiers) {
    if (tier && tier->Id() == id) return tier;
  }
  return nullptr;
}

// Ownable items first, then the characters met only in waves.
const BaseActorItem* FindActor(const GameDatabase& db, std::string_view id) {
  // A hit in Items ends the search even when it is not an actor: the cast then gives null and the
  // foes are not tried.
  if (const BaseItem* item = db.Items.Find(id)) return dynamic_cast<const BaseActorItem*>(item);
  for (const CharacterItem* foe : db.foes) {
    if (foe && foe->Id() == id) return foe;
  }
  return nullptr;
}

// Samples the curve once per level and appends name and column together, which keeps the two lists
// parallel. table.maxLevel must be set first, since it fixes both the column length and the range
// passed to Calculate.
void AddCurve(CurveTable& table, std::string name, const Int32Attribute& curve) {
  std::vector<int64_t> column;
  column.reserve(static_cast<size_t>(table.maxLevel));
  for (int32_t level = 1; level <= table.maxLevel; ++level) column.push_back(curve.Calculate(level, table.maxLevel));
  table.names.push_back(std::move(name));
  table.values.push_back(std::move(column));
}

CurveTable TierTable(const ItemTier& tier) {
  CurveTable table;
  table.subject = CurveTable::Subject::Tier;
  table.id = tier.Id();
  table.title = tier.title;
  // At least one level, so that each column has a value even if the tier's maximum is zero or
  // negative.
  table.maxLevel = std::max(tier.maxLevel, 1);
  AddCurve(table, "expTable", tier.expTable);
  AddCurve(table, "sellPriceTable", tier.sellPriceTable);
  AddCurve(table, "levelUpPriceTable", tier.levelUpPriceTable);
  AddCurve(table, "rewardExpTable", tier.rewardExpTable);
  // What the level rule needs to reach each level: the sum of the table below it.
  std::vector<int64_t> total;
  // Level 1 costs nothing. Level 3, for example, asks SumExp for levels 1 to 2, the exp spent
  // leaving those two levels.
  for (int32_t level = 1; level <= table.maxLevel; ++level) {
    total.push_back(level <= 1 ? 0 : SumExp(tier.expTable, 1, level - 1, table.maxLevel));
  }
  table.names.push_back("totalExp");
  table.values.push_back(std::move(total));
  return table;
}

CurveTable ItemTable(const BaseActorItem& item) {
  CurveTable table;
  table.subject = CurveTable::Subject::Item;
  table.id = item.Id();
  table.title = item.title;
  // An item without a tier has one level.
  table.maxLevel = item.itemTier ? std::max(item.itemTier->maxLevel, 1) : 1;
  const Attributes& a = item.attributes;
  // The order of these calls is the order of the text columns, JSON keys and SVG panels.
  AddCurve(table, "hp", a.hp);
  AddCurve(table, "pAtk", a.pAtk);
  AddCurve(table, "pDef", a.pDef);
  AddCurve(table, "mAtk", a.mAtk);
  AddCurve(table, "mDef", a.mDef);
  AddCurve(table, "spd", a.spd);
  AddCurve(table, "eva", a.eva);
  AddCurve(table, "acc", a.acc);
  return table;
}

// Works byte by byte. The replaced characters are all ASCII, so multi-byte UTF-8 sequences pass
// through unchanged. Apostrophes are kept, which is valid in element text and in double-quoted
// attributes.
std::string EscapeXml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// One decimal place is enough for SVG coordinates: 12.34 becomes "12.3".
std::string Num(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return buffer;
}

// A tick step of 1, 2 or 5 times a power of ten giving about `count` ticks.
double NiceStep(double span, int count) {
  // A zero or negative span has no usable logarithm, so it gets the smallest step.
  if (span <= 0) return 1;
  const double raw = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // For a span of 130 and 5 ticks, raw is 26 and power is 10; 10 and 20 are too small, so the step
  // is 50. The factor 10 covers a raw value above 5 times the power. The floor of 1 keeps steps
  // whole, so integer tick labels do not repeat.
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= m * power) return std::max(1.0, m * power);
  }
  return std::max(1.0, 10 * power);
}

// Panel picks a colour by curve index and wraps around at the end. A tier has five curves and an
// item eight, so neither repeats a colour.
const char* const kColours[] = {"#e6194b", "#3cb44b", "#4363d8", "#f58231",
                                "#911eb4", "#42d4f4", "#f032e6", "#9a6324", "#808000"};

}  // namespace

std::vector<int64_t> CurveTable::Levels() const {
  std::vector<int64_t> levels;
  for (int32_t level = 1; level <= maxLevel; ++level) levels.push_back(level);
  return levels;
}

std::optional<CurveTable> BuildCurveTable(const GameDatabase& db, std::string_view id,
                                          std::optional<CurveTable::Subject> only, std::string* error) {
  // An empty `only` equals neither subject, so both lookups run. With a subject given, the other
  // lookup is skipped and its pointer stays null, which is why the ambiguity below can arise only
  // without one.
  const ItemTier* tier = only == CurveTable::Subject::Item ? nullptr : FindTier(db, id);
  const BaseActorItem* item = only == CurveTable::Subject::Tier ? nullptr : FindActor(db, id);
  if (tier && item) {
    if (error) *error = "'" + std::string(id) + "' names both a tier and an item; choose one with --tier or --item";
    return std::nullopt;
  }
  if (tier) return TierTable(*tier);
  if (item) return ItemTable(*item);
  // The error pointer is optional, and the string is written only on failure; a successful call
  // leaves it untouched.
  if (error) {
    const char* what = !only ? "tier or item" : *only == CurveTable::Subject::Tier ? "tier" : "item";
    *error = std::string("no ") + what + " '" + std::string(id) + "'";
  }
  return std::nullopt;
}

std::string CurveTableText(const CurveTable& table) {
  std::vector<std::string> header = {"level"};
  header.insert(header.end(), table.names.begin(), table.names.end());
  std::vector<size_t> widths;
  for (const std::string& h : header) widths.push_back(h.size());
  for (size_t c = 0; c < table.values.size(); ++c) {
    // Column 0 of the header is "level", so curve c sits in column c + 1. Widths start at the
    // header lengths and grow to the longest number, minus sign included.
    for (int64_t v : table.values[c]) widths[c + 1] = std::max(widths[c + 1], std::to_string(v).size());
  }
  // The highest level has the most digits, so it alone decides the width for all level numbers.
  widths[0] = std::max(widths[0], std::to_string(table.maxLevel).size());

  auto cell = [&](const std::string& text, size_t column) {
    // Pads on the left. The min keeps the unsigned subtraction from wrapping if a text were wider
    // than its column.
    return std::string(widths[column] - std::min(widths[column], text.size()), ' ') + text;
  };
  std::string out = (table.subject == CurveTable::Subject::Tier ? "tier " : "item ") + table.id;
  if (!table.title.empty()) out += " (" + table.title + ")";
  out += ", levels 1 to " + std::to_string(table.maxLevel) + "\n";
  for (size_t c = 0; c < header.size(); ++c) out += (c ? "  " : "") + cell(header[c], c);
  out += "\n";
  for (int32_t level = 1; level <= table.maxLevel; ++level) {
    out += cell(std::to_string(level), 0);
    for (size_t c = 0; c < table.values.size(); ++c) {
      out += "  " + cell(std::to_string(table.values[c][static_cast<size_t>(level - 1)]), c + 1);
    }
    out += "\n";
  }
  return out;
}

std::string CurveTableJson(const CurveTable& table) {
  // ordered_json keeps insertion order, so the keys come out as written here and the curves follow
  // in table order.
  nlohmann::ordered_json doc;
  doc["id"] = table.id;
  doc["kind"] = table.subject == CurveTable::Subject::Tier ? "tier" : "item";
  doc["maxLevel"] = table.maxLevel;
  doc["level"] = table.Levels();
  for (size_t c = 0; c < table.names.size(); ++c) doc[table.names[c]] = table.values[c];
  // dump without an indent puts the whole document on one line.
  return doc.dump() + "\n";
}

namespace {

// One panel: its own value axis, so that a small curve is not flattened by a
// large one beside it.
std::string Panel(const CurveTable& table, size_t c, double left, double top, double width, double height) {
  const auto& column = table.values[c];
  const char* colour = kColours[c % std::size(kColours)];
  // Starting from 0 and 1 keeps zero on the value axis and makes the range at least 1, even for a
  // column of zeros.
  int64_t lo = 0;
  int64_t hi = 1;
  for (int64_t v : column) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  const double yStep = NiceStep(static_cast<double>(hi - lo), 5);
  // The axis is widened outwards to whole steps. Values from 10 to 130 give lo 0, hi 130 and step
  // 50, so the axis runs from 0 to 150.
  const double yMin = std::floor(static_cast<double>(lo) / yStep) * yStep;
  const double yMax = std::max(std::ceil(static_cast<double>(hi) / yStep) * yStep, yMin + yStep);
  // At least 1, so that a single-level table does not divide by zero; its one point lands on the
  // left edge.
  const double xSpan = std::max(1, table.maxLevel - 1);
  auto x = [&](double level) { return left + (level - 1) / xSpan * width; };
  // SVG y grows downwards, so the value is subtracted from the panel's bottom edge.
  auto y = [&](double value) { return top + height - (value - yMin) / (yMax - yMin) * height; };
  auto line = [](double x1, double y1, double x2, double y2, const char* stroke) {
    return "<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" + Num(y2) +
           "\" stroke=\"" + stroke + "\"/>\n";
  };
  // The body is inserted as markup, which lets the legend pass a tspan; callers must escape any
  // names in it.
  auto text = [](double tx, double ty, const char* anchor, const std::string& body) {
    return "<text x=\"" + Num(tx) + "\" y=\"" + Num(ty) + "\" text-anchor=\"" + anchor + "\">" + body + "</text>\n";
  };

  std::string svg = "<g>\n";
  // Legend entry: the curve's name in its colour above the panel.
  svg += "<line x1=\"" + Num(left) + "\" y1=\"" + Num(top - 12) + "\" x2=\"" + Num(left + 20) + "\" y2=\"" +
         Num(top - 12) + "\" stroke=\"" + colour + "\" stroke-width=\"3\"/>\n";
  svg += text(left + 26, top - 8, "start", "<tspan font-weight=\"bold\">" + EscapeXml(table.names[c]) + "</tspan>");
  // The half step of slack keeps rounding in v from dropping the top grid line.
  for (double v = yMin; v <= yMax + yStep / 2; v += yStep) {
    svg += line(left, y(v), left + width, y(v), "#e0e0e0");
    svg += text(left - 6, y(v) + 4, "end", std::to_string(static_cast<int64_t>(v)));
  }
  const double xStep = NiceStep(xSpan, 8);
  // Ticks start at level 1, not 0. With 100 levels the step is 20, giving 1, 21, 41, 61 and 81, so
  // the last level need not have a tick.
  for (double level = 1; level <= table.maxLevel; level += xStep) {
    svg += line(x(level), top + height, x(level), top + height + 4, "#000000");
    svg += text(x(level), top + height + 16, "middle", std::to_string(static_cast<int64_t>(level)));
  }
  svg += line(left, top, left, top + height, "#000000");
  // The level axis is drawn at value 0, which lies above the panel's bottom edge when the curve
  // has negative values.
  svg += line(left, y(std::max(yMin, 0.0)), left + width, y(std::max(yMin, 0.0)), "#000000");
  svg += text(left + width, top + height + 30, "end", "level");

  std::string points;
  // Index i holds level i + 1.
  for (size_t i = 0; i < column.size(); ++i) {
    if (!points.empty()) points += ' ';
    points += Num(x(static_cast<double>(i + 1))) + "," + Num(y(static_cast<double>(column[i])));
  }
  svg += "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"2\" points=\"" + points +
         "\"><title>" + EscapeXml(table.names[c]) + "</title></polyline>\n";
  svg += "</g>\n";
  return svg;
}

}  // namespace

std::string CurveTableSvg(const CurveTable& table) {
  constexpr double kPanelW = 380, kPanelH = 190;
  // The gaps leave room for the neighbouring panels' value labels, level labels and legends, which
  // Panel draws outside its own rectangle.
  constexpr double kLeft = 70, kTop = 80, kGapX = 90, kGapY = 80;
  constexpr size_t kColumns = 2;
  // Rounds up: a tier's five curves need 3 rows, which gives a picture 1010 wide and 890 high.
  const size_t rows = (table.values.size() + kColumns - 1) / kColumns;
  const double width = kLeft + kColumns * (kPanelW + kGapX);
  const double height = kTop + static_cast<double>(std::max<size_t>(rows, 1)) * (kPanelH + kGapY);

  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) + "\" height=\"" +
                    Num(height) + "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) +
                    "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  std::string title = (table.subject == CurveTable::Subject::Tier ? "Tier " : "Item ") + table.id;
  if (!table.title.empty()) title += " (" + table.title + ")";
  title += ": value by level, 1 to " + std::to_string(table.maxLevel);
  svg += "<text x=\"" + Num(kLeft) + "\" y=\"32\" font-size=\"18\">" + EscapeXml(title) + "</text>\n";
  for (size_t c = 0; c < table.values.size(); ++c) {
    // Panels fill row by row. Curve 3 goes to column 1, row 1, at left 540 and top 350.
    const double left = kLeft + static_cast<double>(c % kColumns) * (kPanelW + kGapX);
    const double top = kTop + static_cast<double>(c / kColumns) * (kPanelH + kGapY);
    svg += Panel(table, c, left, top, kPanelW, kPanelH);
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace qelvar::data
