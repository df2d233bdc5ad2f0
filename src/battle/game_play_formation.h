#pragma once
// One side of the field in the scene: its slots, the pictures of the characters
// the battle places there, walking them in and forcing their walk.

#include <vector>

#include "battle/fwd.h"
#include "battle/rules/fwd.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"
#include "platform/scene/routine.h"

namespace qelvar::battle {

class BaseGamePlayFormation : public platform::scene::Component {
 public:
  std::vector<platform::scene::ObjectHandle> containers;  // slot i is position i
  platform::scene::ObjectHandle helperContainer;

  int32_t SlotCount() const { return static_cast<int32_t>(containers.size()); }
  bool HasHelperSlot() const { return helperContainer.IsAlive(); }
  platform::scene::SceneObject* Slot(int32_t position) const;
  void Read(platform::scene::JsonReader& reader);
};

class GamePlayFormation : public BaseGamePlayFormation {
 public:
  GamePlayFormation* foeFormation = nullptr;
  bool isPlayerFormation = false;
  BattleSide* side = nullptr;
  GamePlayManager* manager = nullptr;

  bool TryGetHeadingToFoeRotation(float& yaw) const;
  // The picture of a placed character, made from its model's template.
  CharacterEntity* MakeView(BaseCharacterEntity& character);
  void RemoveView(BaseCharacterEntity& character);
  void ClearViews();
  std::vector<CharacterEntity*> Views() const;

  platform::scene::Routine MoveCharactersToFormation(bool stillForceMoving);
  platform::scene::Routine ForceCharactersPlayMoving(float duration);
  void SetActiveDeadCharacters(bool isActive);
};

}  // namespace qelvar::battle
