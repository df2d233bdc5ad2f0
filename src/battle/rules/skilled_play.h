#pragma once
// How a player who knows the party chooses an action, where auto-play draws one:
// heal the one who needs it most, raise a buff before the fight turns, hit many
// foes with a spread when many stand, and put every blow on the weakest foe so
// that fewer foes strike back. It draws nothing from the battle's source.

#include "battle/rules/fwd.h"

namespace qelvar::battle {

// How the party's characters choose their actions (foes always draw theirs).
enum class PlayStyle { Auto, Skilled };

// Sets the character's Action and ActionTarget; the caller starts the action.
void ChooseSkilledAction(BaseCharacterEntity& character);

}  // namespace qelvar::battle
