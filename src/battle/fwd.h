#pragma once
// The types of the battle scene, named for headers that only point at them; the
// scene is built on the engine-free battle, whose names come with it.

#include "battle/rules/fwd.h"

namespace qelvar::battle {

class BattleHost;
class CharacterEntity;
class CharacterMotion;
class Damage;
class EnvironmentManager;
class GameEffect;
class GamePlayFormation;
class GamePlayManager;
class TargetingRigidbody;

}  // namespace qelvar::battle
