#pragma once
// A readable line per event of a fight: the golden test compares it, the
// headless game can print it.

#include <set>
#include <string>
#include <vector>

#include "battle/rules/battle.h"

namespace qelvar::battle {

class TurnLog : public BattleListener {
 public:
  std::vector<std::string> lines;

  void OnCharacterPlaced(BaseCharacterEntity& c) override { battle_ = &c.Manager(); }
  void OnWaveStarted(int32_t wave) override;
  void OnTurnStarted(BaseCharacterEntity& c) override;
  void OnActionStarted(BaseCharacterEntity& c) override;
  void OnHit(BaseCharacterEntity& attacker, BaseCharacterEntity& target, const HitResult& hit) override;
  void OnCombatText(CombatTextKind kind, int32_t amount, BaseCharacterEntity& c) override;
  void OnDead(BaseCharacterEntity& c) override;
  void OnBuffCreated(CharacterBuff& buff) override;

  std::string Text() const;

 private:
  Battle* battle_ = nullptr;
  // A hit on the fallen runs the death again; it is told once.
  std::set<const BaseCharacterEntity*> fallen_;
};

}  // namespace qelvar::battle
