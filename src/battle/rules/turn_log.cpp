/*
 * Writes battle events as lines of text in the order the handlers are called, and Text joins them.
 * The battle is remembered from the character last placed, starting a turn or acting, because a
 * wave start brings only its number and the log needs the battle to list the foes.
 */
#include "battle/rules/turn_log.h"

#include <fmt/format.h>

#include "data/skill.h"

namespace qelvar::battle {

void TurnLog::OnWaveStarted(int32_t wave) {
  std::string foes;
  if (battle_)
    for (BaseCharacterEntity* c : battle_->foeFormation.Characters) foes += " " + c->Label();
  lines.push_back(fmt::format("wave {}:{}", wave, foes));
}

void TurnLog::OnTurnStarted(BaseCharacterEntity& c) {
  battle_ = &c.Manager();
  // A character that takes a turn is standing again, so its next fall has to be told anew.
  fallen_.erase(&c);
  lines.push_back(
      fmt::format("turn {}: {} hp {} count {}", battle_->TurnCount, c.Label(), c.Hp(), c.currentTimeCount));
}

void TurnLog::OnActionStarted(BaseCharacterEntity& c) {
  battle_ = &c.Manager();
  const std::string target = c.ActionTarget ? c.ActionTarget->Label() : std::string("-");
  if (const CharacterSkill* skill = c.SelectedSkill())
    lines.push_back(fmt::format("  {} casts {} on {}", c.Label(), skill->Skill->Id(), target));
  else
    lines.push_back(fmt::format("  {} attacks {}", c.Label(), target));
}

void TurnLog::OnHit(BaseCharacterEntity& attacker, BaseCharacterEntity& target, const HitResult& hit) {
  if (!hit.landed) {
    lines.push_back(fmt::format("  {} misses {}", attacker.Label(), target.Label()));
    return;
  }
  lines.push_back(fmt::format("  {} hits {} for {}{}{}", attacker.Label(), target.Label(), hit.amount,
                              hit.critical ? " critical" : "", hit.blocked ? " blocked" : ""));
}

void TurnLog::OnCombatText(CombatTextKind kind, int32_t amount, BaseCharacterEntity& c) {
  // Kinds other than Heal and Poison leave no line.
  if (kind == CombatTextKind::Heal) lines.push_back(fmt::format("  {} heals {}", c.Label(), amount));
  if (kind == CombatTextKind::Poison)
    lines.push_back(fmt::format("  {} loses {} to poison", c.Label(), amount));
}

void TurnLog::OnDead(BaseCharacterEntity& c) {
  // The insert reports success only for a character not yet in the set, so repeated deaths add no
  // line until its next turn clears it.
  if (fallen_.insert(&c).second) lines.push_back(fmt::format("  {} falls", c.Label()));
}

void TurnLog::OnBuffCreated(CharacterBuff& buff) {
  lines.push_back(fmt::format("  {} gets {}", buff.Receiver ? buff.Receiver->Label() : "-", buff.Id()));
}

std::string TurnLog::Text() const {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace qelvar::battle
