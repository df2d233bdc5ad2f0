// What the battle panels show, worked out apart from their widgets.

#include <gtest/gtest.h>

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
  void SetUp() override { i18n::LanguageManager::SetNumberLocale(i18n::MakeDigitGroupLocale(',')); }
};
TEST_P(StatBar, Shows) {
  const StatCase& c = GetParam();
  EXPECT_FLOAT_EQ(panel::HpRate(c.hp, c.maxHp), c.rate) << c.what;
  EXPECT_EQ(panel::HpPerMaxHp(c.hp, c.maxHp), c.perMax) << c.what;
  EXPECT_EQ(panel::HpPercent(c.hp, c.maxHp), c.percent) << c.what;
}
INSTANTIATE_TEST_SUITE_P(Cases, StatBar, ::testing::Values(
    StatCase{"a quarter", 50, 200, 0.25f, "50/200", "25.00%"},
    StatCase{"a maximum of 0 shows an empty bar", 50, 0, 0, "50/0", "0.00%"},
    StatCase{"a negative maximum too", 10, -5, 0, "10/-5", "0.00%"},
    StatCase{"a third rounds to two decimals", 1, 3, 1.0f / 3, "1/3", "33.33%"},
    StatCase{"thousands are grouped", 1500, 2000, 0.75f, "1,500/2,000", "75.00%"},
    StatCase{"dead", 0, 140, 0, "0/140", "0.00%"}));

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

}  // namespace
}  // namespace qelvar::battle
