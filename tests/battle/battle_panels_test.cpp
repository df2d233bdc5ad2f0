// What the battle panels show, worked out apart from their widgets.

#include <gtest/gtest.h>

#include <vector>

#include "battle/ui_battle.h"
#include "i18n/default_locale.h"
#include "i18n/language_manager.h"

namespace qelvar::battle {
namespace {

struct StatCase {
  const char* what;
  float hp;
  int32_t maxHp;
  float rate;
  const char* perMax;
  const char* percent;
};
class StatBar : public ::testing::TestWithParam<StatCase> {
 protected:
  // The number locale is set through a static call, so the expected commas do not depend on the
  // machine's own settings.
  void SetUp() override { i18n::LanguageManager::SetNumberLocale(i18n::MakeDigitGroupLocale(',')); }
};
TEST_P(StatBar, Shows) {
  const StatCase& c = GetParam();
  EXPECT_FLOAT_EQ(panel::HpRate(c.hp, c.maxHp), c.rate) << c.what;
  EXPECT_EQ(panel::HpPerMaxHp(c.hp, c.maxHp), c.perMax) << c.what;
  EXPECT_EQ(panel::HpPercent(c.hp, c.maxHp), c.percent) << c.what;
}
// A maximum of 0 or less gives a rate of 0 instead of a division, while the text still shows the
// numbers as given.
INSTANTIATE_TEST_SUITE_P(Cases, StatBar, ::testing::Values(
    StatCase{"a quarter", 50, 200, 0.25f, "50/200", "25.00%"},
    StatCase{"a maximum of 0 shows an empty bar", 50, 0, 0, "50/0", "0.00%"},
    StatCase{"a negative maximum too", 10, -5, 0, "10/-5", "0.00%"},
    StatCase{"a third rounds to two decimals", 1, 3, 1.0f / 3, "1/3", "33.33%"},
    StatCase{"thousands are grouped", 1500, 2000, 0.75f, "1,500/2,000", "75.00%"},
    StatCase{"dead", 0, 140, 0, "0/140", "0.00%"}));

// Waves count from 1, so 0 means that none has begun.
TEST(BattleHeader, TheWaveLabelIsEmptyBeforeTheFirstWave) {
  EXPECT_EQ(panel::WaveLabel(0, 3), "");
  EXPECT_EQ(panel::WaveLabel(1, 3), "Wave 1/3");
  EXPECT_EQ(panel::WaveLabel(3, 3), "Wave 3/3");
}

TEST(ActionEntry, ACoolDownShowsItsTurnsAndNothingWhenReady) {
  EXPECT_EQ(panel::RemainsTurns(2), "2");
  EXPECT_EQ(panel::RemainsTurns(0), "");
  EXPECT_EQ(panel::RemainsTurns(-1), "");
}

// Stat bars of a full party stand close together: none may cover another.
struct ApartCase {
  const char* what;
  std::vector<platform::render::Rect> bars;
  std::vector<float> lifts;
};
class StatBarsApart : public ::testing::TestWithParam<ApartCase> {};
TEST_P(StatBarsApart, NoneOverlapsAndTheLowestStay) {
  const ApartCase& c = GetParam();
  const std::vector<float> lifts = panel::KeepApart(c.bars, 2);
  EXPECT_EQ(lifts, c.lifts) << c.what;
  // Stops before the loops index lifts by the number of bars.
  ASSERT_EQ(lifts.size(), c.bars.size());
  for (size_t i = 0; i < c.bars.size(); ++i)
    for (size_t j = i + 1; j < c.bars.size(); ++j) {
      // Lifts are distances upwards and y grows downwards, so they are subtracted. Bars that
      // merely touch meet in a rectangle of no width or height, which passes.
      platform::render::Rect a = c.bars[i], b = c.bars[j];
      a.y -= lifts[i];
      b.y -= lifts[j];
      const platform::render::Rect meet = a.Intersect(b);
      EXPECT_FALSE(meet.w > 0 && meet.h > 0) << c.what << ": bars " << i << " and " << j;
    }
}
// A lifted bar ends 2 above the one below it. In the overlapping pair the lower top is at 100, so
// the other goes to 100 - 40 - 2 = 58, a lift of 32 from 90. In the row of three the second bar
// rises from 100 to 58, and the third must clear that one: 58 - 40 - 2 = 16, a lift of 54 from 70.
INSTANTIATE_TEST_SUITE_P(Cases, StatBarsApart, ::testing::Values(
    ApartCase{"apart bars stay", {{0, 100, 130, 40}, {140, 100, 130, 40}}, {0, 0}},
    ApartCase{"touching edges do not overlap", {{0, 100, 130, 40}, {130, 100, 130, 40}}, {0, 0}},
    ApartCase{"the higher of two overlapping goes above the lower", {{0, 90, 130, 40}, {60, 100, 130, 40}},
              {32, 0}},
    ApartCase{"equal heights: the right one goes up", {{60, 100, 130, 40}, {0, 100, 130, 40}}, {42, 0}},
    // The third overlaps the first once lifted over the second: it ends above both.
    ApartCase{"a row of three climbs", {{0, 100, 130, 40}, {100, 100, 130, 40}, {50, 70, 130, 40}},
              {0, 42, 54}},
    ApartCase{"none", {}, {}}));

}  // namespace
}  // namespace qelvar::battle
