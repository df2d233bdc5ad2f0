#pragma once
// The types of the engine-free battle, named for headers that only point at them.

namespace qelvar::battle {

class ActionRunner;
class BaseCharacterBuff;
class BaseCharacterEntity;
class BaseCharacterSkill;
class Battle;
class BattleListener;
class CharacterBuff;
class CharacterSkill;
class TurnLog;
struct BattleSettings;
struct BattleSide;
struct HitResult;
struct HitValues;

}  // namespace qelvar::battle
