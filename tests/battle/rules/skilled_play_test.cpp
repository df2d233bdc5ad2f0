// Skilled play: what a player who knows the party picks in each situation,
// where auto-play would draw.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "battle/rules/skilled_play.h"
#include "battle_fixture.h"
#include "data/skill.h"
#include "support/case_name.h"

namespace qelvar::battle::testing {
namespace {

using S = data::SkillUsageScope;

// One situation and the choice expected in it. HP is given as shares for the caster and the ally
// but as points for the foes; with 100 HP each, a share of 0.3 and 30 points mean the same.
struct SkilledCase {
  const char* what;
  std::vector<std::string> skills;  // of the caster, in slot order
  float casterShare;                // of its HP
  float allyShare;
  std::vector<int> foeHp;  // of 100 each
  std::string held;        // a skill whose buff the caster holds
  std::string unready;     // a skill still cooling down
  std::string action;      // "attack" or a skill
  std::string target;      // "self", "ally", "foe0", "foe1", "none"
};

class SkilledPlay : public ::testing::TestWithParam<SkilledCase> {
 protected:
  // The skills of the cases: a heal for one, one for the party, a single
  // strike, a strike on every foe, and a buff of the caster's own.
  void MakeSkills() {
    // One buff object serves both heals. The positive pAtkHealRate is what makes it restore HP; a
    // negative one takes HP away.
    data::SkillBuff heal;
    heal.buffScope = data::BuffScope::SelectedTarget;
    heal.applyChance = 1;
    heal.applyTurns = 0;
    heal.pAtkHealRate = 1;
    Make("HEAL", S::Ally).buffs.push_back(heal);
    // HEAL already holds its own copy of the buff, so changing the scope here affects PARTY_HEAL
    // alone.
    heal.buffScope = data::BuffScope::AllAllies;
    Make("PARTY_HEAL", S::Self).buffs.push_back(heal);
    // Used twice like the heal: STRIKE keeps the default attack scope, and the copy for SPREAD is
    // widened to all enemies. The damage is the same, so scope is what tells the two apart.
    data::SkillAttack hit;
    hit.attackDamage.pAtkDamageRate = 2;
    hit.attackDamage.hitCount = 1;
    Make("STRIKE", S::Enemy).attacks.push_back(hit);
    hit.attackScope = data::AttackScope::AllEnemies;
    Make("SPREAD", S::Enemy).attacks.push_back(hit);
    data::SkillBuff guard;
    guard.buffScope = data::BuffScope::Self;
    guard.applyChance = 1;
    // The buff lasts two turns, so a caster given it just before choosing still holds it.
    guard.applyTurns = 2;
    guard.attributes.pDefRate = 0.5f;
    Make("GUARD", S::Self).buffs.push_back(guard);
  }
  // Makes the skill in the fixture's database and files it under its id, so that the cases can
  // name skills by string.
  data::Skill& Make(const std::string& id, S scope) { return *(skills_[id] = &f_.MakeSkill(id, scope)); }
  // An id that MakeSkills has not made yields a null pointer, so the names in the cases must match
  // the ids above exactly.
  const data::Skill* Named(const std::string& id) { return skills_[id]; }
  BattleFixture f_;
  std::map<std::string, data::Skill*> skills_;
};

TEST_P(SkilledPlay, PicksTheActionAndTarget) {
  const SkilledCase& c = GetParam();
  // Has to come first: Named finds nothing until the skills are made.
  MakeSkills();
  auto& casterData = f_.Character("C", {.hp = 100, .pAtk = 10});
  // The skills go onto the data before the caster is placed from it, in the order the case lists
  // them.
  for (const std::string& id : c.skills) casterData.skills.push_back(Named(id));
  f_.NewBattle();
  BaseCharacterEntity& caster = f_.Player(0, casterData);
  BaseCharacterEntity& ally = f_.Player(1, f_.Character("A", {.hp = 100}));
  // Fighters are placed at full HP, so the wounds are set afterwards: a share of 0.3 leaves 30 of
  // 100.
  caster.SetHp(100 * c.casterShare);
  ally.SetHp(100 * c.allyShare);
  std::vector<BaseCharacterEntity*> foes;
  for (size_t i = 0; i < c.foeHp.size(); ++i) {
    foes.push_back(&f_.Foe(static_cast<int>(i), f_.Character("F" + std::to_string(i), {.hp = 100})));
    foes.back()->SetHp(static_cast<float>(c.foeHp[i]));
  }
  for (size_t i = 0; i < caster.Skills.size(); ++i) {
    const std::string id = caster.Skills[i].CastedSkill()->Id();
    // The caster casts the skill's first buff, index 0, on itself at level 1, as if it had been
    // raised on an earlier turn.
    if (id == c.held) caster.ApplyBuff(&caster, 1, Named(id), 0);
    // These skills have a cooldown of 0 turns, so a count of 0 would already be ready; -1 holds
    // the skill back.
    if (id == c.unready) caster.Skills[i].turnsCount = -1;
  }

  ChooseSkilledAction(caster);

  // The choice is left on the caster as a selected skill and a target. No selected skill stands
  // for the plain attack.
  const CharacterSkill* picked = caster.SelectedSkill();
  EXPECT_EQ(picked ? picked->CastedSkill()->Id() : std::string("attack"), c.action) << c.what;
  // Turns the chosen pointer into the word used in the cases, so a failure prints names and not
  // addresses. The null entry covers a choice without a target.
  std::map<const BaseCharacterEntity*, std::string> names{
      {&caster, "self"}, {&ally, "ally"}, {nullptr, "none"}};
  for (size_t i = 0; i < foes.size(); ++i) names[foes[i]] = "foe" + std::to_string(i);
  EXPECT_EQ(names[caster.ActionTarget], c.target) << c.what;
}

// Several cases come in pairs that hold a threshold from both sides. A single heal goes to an ally
// at 0.3 but not at 0.8; the party heal is cast at 0.7 and 0.6 but not at 1 and 0.6; GUARD is
// raised against two foes at 100 but not against one at 30. When a threshold is tuned, check that
// each pair still lies on either side of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkilledPlay,
    ::testing::Values(
        SkilledCase{
            "an ally below half is healed first", {"STRIKE", "HEAL"}, 1, 0.3f, {100}, "", "", "HEAL", "ally"},
        SkilledCase{
            "the most hurt is healed, the caster too", {"HEAL"}, 0.2f, 0.4f, {100}, "", "", "HEAL", "self"},
        SkilledCase{"no heal is wasted on the healthy: the weakest foe is struck",
                    {"HEAL", "STRIKE"},
                    1,
                    0.8f,
                    {100, 40},
                    "",
                    "",
                    "STRIKE",
                    "foe1"},
        SkilledCase{"two allies hurt: the party heal",
                    {"PARTY_HEAL", "STRIKE"},
                    0.7f,
                    0.6f,
                    {100},
                    "",
                    "",
                    "PARTY_HEAL",
                    "self"},
        SkilledCase{"one ally a little hurt: no party heal",
                    {"PARTY_HEAL"},
                    1,
                    0.6f,
                    {100},
                    "",
                    "",
                    "attack",
                    "foe0"},
        SkilledCase{
            "several foes: the spread", {"STRIKE", "SPREAD"}, 1, 1, {100, 100}, "", "", "SPREAD", "foe0"},
        SkilledCase{
            "a lone foe: the single strike", {"SPREAD", "STRIKE"}, 1, 1, {100}, "", "", "STRIKE", "foe0"},
        SkilledCase{"a buff goes up before the blows",
                    {"STRIKE", "GUARD"},
                    1,
                    1,
                    {100, 100},
                    "",
                    "",
                    "GUARD",
                    "self"},
        SkilledCase{
            "a buff held is not raised again", {"GUARD"}, 1, 1, {100, 100}, "GUARD", "", "attack", "foe0"},
        SkilledCase{"no buff for a fight nearly won", {"GUARD"}, 1, 1, {30}, "", "", "attack", "foe0"},
        SkilledCase{"a skill cooling down is passed over",
                    {"STRIKE"},
                    1,
                    1,
                    {90, 30},
                    "",
                    "STRIKE",
                    "attack",
                    "foe1"}),
    ::qelvar::support::CaseName<SkilledCase>);

}  // namespace
}  // namespace qelvar::battle::testing
