/*
 * Plays a whole fight in one call, resolving each action the moment it starts. SimulateBattle
 * wires a runner and a damage counter into a Battle, then loops over outcome, turn and action
 * until a side wins or the turn limit is reached.
 */
#include "battle/rules/battle_simulator.h"

#include "battle/rules/skill_action.h"
#include "data/skill.h"

namespace qelvar::battle {

namespace {

class DamageCounter : public BattleListener {
 public:
  explicit DamageCounter(SimulationResult& result) : result_(result) {}
  void OnHit(BaseCharacterEntity& attacker, BaseCharacterEntity&, const HitResult& hit) override {
    if (hit.landed && attacker.IsPlayerCharacter()) result_.damageByCharacter[attacker.Label()] += hit.amount;
  }

 private:
  SimulationResult& result_;
};

}  // namespace

void InstantActionRunner::RunAction(BaseCharacterEntity& c) {
  c.IsDoingAction = true;
  if (CharacterSkill* skill = c.SelectedSkill()) {
    ApplySkillBuffs(c, *skill);
    if (const data::Skill* definition = skill->CastedSkill()) {
      for (const data::SkillAttack& entry : definition->attacks) {
        const HitValues v = SkillAttackValues(entry, skill->Level);
        // Foes are fetched again for each attack entry, so those killed by an earlier entry are no
        // longer candidates.
        ForEachSkillAttackHit(c, entry, c.Manager().GetFoes(c), [&](BaseCharacterEntity& target) {
          c.Attack(&target, v.pAtkRate, v.mAtkRate, v.hitCount, v.fixDamage);
        });
      }
    }
  } else {
    // The animation is not used, but drawing it consumes the same random numbers as the scene
    // does, keeping both fights in step for one seed.
    c.DrawAttackAnimation();
    const HitValues v = NormalAttackValues();
    c.Attack(c.ActionTarget, v.pAtkRate, v.mAtkRate, v.hitCount, v.fixDamage);
  }
  c.IsDoingAction = false;
}

SimulationResult SimulateBattle(const SimulationSetup& setup) {
  SimulationResult result;
  Battle battle(setup.settings);
  InstantActionRunner runner;
  DamageCounter counter(result);
  battle.runner = &runner;
  battle.listeners = setup.listeners;
  battle.listeners.push_back(&counter);
  battle.SetFormationCharacters(setup.party, setup.helper);
  // Starting each member at 0 keeps those who never deal damage in the result.
  for (BaseCharacterEntity* c : battle.playerFormation.Characters) result.damageByCharacter[c->Label()] = 0;
  battle.NextWave();
  for (;;) {
    const BattleOutcome outcome = battle.CheckOutcome();
    if (outcome == BattleOutcome::Won || outcome == BattleOutcome::Lost) {
      result.won = outcome == BattleOutcome::Won;
      break;
    }
    if (outcome == BattleOutcome::WaveCleared) {
      battle.ActiveCharacter = nullptr;
      battle.NextWave();
      continue;
    }
    // Checked after the outcome, so a win on the last permitted turn still counts; a timeout
    // leaves won false.
    if (battle.TurnCount >= setup.maxTurns) {
      result.timedOut = true;
      break;
    }
    BaseCharacterEntity* active = battle.NewTurn();
    if (!active) break;
    // Start-of-turn poison may have killed the character, in which case its turn ends without an
    // action.
    if (active->IsAlive()) {
      if (setup.partyPlay == PlayStyle::Skilled && active->IsPlayerCharacter()) {
        ChooseSkilledAction(*active);
        active->StartAction();
      } else {
        active->RandomAction();
      }
    }
    battle.NotifyEndAction(*active);
  }
  result.turns = battle.TurnCount;
  result.wavesReached = battle.CurrentWave;
  result.deadCharacters = battle.playerFormation.CountDeadCharacters();
  return result;
}

}  // namespace qelvar::battle
