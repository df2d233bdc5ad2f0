// The battle screen's panels in the real scene: the header's toggles, the presses that pay
// (each once, however often pressed while the payment is under way), a refused restart.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "battle/character_entity.h"
#include "battle/rules/base_character_entity.h"
#include "battle/rules/battle.h"
#include "battle/ui_battle.h"
#include "platform/scene/scene_object.h"
#include "platform/widgets/toggle.h"
#include "scene_battle_fixture.h"

namespace qelvar::battle::testing {
namespace {

class BattleScreen : public SceneBattle {
 protected:
  template <class T>
  T* Panel() const {
    // Looked up anew at each call, so no pointer is kept from one scene to the next.
    return world_->FindComponent<T>(true);
  }
  // Reads the balance from the service, not from the screen. The callback writes to a local
  // variable, so this relies on the answer arriving before Call returns. The -1 tells a missing
  // answer or entry from a balance of 0.
  int Stored(bool gems) {
    int amount = -1;
    if (gems) {
      service_->Call(service::op::GetCurrencyList{}, [&](const service::CurrencyListResult& r) {
        for (const auto& c : r.list)
          if (c->dataId == database_->hardCurrency.id) amount = c->amount;
      });
    } else {
      service_->Call(service::op::GetStaminaList{}, [&](const service::StaminaListResult& r) {
        for (const auto& s : r.list) amount = s->amount;
      });
    }
    return amount;
  }
  // The settings are applied after the stage has started, because the manager they go to is looked
  // up then. A failed assertion here leaves this helper only, not the test that called it.
  void Start(const data::BaseStage* stage, bool autoPlay = true) {
    BaseGamePlayManager::StartStage(*host_, stage, nullptr);
    ASSERT_NE(Manager(), nullptr);
    Manager()->SetIsAutoPlay(autoPlay);
    Manager()->SetIsSpeedMultiply(true);
  }
  // Plays the first stage automatically until the manager reports a win; a fight that never gets
  // there fails in StepUntil.
  void Win() {
    Start(Stage("STAGE_1_1"));
    bool won = false;
    Manager()->onWin = [&](const service::FinishStageResult&) { won = true; };
    ASSERT_TRUE(StepUntil([&] { return won; }));
  }
  // Uses the last stage in the database, which the party is expected to lose. The panel must be
  // showing too, since the tests press its buttons next.
  void Lose() {
    Start(database_->stages.back());
    bool lost = false;
    Manager()->onLose = [&] { lost = true; };
    ASSERT_TRUE(StepUntil([&] { return lost; }));
    ASSERT_TRUE(Panel<UILose>()->IsVisible());
  }
};

// Kept as integers, 0 or 1, because that is how the preferences store them.
struct ToggleCase {
  int autoPlay, speed;
};
class HeaderToggles : public BattleScreen, public ::testing::WithParamInterface<ToggleCase> {};
TEST_P(HeaderToggles, ShowTheStoredSettingsWhateverTheScreenSays) {
  prefs_->SetInt(service::BaseGameService::PREFS_IS_AUTO_PLAY, GetParam().autoPlay);
  prefs_->SetInt(service::BaseGameService::PREFS_IS_SPEED_MULTIPLY, GetParam().speed);
  BaseGamePlayManager::StartStage(*host_, Stage("STAGE_1_1"), nullptr);
  auto* header = Panel<UIGamePlay>();
  ASSERT_NE(header, nullptr);
  // The toggles as authored are the other way round: the first frame must set them.
  header->toggleAutoPlay.Get()->SetIsOnWithoutNotify(!GetParam().autoPlay);
  // Set without notice, so that preparing the wrong state does not itself count as a player's
  // change.
  header->toggleSpeedMultiply.Get()->SetIsOnWithoutNotify(!GetParam().speed);
  world_->Step(1.0f / 30.0f);
  EXPECT_EQ(header->toggleAutoPlay.Get()->IsOn(), GetParam().autoPlay == 1);
  EXPECT_EQ(header->toggleSpeedMultiply.Get()->IsOn(), GetParam().speed == 1);
  // Read back after the frame: bringing the toggle in line with the preference must not run the
  // handler that would write it.
  EXPECT_EQ(prefs_->GetInt(service::BaseGameService::PREFS_IS_AUTO_PLAY), GetParam().autoPlay)
      << "showing them changes nothing stored";
}
INSTANTIATE_TEST_SUITE_P(Cases, HeaderToggles,
                         ::testing::Values(ToggleCase{0, 0}, ToggleCase{1, 0}, ToggleCase{0, 1}, ToggleCase{1, 1}));

// A press pressed again before its payment is answered: one call, one payment.
struct PressCase {
  // Besides naming the case in failures, this text selects the price in the test and becomes part
  // of the test's name, so changing "next stage" here means changing the comparison there.
  const char* what;
  bool lose;  // the press is on the lose panel, else on the win panel
  bool gems;  // the press pays gems, else stamina
  // Takes the base fixture because PaidPress, which needs this struct, is declared only
  // afterwards. Each press casts back to PaidPress.
  std::function<void(BattleScreen&)> press;
};
class PaidPress : public BattleScreen, public ::testing::WithParamInterface<PressCase> {
 public:
  // A public way to the protected Panel, for the press lambdas, which stand outside the class.
  template <class T>
  T* PanelOf() const {
    return Panel<T>();
  }
};
TEST_P(PaidPress, PaysOnceWhenPressedTwice) {
  const PressCase& c = GetParam();
  if (c.lose)
    Lose();
  else
    Win();
  // A fatal assertion in Win or Lose ends just that helper, so the test has to stop itself before
  // it presses on a panel that may not be there.
  if (HasFatalFailure()) return;
  // Read after the fight, so that whatever starting and finishing it changed is not taken for the
  // price.
  const int before = Stored(c.gems);
  // Payments now stay unanswered, which keeps open the time in which a second press could pay
  // again. Both presses fall into it, and just one call may be waiting.
  service_->holdPayments = true;
  c.press(*this);
  c.press(*this);
  EXPECT_EQ(service_->held.size(), 1u) << c.what;
  // Holding ends before the release, so that nothing that follows from the answer is held in turn.
  service_->holdPayments = false;
  service_->Release();
  // A revive costs gems at a fixed price. The next stage costs what STAGE_1_2 asks, and a restart
  // what the stage being played asks. The text is compared as a std::string because two char
  // pointers would compare by address.
  const int price = c.gems ? database_->revivePrice
                   : c.what == std::string("next stage") ? Stage("STAGE_1_2")->requireStamina
                                                         : Stage(host_->playingBattle.stage->Id())->requireStamina;
  EXPECT_EQ(Stored(c.gems), before - price) << c.what;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, PaidPress,
    ::testing::Values(
        PressCase{"restart after a win", false, false,
                  [](BattleScreen& t) { static_cast<PaidPress&>(t).PanelOf<UIWin>()->OnClickRestart(); }},
        PressCase{"next stage", false, false,
                  [](BattleScreen& t) { static_cast<PaidPress&>(t).PanelOf<UIWin>()->OnClickGoToNextStage(); }},
        PressCase{"revive", true, true,
                  [](BattleScreen& t) { static_cast<PaidPress&>(t).PanelOf<UILose>()->OnClickRevive(); }},
        PressCase{"restart after a loss", true, false,
                  [](BattleScreen& t) { static_cast<PaidPress&>(t).PanelOf<UILose>()->OnClickRestart(); }},
        PressCase{"restart from the pause panel", true, false,
                  [](BattleScreen& t) { static_cast<PaidPress&>(t).PanelOf<UIPauseGame>()->OnClickRestart(); }}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so the spaces are dropped: "next
      // stage" becomes "nextstage". The cast is needed because isalnum is undefined for negative
      // values.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// Every manual turn of a fight: the panel shows the attack and one entry per skill of the
// character choosing, the attack picked; a skill used shows its cool-down on that character's
// next turn.
TEST_F(BattleScreen, TheActionPanelShowsTheChoosingCharactersSkillsAndTheirCoolDowns) {
  // Automatic play is off, so the fight stops at each turn of the player's side until the test
  // acts.
  Start(Stage("STAGE_1_1"), false);
  auto* panel = Panel<UICharacterActionManager>();
  ASSERT_NE(panel, nullptr);
  std::map<BaseCharacterEntity*, int> usedSkillAt;  // the turn each character used skill 0
  int waited = 0;                                    // turns that showed a cool-down
  for (int turn = 0; turn < 6; ++turn) {
    // Both conditions are needed, as the code below reads the choosing character at once.
    ASSERT_TRUE(StepUntil([&] { return panel->IsVisible() && panel->ChoosingCharacter(); })) << "turn " << turn;
    // An entry shown this frame fills its card in the next.
    world_->Step(1.0f / 30.0f);
    world_->Step(1.0f / 30.0f);
    BaseCharacterEntity* c = panel->ChoosingCharacter()->Logic();
    SCOPED_TRACE(c->Label());
    EXPECT_TRUE(panel->uiActions[0].Get()->GetToggle()->IsOn()) << "the attack is picked";
    EXPECT_EQ(c->Action, ACTION_ATTACK);
    for (size_t i = 0; i < panel->UICharacterSkills.size(); ++i) {
      UICharacterActionSkill* entry = panel->UICharacterSkills[i].Get();
      // The panel has a fixed set of entries: one for each skill is active and those beyond must
      // be hidden. With two skills, entries 0 and 1 show and the rest do not.
      ASSERT_EQ(entry->Object().ActiveSelf(), i < c->Skills.size()) << "entry " << i;
      if (i >= c->Skills.size()) continue;
      EXPECT_EQ(entry->uiSkill.Get()->data.get(), c->Skills[i].CastedSkill());
    }
    const std::string coolDown = panel->UICharacterSkills[0].Get()->textRemainsTurns.Get()->text;
    // A character without skills counts as having no turns left, which matches the empty text
    // expected of an entry that is ready.
    const int remains = c->Skills.empty() ? 0 : c->Skills[0].RemainsTurns();
    EXPECT_EQ(coolDown, remains > 0 ? std::to_string(remains) : "");
    waited += remains > 0;
    // Each character uses its first skill once at most and attacks on its other turns. That leaves
    // the later turns free to show the cool-down running.
    if (c->Skills.empty() || !c->Skills[0].IsReady() || usedSkillAt.contains(c)) {
      BaseCharacterEntity* foe = nullptr;
      for (auto* other : Manager()->GetBattle()->foeFormation.Characters)
        if (other->IsAlive()) foe = other;
      ASSERT_TRUE(foe && c->DoAction(foe));
      continue;
    }
    // The first skill's entry picked as a press would.
    panel->UICharacterSkills[0].Get()->GetToggle()->SetIsOn(true);
    // For a skill, Action holds its index, so the first skill is 0; the plain attack has a value
    // of its own.
    EXPECT_EQ(c->Action, 0);
    usedSkillAt[c] = turn;
    BaseCharacterEntity* target = nullptr;
    Battle& battle = *Manager()->GetBattle();
    // A skill may aim at either side, so both are searched for someone who can be selected and is
    // alive. The last match wins, which prefers a foe when both sides offer one.
    for (BattleSide* side : {&battle.playerFormation, &battle.foeFormation})
      for (auto* other : side->Characters)
        if (other->selectable && other->IsAlive()) target = other;
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(c->DoAction(target));
  }
  // If no cool-down had come up in the six turns, the text checks would have compared nothing but
  // empty strings.
  EXPECT_GT(waited, 0) << "a cool-down was seen";
}

TEST_F(BattleScreen, ARefusedRestartBringsTheLosePanelBackWithTheError) {
  Lose();
  if (HasFatalFailure()) return;
  auto* lose = Panel<UILose>();
  // Makes the service answer the next start with this error, as if the stamina had run out.
  service_->startError = "ERROR_NOT_ENOUGH_STAGE_STAMINA";
  lose->OnClickRestart();
  EXPECT_FALSE(lose->IsVisible()) << "away while the restart is asked";
  ASSERT_EQ(host_->errors, std::vector<std::string>{"ERROR_NOT_ENOUGH_STAGE_STAMINA"});
  ASSERT_TRUE(host_->pendingConfirm);
  // Stands for the player closing the error message. The panel must wait for this call and not
  // return as soon as the error arrives.
  host_->pendingConfirm();
  EXPECT_TRUE(lose->IsVisible()) << "back once the error is confirmed";
  service_->startError.clear();
  // With the error cleared, the same button is pressed again. The guard against double presses
  // must have been lifted by the refusal, or this press would pay nothing.
  const int before = Stored(false);
  lose->OnClickRestart();
  EXPECT_EQ(Stored(false), before - Stage(host_->playingBattle.stage->Id())->requireStamina)
      << "a refused restart leaves the next press free to pay";
}

}  // namespace
}  // namespace qelvar::battle::testing
