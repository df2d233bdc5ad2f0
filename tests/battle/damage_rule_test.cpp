// The damage rule: base from attack over defence, the vary rate, critical and
// block multipliers rounding up each time, the hit chance from accuracy and
// evasion, and the floor of zero damage.

#include <gtest/gtest.h>

#include "battle_fixture.h"
#include "platform/core/log.h"
#include "support/case_name.h"

namespace qelvar::battle::testing {
namespace {

// The cases below fill these fields by position, so a field added, removed or moved here shifts
// the values of the cases that follow it.
struct DamageCase {
  const char* what;
  float pAtk, mAtk;
  // Accuracy is weighed against eva below: acc 1 over eva 1 is a sure hit, acc 0 misses, and an
  // eva of 0 or less is settled without a draw, 0 as a hit and -1 as a miss.
  int acc;
  float critChance, critRate;
  int pDef, mDef, eva;
  float blockChance, blockRate;
  // Added after defence has been taken off: attacks of 5 and 3 against defences of 9 leave
  // nothing, so a fixDamage of 7 gives exactly 7. With -100 the sum falls below zero and is held
  // at 0.
  int fixDamage;
  bool landed, critical, blocked;
  // The HP expected to be lost, 0 for a miss. A critical on the usual 17 gives 17 * 1.5 = 25.5, so
  // 26; a block by 2 gives 8.5, so 9; a critical that is then blocked gives 26 / 2 = 13.
  int amount;
};

class DamageRule : public ::testing::TestWithParam<DamageCase> {};

// Each case strikes a fresh defender once and checks three things that must agree: the returned
// result, the HP left and the text sent to the listeners.
TEST_P(DamageRule, GivesTheAmountAndTheText) {
  const DamageCase& c = GetParam();
  BattleFixture f;
  // With both ends of the range equal the vary rate is 0.1 whatever is drawn, so the amount can be
  // compared exactly.
  f.db.minAtkVaryRate = f.db.maxAtkVaryRate = 0.1f;
  // Blocking is set on the database's base attributes because Stats has no field for it.
  f.db.characterBaseAttributes.blockChance = c.blockChance;
  f.db.characterBaseAttributes.blockDamageRate = c.blockRate;
  auto& defender = f.Character("DEF", {.hp = 1000, .pDef = c.pDef, .mDef = c.mDef, .eva = c.eva});
  f.NewBattle();
  BaseCharacterEntity& d = f.Foe(0, defender);
  // Keeps the kinds in the order they are sent. The battle is given a pointer to this local
  // object, so it has to live as long as the blows that are struck.
  struct Texts : BattleListener {
    std::vector<CombatTextKind> kinds;
    void OnCombatText(CombatTextKind k, int32_t, BaseCharacterEntity&) override { kinds.push_back(k); }
  } texts;
  f.battle->listeners.push_back(&texts);

  platform::core::LogCapture log({.silenceStderr = true});
  const HitResult r = d.ReceiveDamage(c.pAtk, c.mAtk, c.acc, c.critChance, c.critRate, 1, c.fixDamage);

  EXPECT_EQ(r.landed, c.landed) << c.what;
  EXPECT_EQ(r.critical, c.critical) << c.what;
  EXPECT_EQ(r.blocked, c.blocked) << c.what;
  EXPECT_EQ(r.amount, c.amount) << c.what;
  // The defender starts at its full 1000 HP. Whole numbers of this size are exact in a float, so
  // plain equality holds.
  EXPECT_EQ(d.Hp(), 1000.0f - static_cast<float>(c.amount)) << c.what;
  // A miss must send a text too, and a blocked critical must not send two. This is an ASSERT
  // because the first element is read below.
  ASSERT_EQ(texts.kinds.size(), 1u) << c.what;
  // The order of the tests is the order of precedence: a miss hides the rest, and a block hides
  // the critical even though r.critical stays true.
  const CombatTextKind expected = !c.landed    ? CombatTextKind::Miss
                                  : c.blocked  ? CombatTextKind::Block
                                  : c.critical ? CombatTextKind::Critical
                                               : CombatTextKind::Damage;
  EXPECT_EQ(texts.kinds[0], expected) << c.what;
}

// base 15 with vary 0.1 gives 15 + ceil(1.5) = 17 unless said otherwise.
INSTANTIATE_TEST_SUITE_P(Cases, DamageRule,
                         ::testing::Values(DamageCase{"physical over defence plus vary", 20, 0, 1, 0, 1, 5, 0,
                                                      1, 0, 1, 0, true, false, false, 17},
                                           DamageCase{"physical and magic add up", 20, 12, 1, 0, 1, 5, 2, 1,
                                                      0, 1, 0, true, false, false, 28},
                                           DamageCase{"defence above attack leaves only the fixed damage", 5,
                                                      3, 1, 0, 1, 9, 9, 1, 0, 1, 7, true, false, false, 7},
                                           DamageCase{"critical multiplies and rounds up", 20, 0, 1, 1, 1.5f,
                                                      5, 0, 1, 0, 1, 0, true, true, false, 26},
                                           DamageCase{"block divides and rounds up", 20, 0, 1, 0, 1, 5, 0, 1,
                                                      1, 2, 0, true, false, true, 9},
                                           DamageCase{"a blocked critical shows the block", 20, 0, 1, 1, 1.5f,
                                                      5, 0, 1, 1, 2, 0, true, true, true, 13},
                                           DamageCase{"a block rate of 0 divides nothing", 20, 0, 1, 0, 1, 5,
                                                      0, 1, 1, 0, 0, true, false, true, 17},
                                           DamageCase{"accuracy below 1 always misses", 20, 0, 0, 0, 1, 5, 0,
                                                      1, 0, 1, 0, false, false, false, 0},
                                           DamageCase{"evasion 0 never evades", 20, 0, 1, 0, 1, 5, 0, 0, 0, 1,
                                                      0, true, false, false, 17},
                                           DamageCase{"negative evasion always evades", 20, 0, 50, 0, 1, 5, 0,
                                                      -1, 0, 1, 0, false, false, false, 0},
                                           DamageCase{"a large negative fixed damage never heals", 20, 0, 1,
                                                      0, 1, 5, 0, 1, 0, 1, -100, true, false, false, 0},
                                           DamageCase{"critical chance 0 never criticals", 20, 0, 1, 0, 9, 5,
                                                      0, 1, 0, 1, 0, true, false, false, 17}), ::qelvar::support::CaseName<DamageCase>);

TEST(DamageRule, MissesAsOftenAsEvasionSays) {
  BattleFixture f;
  // A landed hit takes 1 of attack and 1 fixed, so even 4000 landed hits take 8000 HP and the
  // defender cannot die partway through the count.
  auto& defender = f.Character("DEF", {.hp = 1000000, .eva = 4});
  // A fixed seed gives the same draws on each run, so the share that lands does not change from
  // run to run.
  f.NewBattle(7);
  BaseCharacterEntity& d = f.Foe(0, defender);
  int landed = 0;
  // Over 4000 draws at a chance of 0.25 the standard error is about 0.007, so the tolerance of
  // 0.03 below is wide enough for the draws yet would still show a wrong formula.
  for (int i = 0; i < 4000; ++i) landed += d.ReceiveDamage(1, 0, 1, 0, 1, 1, 1).landed ? 1 : 0;
  // acc 1 over eva 4: a quarter lands.
  EXPECT_NEAR(landed / 4000.0, 0.25, 0.03);
}

TEST(Hp, CapsAtTheMaximumAndDiesAtZero) {
  BattleFixture f;
  auto& c = f.Character("C", {.hp = 50});
  f.NewBattle();
  BaseCharacterEntity& e = f.Player(0, c);
  e.SetHp(80);
  EXPECT_EQ(e.Hp(), 50);
  e.SetHp(0);
  EXPECT_FALSE(e.IsAlive());
  // Revive has to work from 0 HP and fill up to the maximum, not to the 80 asked for earlier.
  e.Revive();
  EXPECT_EQ(e.Hp(), 50);
}

TEST(Attributes, RatesRoundUpAndBuffsCount) {
  BattleFixture f;
  f.db.characterBaseAttributes.pAtkRate = 0.25f;
  auto& c = f.Character("C", {.hp = 100, .pAtk = 10, .spd = 0});
  f.NewBattle();
  BaseCharacterEntity& e = f.Player(0, c);
  const auto a = e.GetTotalAttributes();
  EXPECT_EQ(a.pAtk, 13);  // 10 + ceil(2.5)
  // The rate is already worked into pAtk, so it comes back as 0. Left at 0.25 it could be applied
  // again, giving 13 + ceil(3.25) = 17.
  EXPECT_EQ(a.pAtkRate, 0);
  EXPECT_EQ(e.TurnSpeed(), 1);  // speed 0 still gains 1
}

TEST(Attributes, WornEquipmentCountsForItsWearerOnly) {
  BattleFixture f;
  auto& def = f.Character("C", {.hp = 100, .pAtk = 10});
  // ItemOf builds a new item on each call, so the item that is given the sword is kept and is the
  // very one placed in the battle.
  auto wearer = f.ItemOf(def);
  data::CalculationAttributes sword;
  sword.hp = 50;
  sword.pAtk = 5;
  f.Wear(wearer, "SWORD", sword);
  f.NewBattle();
  BaseCharacterEntity& armed = f.Player(0, wearer);
  // A second fighter with the same stats in the same battle shows that the sword's 50 HP and 5
  // attack do not reach anyone else.
  BaseCharacterEntity& bare = f.Player(1, f.Character("B", {.hp = 100, .pAtk = 10}));
  BaseCharacterEntity& foe = f.Foe(0, f.Character("F", {.hp = 1000}));
  EXPECT_EQ(armed.MaxHp(), 150);
  EXPECT_EQ(armed.Hp(), 150) << "placed at its full HP, the equipment's included";
  // The foe has no defence and the fixture's vary rate is 0, so the amount is the plain attack: 10
  // of its own and 5 of the sword.
  EXPECT_EQ(armed.Attack(&foe, 1, 0, 1, 0).amount, 15);
  EXPECT_EQ(bare.MaxHp(), 100);
  EXPECT_EQ(bare.Attack(&foe, 1, 0, 1, 0).amount, 10);
}

}  // namespace
}  // namespace qelvar::battle::testing
