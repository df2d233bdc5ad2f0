// Skills and buffs: cool-downs, usage scopes, buff and attack scopes with their
// random extra receivers, heal and poison per turn, expiry and re-application.

#include <gtest/gtest.h>

#include <map>

#include "battle/skill_action.h"
#include "battle_fixture.h"
#include "data/skill.h"
#include "support/case_name.h"

namespace qelvar::battle::testing {
namespace {

// Exercises skills and buffs through characters placed in a small battle. A test defines its
// skills first, calls NewBattle, places players and foes, then either applies a buff directly or
// goes through SetAction and DoAction; listeners on the battle record the texts and hits that
// result. The buffs built here have an apply chance of 1, so chance never decides a result, and
// the sign of the heal rate chooses between healing and poison. A held buff is found under its
// skill's name and its index in the skill, as in VENOM_0.
data::SkillBuff MakeBuff(data::BuffScope scope, int turns, float pAtkHealRate = 0) {
  data::SkillBuff b;
  b.buffScope = scope;
  b.applyChance = 1;
  b.applyTurns = turns;
  b.pAtkHealRate = pAtkHealRate;
  return b;
}

// Keeps the texts in the order they are reported, so that a test can compare the sequence as well
// as the amounts.
struct Texts : BattleListener {
  std::vector<std::pair<CombatTextKind, int32_t>> seen;
  void OnCombatText(CombatTextKind k, int32_t amount, BaseCharacterEntity&) override {
    seen.emplace_back(k, amount);
  }
};

TEST(Buffs, APoisonOfTwoTurnsHitsThreeTimesThenEnds) {
  BattleFixture f;
  auto& skill = f.MakeSkill("VENOM", data::SkillUsageScope::Enemy);
  skill.buffs.push_back(MakeBuff(data::BuffScope::SelectedTarget, 2, -1));
  f.NewBattle();
  BaseCharacterEntity& caster = f.Player(0, f.Character("C", {.pAtk = 10}));
  BaseCharacterEntity& victim = f.Foe(0, f.Character("V", {.hp = 100}));
  Texts texts;
  // Added before the buff is applied, so that the tick made on application is recorded as well.
  f.battle->listeners.push_back(&texts);

  // The rate -1 times the caster's pAtk of 10 takes 10 hp. Applying the buff ticks once at once,
  // and each of its two turns ticks again: 100, 90, 80, 70.
  victim.ApplyBuff(&caster, 1, &skill, 0);
  EXPECT_EQ(victim.Hp(), 90);
  ASSERT_NE(victim.FindBuff("VENOM_0"), nullptr);
  victim.DecreaseBuffsTurn();
  EXPECT_EQ(victim.Hp(), 80);
  ASSERT_NE(victim.FindBuff("VENOM_0"), nullptr);
  victim.DecreaseBuffsTurn();
  EXPECT_EQ(victim.Hp(), 70);
  EXPECT_EQ(victim.FindBuff("VENOM_0"), nullptr);
  // One turn more than the buff lasts: hp stays at 70, so an expired poison no longer ticks.
  victim.DecreaseBuffsTurn();
  EXPECT_EQ(victim.Hp(), 70);
  const std::vector<std::pair<CombatTextKind, int32_t>> expected(3, {CombatTextKind::Poison, 10});
  EXPECT_EQ(texts.seen, expected);
}

TEST(Buffs, AnInstantHealHealsOnceUpToTheMaximumAndStaysNowhere) {
  BattleFixture f;
  auto& skill = f.MakeSkill("MEND", data::SkillUsageScope::Ally);
  // With 0 turns the buff acts once on application and is never held.
  skill.buffs.push_back(MakeBuff(data::BuffScope::SelectedTarget, 0, 3));
  f.NewBattle();
  BaseCharacterEntity& healer = f.Player(0, f.Character("H", {.pAtk = 10}));
  BaseCharacterEntity& hurt = f.Player(1, f.Character("W", {.hp = 100}));
  hurt.SetHp(50);
  hurt.ApplyBuff(&healer, 1, &skill, 0);
  EXPECT_EQ(hurt.Hp(), 80);
  EXPECT_TRUE(hurt.Buffs.empty());
  // Another 30 would make 110, so the heal stops at the maximum of 100.
  hurt.ApplyBuff(&healer, 1, &skill, 0);
  EXPECT_EQ(hurt.Hp(), 100);
}

TEST(Buffs, AHealComesFromTheGiversOwnAttackWithoutEquipmentOrBuffs) {
  BattleFixture f;
  auto& mend = f.MakeSkill("MEND", data::SkillUsageScope::Ally);
  mend.buffs.push_back(MakeBuff(data::BuffScope::SelectedTarget, 0, 1));
  auto& rage = f.MakeSkill("RAGE", data::SkillUsageScope::Self);
  rage.buffs.push_back(MakeBuff(data::BuffScope::Self, 3));
  rage.buffs[0].attributes.pAtkRate = 1;
  auto healer = f.ItemOf(f.Character("H", {.pAtk = 10}));
  data::CalculationAttributes staff;
  staff.pAtk = 10;
  f.Wear(healer, "STAFF", staff);
  f.NewBattle();
  BaseCharacterEntity& giver = f.Player(0, healer);
  BaseCharacterEntity& hurt = f.Player(1, f.Character("W", {.hp = 100}));
  // The rage has to be active before the heal, or the last check could not tell the giver's own
  // attack from its total.
  giver.ApplyBuff(&giver, 1, &rage, 0);
  ASSERT_EQ(giver.GetTotalAttributes().pAtk, 40) << "(10 + 10 worn) doubled by the buff";
  hurt.SetHp(50);
  hurt.ApplyBuff(&giver, 1, &mend, 0);
  // Counting the staff would give 70 and counting the buff too would give 90.
  EXPECT_EQ(hurt.Hp(), 60) << "the giver's own 10, not its total 40";
}

TEST(Buffs, ReapplyingRestartsTheBuffAndMovesItLast) {
  BattleFixture f;
  auto& a = f.MakeSkill("A", data::SkillUsageScope::Self);
  a.buffs.push_back(MakeBuff(data::BuffScope::Self, 3));
  a.buffs[0].attributes.pAtkRate = 0.5f;
  auto& b = f.MakeSkill("B", data::SkillUsageScope::Self);
  b.buffs.push_back(MakeBuff(data::BuffScope::Self, 3));
  f.NewBattle();
  BaseCharacterEntity& c = f.Player(0, f.Character("C", {.pAtk = 10}));
  c.ApplyBuff(&c, 1, &a, 0);
  EXPECT_EQ(c.GetTotalAttributes().pAtk, 15);
  c.ApplyBuff(&c, 1, &b, 0);
  // Moves both counts off 0, so that the 0 found on A afterwards can only come from the restart.
  c.DecreaseBuffsTurn();
  c.ApplyBuff(&c, 1, &a, 0);
  ASSERT_EQ(c.Buffs.size(), 2u);
  // The order matters because turns tick from the last buff to the first; giving A again puts it
  // behind B.
  EXPECT_EQ(c.Buffs[0].first, "B_0");
  EXPECT_EQ(c.Buffs[1].first, "A_0");
  EXPECT_EQ(c.Buffs[1].second->turnsCount, 0);
  // Two copies of the 0.5 rate would give 20 instead of 15.
  EXPECT_EQ(c.GetTotalAttributes().pAtk, 15);  // counted once
}

TEST(Buffs, APoisonThatKillsAtTheStartOfATurnEndsTheTurnAndTheFight) {
  BattleFixture f;
  auto& skill = f.MakeSkill("VENOM", data::SkillUsageScope::Enemy);
  skill.buffs.push_back(MakeBuff(data::BuffScope::SelectedTarget, 3, -1));
  // Has no heal rate, so it does no harm itself; it is there to show that death clears the other
  // buffs as well as the one that killed.
  skill.buffs.push_back(MakeBuff(data::BuffScope::SelectedTarget, 3));
  f.stage.waves.resize(1);
  f.NewBattle();
  f.battle->CurrentWave = 1;
  BaseCharacterEntity& caster = f.Foe(0, f.Character("C", {.pAtk = 10, .spd = 1}));
  // The first tick leaves 15 - 10 = 5 hp, so the one at the start of the turn kills. The higher
  // spd gives this character the first turn.
  BaseCharacterEntity& victim = f.Player(0, f.Character("V", {.hp = 15, .spd = 10}));
  victim.ApplyBuff(&caster, 1, &skill, 0);
  victim.ApplyBuff(&caster, 1, &skill, 1);
  ASSERT_EQ(victim.Buffs.size(), 2u);
  BaseCharacterEntity* active = f.battle->NewTurn();
  // The fallen character is still returned as the active one, and the turn is then closed through
  // NotifyEndAction, which reports the outcome.
  ASSERT_EQ(active, &victim);
  EXPECT_FALSE(victim.IsAlive());
  EXPECT_TRUE(victim.Buffs.empty());
  // Lost because the only player is down. The second player is added after this check, since one
  // still standing would change the situation.
  EXPECT_EQ(f.battle->NotifyEndAction(victim), BattleOutcome::Lost);

  // A first poison that kills leaves no buff on the fallen.
  BaseCharacterEntity& frail = f.Player(1, f.Character("FRAIL", {.hp = 5}));
  frail.ApplyBuff(&caster, 1, &skill, 0);
  EXPECT_FALSE(frail.IsAlive());
  EXPECT_TRUE(frail.Buffs.empty());
}

TEST(Buffs, TickFromTheLastHeldToTheFirst) {
  BattleFixture f;
  auto& venom = f.MakeSkill("VENOM", data::SkillUsageScope::Enemy);
  venom.buffs.push_back(MakeBuff(data::BuffScope::SelectedTarget, 3, -1));
  auto& regen = f.MakeSkill("REGEN", data::SkillUsageScope::Ally);
  regen.buffs.push_back(MakeBuff(data::BuffScope::SelectedTarget, 3, 2));
  f.NewBattle();
  BaseCharacterEntity& giver = f.Foe(0, f.Character("G", {.pAtk = 10}));
  BaseCharacterEntity& holder = f.Player(0, f.Character("H", {.hp = 100}));
  Texts texts;
  holder.ApplyBuff(&giver, 1, &venom, 0);
  holder.ApplyBuff(&giver, 1, &regen, 0);
  ASSERT_EQ(holder.Buffs.size(), 2u);
  // Low enough for the order to decide: a poison tick of 10 coming first would kill before the
  // heal of 20 arrived.
  holder.SetHp(5);
  // Added only now, so that the ticks made when the two buffs were given are left out of the
  // record.
  f.battle->listeners.push_back(&texts);
  holder.DecreaseBuffsTurn();
  // The regeneration given later heals first (25), then the poison takes 10.
  EXPECT_TRUE(holder.IsAlive());
  EXPECT_EQ(holder.Hp(), 15);
  const std::vector<std::pair<CombatTextKind, int32_t>> order{{CombatTextKind::Heal, 20},
                                                              {CombatTextKind::Poison, 10}};
  EXPECT_EQ(texts.seen, order);
}

// A skill counts up from 0 after use and is ready once turnsCount reaches the cool-down.
struct CoolDownCase {
  int coolDown;
  int turnsUntilReady;
};

class CoolDown : public ::testing::TestWithParam<CoolDownCase> {};

TEST_P(CoolDown, ASkillIsReadyAgainAfterItsTurns) {
  const CoolDownCase& c = GetParam();
  BattleFixture f;
  auto& skill = f.MakeSkill("S", data::SkillUsageScope::Self, c.coolDown);
  auto& def = f.Character("C", {});
  def.skills.push_back(&skill);
  f.NewBattle();
  BaseCharacterEntity& e = f.Player(0, def);
  ASSERT_TRUE(e.Skills[0].IsReady()) << "ready at the start";
  e.Skills[0].OnUseSkill();
  // With a cool-down of 3 the skill is unready at counts 0, 1 and 2, and ready after the third
  // call. With 0 the loop does not run, and the check after it shows that the skill is ready
  // straight after use.
  for (int turn = 0; turn < c.turnsUntilReady; ++turn) {
    EXPECT_EQ(e.Skills[0].IsReady(), c.coolDown == 0) << "turn " << turn;
    e.DecreaseSkillsTurn();
  }
  EXPECT_TRUE(e.Skills[0].IsReady());
  // One call too many: DecreaseSkillsTurn raises the count, and this shows that it stops at the
  // cool-down.
  e.DecreaseSkillsTurn();
  EXPECT_EQ(e.Skills[0].turnsCount, c.coolDown) << "counts no further than the cool-down";
}

INSTANTIATE_TEST_SUITE_P(Turns, CoolDown,
                         ::testing::Values(CoolDownCase{0, 0}, CoolDownCase{1, 1}, CoolDownCase{3, 3}),
                         [](const auto& info) { return "CoolDown" + std::to_string(info.param.coolDown); });

TEST(CoolDown, AnUnreadySkillIsRefusedAndNeverDrawn) {
  BattleFixture f;
  auto& skill = f.MakeSkill("S", data::SkillUsageScope::Enemy, 5);
  auto& def = f.Character("C", {});
  def.skills.push_back(&skill);
  f.NewBattle();
  BaseCharacterEntity& e = f.Player(0, def);
  BaseCharacterEntity& foe = f.Foe(0, f.Character("F", {.hp = 100000}));
  e.Skills[0].OnUseSkill();
  // Choosing an unready skill succeeds; the refusal comes from DoAction.
  ASSERT_TRUE(e.SetAction(0));
  EXPECT_FALSE(e.DoAction(&foe));
  for (int i = 0; i < 200; ++i) {
    e.ChooseRandomAction();
    ASSERT_EQ(e.Action, ACTION_ATTACK);
  }
  // Sets the count to the full cool-down, which makes the skill ready without playing five turns.
  e.Skills[0].turnsCount = 5;
  std::map<int32_t, int> drawn;
  for (int i = 0; i < 400; ++i) {
    e.ChooseRandomAction();
    ++drawn[e.Action];
  }
  // For 400 even draws the standard deviation is 10, so 40 leaves room for four of them.
  EXPECT_NEAR(drawn[0], 200, 40);  // attack and the ready skill equally likely
}

struct ScopeCase {
  const char* what;
  data::SkillUsageScope scope;  // ACTION_ATTACK when `attack`
  bool attack;
  // Must be one of the four keys of the test's map: looking up another name there would add a null
  // target.
  const char* target;  // "self", "ally", "foe", "deadFoe"
  bool accepted;
};

class UsageScope : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(UsageScope, DecidesWhichTargetsAreAccepted) {
  const ScopeCase& c = GetParam();
  BattleFixture f;
  auto& skill = f.MakeSkill("S", c.scope);
  auto& def = f.Character("C", {});
  def.skills.push_back(&skill);
  f.NewBattle();
  BaseCharacterEntity& self = f.Player(0, def);
  BaseCharacterEntity& ally = f.Player(1, f.Character("A", {}));
  BaseCharacterEntity& foe = f.Foe(0, f.Character("F", {.hp = 100000}));
  BaseCharacterEntity& deadFoe = f.Foe(1, f.Character("D", {}));
  // Has to fall before the action is tried, since a target is judged on its state at that moment.
  deadFoe.SetHp(0);
  std::map<std::string, BaseCharacterEntity*> targets{
      {"self", &self}, {"ally", &ally}, {"foe", &foe}, {"deadFoe", &deadFoe}};
  ASSERT_TRUE(self.SetAction(c.attack ? ACTION_ATTACK : 0));
  EXPECT_EQ(self.DoAction(targets[c.target]), c.accepted) << c.what;
  // A refused action leaves no target behind, so the caster is not left pointing at someone it may
  // not act on.
  EXPECT_EQ(self.ActionTarget, c.accepted ? targets[c.target] : nullptr) << c.what;
}

using S = data::SkillUsageScope;
// The basic attack accepts living foes only. An ally skill also takes the caster, while a self
// skill takes nobody else.
INSTANTIATE_TEST_SUITE_P(Cases, UsageScope,
                         ::testing::Values(ScopeCase{"attack a foe", S::Self, true, "foe", true},
                                           ScopeCase{"attack an ally", S::Self, true, "ally", false},
                                           ScopeCase{"attack oneself", S::Self, true, "self", false},
                                           ScopeCase{"attack the fallen", S::Self, true, "deadFoe", false},
                                           ScopeCase{"self skill on self", S::Self, false, "self", true},
                                           ScopeCase{"self skill on an ally", S::Self, false, "ally", false},
                                           ScopeCase{"ally skill on an ally", S::Ally, false, "ally", true},
                                           ScopeCase{"ally skill on self", S::Ally, false, "self", true},
                                           ScopeCase{"ally skill on a foe", S::Ally, false, "foe", false},
                                           ScopeCase{"enemy skill on a foe", S::Enemy, false, "foe", true},
                                           ScopeCase{"enemy skill on self", S::Enemy, false, "self", false},
                                           ScopeCase{"all skill on an ally", S::All, false, "ally", true},
                                           ScopeCase{"all skill on a foe", S::All, false, "foe", true}),
                         ::qelvar::support::CaseName<ScopeCase>);

TEST(UsageScope, MarksTheSelectableSide) {
  BattleFixture f;
  auto& skill = f.MakeSkill("S", S::Ally);
  auto& def = f.Character("C", {});
  def.skills.push_back(&skill);
  f.NewBattle();
  BaseCharacterEntity& self = f.Player(0, def);
  BaseCharacterEntity& foe = f.Foe(0, f.Character("F", {}));
  self.SetAction(ACTION_ATTACK);
  EXPECT_TRUE(foe.selectable);
  EXPECT_FALSE(self.selectable);
  // Choosing another action marks everyone afresh: the foe loses the mark the attack gave it, and
  // the caster gains one.
  self.SetAction(0);
  EXPECT_FALSE(foe.selectable);
  EXPECT_TRUE(self.selectable);
  EXPECT_FALSE(self.SetAction(1)) << "no second skill";
}

// Counts hits by label, so each foe in a test needs a name of its own or their hits would run
// together.
struct Hits : BattleListener {
  std::map<std::string, int> count;
  void OnHit(BaseCharacterEntity&, BaseCharacterEntity& t, const HitResult&) override { ++count[t.Label()]; }
};

// The total is exact, while maxOnOne is only an upper bound, because the extra receivers are drawn
// at random.
struct AttackCase {
  const char* what;
  data::AttackScope scope;
  int foes;
  int totalHits;
  int maxOnOne;
};

class AttackScope : public ::testing::TestWithParam<AttackCase> {};

TEST_P(AttackScope, HitsTheTargetAndRandomExtras) {
  const AttackCase& c = GetParam();
  BattleFixture f;
  auto& skill = f.MakeSkill("S", S::Enemy);
  data::SkillAttack entry;
  entry.attackScope = c.scope;
  entry.attackDamage.pAtkDamageRate = 1;
  skill.attacks.push_back(entry);
  auto& def = f.Character("C", {});
  def.skills.push_back(&skill);
  // Runs ten seeds, so that the limits hold for different draws and not for one lucky one. Each
  // seed gets a new battle with its own characters and listener.
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    f.NewBattle(seed);
    BaseCharacterEntity& caster = f.Player(0, def);
    std::vector<BaseCharacterEntity*> foes;
    for (int i = 0; i < c.foes; ++i)
      foes.push_back(&f.Foe(i, f.Character("F" + std::to_string(i), {.hp = 10000})));
    Hits hits;
    f.battle->listeners.push_back(&hits);
    caster.SetAction(0);
    // The hits are counted straight after this call with nothing stepped in between, so they must
    // all have been reported by the time it returns.
    ASSERT_TRUE(caster.DoAction(foes[0]));
    int total = 0, most = 0;
    for (auto& [label, n] : hits.count) {
      total += n;
      most = std::max(most, n);
    }
    EXPECT_EQ(total, c.totalHits) << c.what;
    EXPECT_LE(most, c.maxOnOne) << c.what;
  }
}

using A = data::AttackScope;
// The extras are drawn without repeats from a pool that still holds the selected target. A lone
// foe therefore takes 1 + 1 = 2 hits, and four random enemies out of two foes give only 2 hits,
// one each.
INSTANTIATE_TEST_SUITE_P(Cases, AttackScope,
                         ::testing::Values(AttackCase{"the selected target only", A::SelectedTarget, 3, 1, 1},
                                           AttackCase{"all four foes once each", A::AllEnemies, 4, 4, 1},
                                           AttackCase{"a lone foe is hit twice by one extra",
                                                      A::SelectedAndOneRandomTargets, 1, 2, 2},
                                           AttackCase{"extras stop when the foes run out",
                                                      A::FourRandomEnemies, 2, 2, 1},
                                           AttackCase{"the target may take an extra hit too",
                                                      A::SelectedAndTwoRandomTargets, 3, 3, 2}),
                         ::qelvar::support::CaseName<AttackCase>);

// The caster is not counted in allies but does count in receivers whenever the buff reaches it.
struct BuffScopeCase {
  const char* what;
  data::BuffScope scope;
  const char* target;  // "ally" or "foe"
  int allies, foes;    // besides the caster and the target's side counts include the target
  int receivers;
};

class BuffScope : public ::testing::TestWithParam<BuffScopeCase> {};

TEST_P(BuffScope, ReachesTheRightReceivers) {
  const BuffScopeCase& c = GetParam();
  BattleFixture f;
  auto& skill = f.MakeSkill("S", S::All);
  skill.buffs.push_back(MakeBuff(c.scope, 2));
  auto& def = f.Character("C", {});
  def.skills.push_back(&skill);
  f.NewBattle(3);
  BaseCharacterEntity& caster = f.Player(0, def);
  std::vector<BaseCharacterEntity*> all{&caster};
  for (int i = 0; i < c.allies; ++i)
    all.push_back(&f.Player(i + 1, f.Character("A" + std::to_string(i), {})));
  for (int i = 0; i < c.foes; ++i) all.push_back(&f.Foe(i, f.Character("F" + std::to_string(i), {})));
  // The list holds the caster, then the allies, then the foes, so the first ally is at 1 and the
  // first foe at 1 + allies: with two allies, at 3. The chosen side needs at least one member.
  BaseCharacterEntity* target = std::string(c.target) == "ally" ? all[1] : all[1 + c.allies];
  // Set by hand because ApplySkillBuffs is called directly, without the DoAction that would
  // otherwise record the target.
  caster.ActionTarget = target;
  ApplySkillBuffs(caster, caster.Skills[0]);
  int receivers = 0;
  // Counts holders and not applications, so a character given the buff twice still counts once.
  for (BaseCharacterEntity* e : all) receivers += e->FindBuff("S_0") ? 1 : 0;
  EXPECT_EQ(receivers, c.receivers) << c.what;
}

using B = data::BuffScope;
// Reaching 3 with two random extras needs both to be someone other than the target, where attack
// extras may land on it again. The scopes for all allies and for everyone leave the target out:
// caster and two allies less an ally target make 2, and caster, one ally and two foes less a foe
// target make 3. With a foe as target, all three on the caster's side receive the buff.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuffScope,
    ::testing::Values(BuffScopeCase{"self only", B::Self, "foe", 2, 2, 1},
                      BuffScopeCase{"two more of the ally side, the caster among them",
                                    B::SelectedAndTwoRandomTargets, "ally", 2, 2, 3},
                      BuffScopeCase{"two more of the foe side", B::SelectedAndTwoRandomTargets, "foe", 1, 3,
                                    3},
                      BuffScopeCase{"all allies but the ally target", B::AllAllies, "ally", 2, 1, 2},
                      BuffScopeCase{"all allies, the target a foe", B::AllAllies, "foe", 2, 1, 3},
                      BuffScopeCase{"everyone but the target", B::All, "foe", 1, 2, 3},
                      BuffScopeCase{"four random enemies of two", B::FourRandomEnemies, "ally", 1, 2, 2}),
    ::qelvar::support::CaseName<BuffScopeCase>);

}  // namespace
}  // namespace qelvar::battle::testing
