// The header's stamina: recovery in the cached record and the time to the next point, which
// is never negative, never longer than one period, and shows hours from an hour on.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "data/game_database.h"
#include "i18n/language_manager.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/text.h"
#include "player/player_stamina.h"
#include "ui/ui_currency.h"

namespace qelvar::ui {
namespace {

// A fixed clock in milliseconds keeps the results independent of the real time. It is far larger
// than the longest elapsed time used below, 500 minutes or 30,000,000 ms, so a recorded recovery
// stays positive.
constexpr int64_t kNow = 1'000'000'000'000;
constexpr int64_t kMinute = 60'000;
constexpr int64_t kHour = 60 * kMinute;

// One row holds the inputs of a single Recover call and what must be seen after it.
struct Case {
  const char* what;
  data::StaminaUnit unit;
  int32_t duration;
  int32_t amount;      // of a maximum of 10
  int64_t elapsed;     // since the recorded recovery, in ms
  bool hasPlayer;
  int32_t amountAfter;
  const char* countdown;
  bool recoveredNow;   // the recorded recovery moved to now
};

// GoogleTest finds this by argument lookup and prints the sentence for a case instead of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class StaminaCountdown : public ::testing::TestWithParam<Case> {
 protected:
  StaminaCountdown() {
    i18n::LanguageManager languages;
    languages.Start();
    db_.playerMaxLevel = 30;
    db_.stageStamina.id = "STAMINA";
    // Equal ends give the maximum of 10 that the cases rely on at level 1.
    db_.stageStamina.maxAmountTable.minValue = 10;
    db_.stageStamina.maxAmountTable.maxValue = 10;
    db_.stageStamina.maxAmountTable.growth = 1;
  }
  data::GameDatabase db_;
  platform::scene::World world_;
};

TEST_P(StaminaCountdown, RecoversAndCounts) {
  const Case& c = GetParam();
  db_.stageStamina.recoverUnit = c.unit;
  db_.stageStamina.recoverDuration = c.duration;
  // The unit and duration are written before Setup, so the database is prepared with this case's
  // values.
  db_.Setup();
  auto& o = world_.CreateObject("Stamina");
  auto& amount = world_.CreateObject("Amount", &o).AddComponent<platform::widgets::Text>();
  auto& time = world_.CreateObject("Time", &o).AddComponent<platform::widgets::Text>();
  auto& widget = o.AddComponent<UIStamina>();
  widget.textAmount = amount.HandleAs<platform::widgets::Text>();
  widget.recoveryingTime = time.HandleAs<platform::widgets::Text>();
  auto record = std::make_shared<player::PlayerStamina>(&db_);
  record->dataId = "STAMINA";
  record->amount = c.amount;
  // A negative elapsed time puts the recorded recovery after now, which is how a clock set back is
  // simulated.
  record->recoveredTime = kNow - c.elapsed;
  widget.SetData(record);

  // The level is passed by pointer, and null stands for having no signed-in player.
  const int32_t level = 1;
  widget.Recover(kNow, c.hasPlayer ? &level : nullptr);
  EXPECT_EQ(record->amount, c.amountAfter) << c.what;
  EXPECT_EQ(time.text, c.countdown) << c.what;
  // No case has an elapsed time of 0, so the two times can be equal only if Recover moved the
  // record.
  EXPECT_EQ(record->recoveredTime == kNow, c.recoveredNow) << c.what;
  EXPECT_EQ(amount.text, std::to_string(c.amountAfter)) << c.what;
  EXPECT_EQ(time.text.find('-'), std::string::npos) << c.what << ": never negative";
}

using U = data::StaminaUnit;
// Gains are whole periods: 12 minutes at 5 minutes each give 12 / 5 = 2 points, so 3 becomes 5,
// and the 2 minutes left over are dropped because the record moves to now, hence 05:00 and not
// 03:00. Part seconds round down: 30 s less 10.5 s leaves 19.5 s, shown as 00:19. A stamina
// already full leaves its recorded time alone, while one that fills up in this call moves it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaminaCountdown,
    ::testing::Values(
        Case{"a minute into a two-minute period: one minute left", U::Minutes, 2, 3, kMinute, true, 3, "01:00", false},
        Case{"the frame of a gain counts a whole period from now", U::Minutes, 5, 3, 12 * kMinute, true, 5, "05:00",
             true},
        Case{"a clock set back counts as no time passed", U::Minutes, 5, 3, -30 * kMinute, true, 3, "05:00", false},
        Case{"an hour or more shows the hours", U::Hours, 2, 3, 30 * kMinute, true, 3, "1:30:00", false},
        Case{"a day's period", U::Days, 1, 3, kHour, true, 3, "23:00:00", false},
        Case{"seconds", U::Seconds, 30, 3, 10'500, true, 3, "00:19", false},
        Case{"at the maximum the countdown is empty", U::Minutes, 2, 10, 90 * kMinute, true, 10, "", false},
        Case{"reaching the maximum in this frame: empty too", U::Minutes, 2, 9, 2 * kMinute, true, 10, "", true},
        Case{"a gain never passes the maximum", U::Minutes, 1, 2, 500 * kMinute, true, 10, "", true},
        Case{"a duration of 0 gains nothing", U::Minutes, 0, 3, 500 * kMinute, true, 3, "", false},
        Case{"no signed-in player: nothing recovers", U::Minutes, 2, 3, 500 * kMinute, false, 3, "", false}));

}  // namespace
}  // namespace qelvar::ui
