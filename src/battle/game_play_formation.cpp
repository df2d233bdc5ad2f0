/*
 * Keeps the pictures of one side's characters in step with the battle's logic. MakeView fills a
 * character's slot and binds the new view to it, RemoveView undoes that, and Views collects the
 * current pictures for the routines that walk them. The side and the manager must be set from
 * outside first: MakeView returns null without a manager, and Views is empty without a side.
 */
#include "battle/game_play_formation.h"

#include "battle/character_entity.h"
#include "battle/game_effect.h"
#include "battle/game_play_manager.h"
#include "battle/rules/battle.h"
#include "battle/targeting_rigidbody.h"
#include "data/base_item.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace qelvar::battle {

using platform::scene::Routine;
using platform::scene::SceneObject;

SceneObject* BaseGamePlayFormation::Slot(int32_t position) const {
  // The position just past the normal slots means the helper: with five containers, 0 to 4 are
  // slots, 5 is the helper's and 6 gives null.
  if (position >= 0 && position < SlotCount()) return containers[static_cast<size_t>(position)].Get();
  if (position == SlotCount()) return helperContainer.Get();
  return nullptr;
}

void BaseGamePlayFormation::Read(platform::scene::JsonReader& r) {
  r.ObjectRefList("containers", containers);
  if (r.Has("helperContainer")) r.ObjectRef("helperContainer", helperContainer);
}

bool GamePlayFormation::TryGetHeadingToFoeRotation(float& yaw) const {
  if (!foeFormation) {
    yaw = 0;
    return false;
  }
  yaw = YawAlong(foeFormation->Object().WorldPosition() - Object().WorldPosition());
  return true;
}

CharacterEntity* GamePlayFormation::MakeView(BaseCharacterEntity& character) {
  SceneObject* slot = Slot(character.Position);
  if (!slot || !manager) return nullptr;
  // A slot shows one character, so whatever stood there goes before the new model comes in.
  for (SceneObject* child : slot->Children()) World().Destroy(*child);
  const data::CharacterItem* definition = character.CharacterData();
  // Asking HasAsset first keeps InstantiateAsset from warning about a model that has the common
  // template to fall back on.
  SceneObject* model = definition && HasAsset(World(), definition->model)
                           ? InstantiateAsset(World(), definition->model, slot)
                           : nullptr;
  // Without a model of its own a character is drawn from its icon on the common template.
  if (!model) model = InstantiateAsset(World(), "character", slot);
  // The last resort is a bare object, and the view component is added if the template has none, so
  // from here on a view exists.
  if (!model) model = &World().CreateObject("Character", slot);
  model->SetName(character.Label());
  auto* view = model->GetComponent<CharacterEntity>();
  if (!view) view = &model->AddComponent<CharacterEntity>();
  for (auto* sprite : model->GetComponentsInChildren<platform::render::SpriteRenderer>(true))
    if (sprite->image.empty() && character.Item()) {
      // Content names icons by their bare name; pictures live under icons/.
      std::string icon = character.Item()->Icon();
      if (!icon.empty() && icon.find('/') == std::string::npos) icon = "icons/" + icon;
      // Sprites that come with an image of their own keep it; just the blank ones take the item's
      // icon.
      sprite->image = icon;
    }
  view->Bind(character, *manager, *this);
  view->SetFormation(*slot);
  return view;
}

void GamePlayFormation::RemoveView(BaseCharacterEntity& character) {
  auto* view = static_cast<CharacterEntity*>(character.view);
  // The link is cut before the object goes, so Views no longer returns a picture that is being
  // destroyed.
  character.view = nullptr;
  if (view && !view->Object().IsDestroying()) World().Destroy(view->Object());
}

void GamePlayFormation::ClearViews() {
  for (auto& slot : containers)
    if (SceneObject* s = slot.Get())
      for (SceneObject* child : s->Children()) World().Destroy(*child);
  if (SceneObject* s = helperContainer.Get())
    for (SceneObject* child : s->Children()) World().Destroy(*child);
}

std::vector<CharacterEntity*> GamePlayFormation::Views() const {
  std::vector<CharacterEntity*> out;
  if (!side) return out;
  for (BaseCharacterEntity* c : side->Characters)
    if (c->view) out.push_back(static_cast<CharacterEntity*>(c->view));
  return out;
}

Routine GamePlayFormation::MoveCharactersToFormation(bool stillForceMoving) {
  for (CharacterEntity* view : Views()) {
    view->forcePlayMoving = stillForceMoving;
    if (SceneObject* slot = view->container.Get())
      view->MoveTo(slot->WorldPosition(), manager->formationMoveSpeed);
  }
  // Gives the moves just started a frame before the first check for arrival.
  co_await platform::scene::NextFrame();
  co_await platform::scene::WaitUntil([this] {
    // The views are collected anew at each check, because characters may be removed while the walk
    // is still going on.
    for (CharacterEntity* view : Views())
      if (view->IsMovingToTarget) return false;
    return true;
  });
}

Routine GamePlayFormation::ForceCharactersPlayMoving(float duration) {
  for (CharacterEntity* view : Views()) view->forcePlayMoving = true;
  co_await platform::scene::WaitSeconds(duration);
  // Collected again after the wait for the same reason: pointers from before it may be stale.
  for (CharacterEntity* view : Views()) view->forcePlayMoving = false;
}

void GamePlayFormation::SetActiveDeadCharacters(bool isActive) {
  // Living characters are left as they are, whichever value is passed.
  for (CharacterEntity* view : Views())
    if (view->Logic() && !view->Logic()->IsAlive()) view->Object().SetActive(isActive);
}

}  // namespace qelvar::battle
