#pragma once
// A visual effect object (cast, buff and hit effects): plays its particles and
// sounds, and removes itself after its lifetime unless it loops.

#include <string>
#include <vector>

#include "battle/fwd.h"
#include "data/fwd.h"
#include "platform/scene/component.h"
#include "platform/scene/fwd.h"
#include "platform/scene/object_handle.h"

namespace qelvar::battle {

class GameEffect : public platform::scene::Component {
 public:
  bool isLoop = false;
  float lifeTime = 1;

  void Awake() override;
  void Start() override;
  // Lets a looping effect fade out and removes it after its lifetime.
  void DestroyEffect();
  void Read(platform::scene::JsonReader& reader);

  // A copy of the template `assetId` under `parent` at its origin; none when the
  // id is empty or names no template.
  static platform::scene::SceneObject* InstantiateTo(platform::scene::World& world,
                                                     const std::string& assetId,
                                                     platform::scene::SceneObject* parent,
                                                     bool asChildren = true);
};

// Engine assets named by the content (models, carriers, effects, scenery) are the
// templates scenes/prefabs/battle_assets/<id>.json; none, with one warning per id, when missing.
platform::scene::SceneObject* InstantiateAsset(platform::scene::World& world, const std::string& assetId,
                                               platform::scene::SceneObject* parent = nullptr);
bool HasAsset(platform::scene::World& world, const std::string& assetId);

// Places the body and floor effects on a character; returns what was placed.
std::vector<platform::scene::ObjectHandle> InstantiateEffects(const data::CharacterEffectData& effects,
                                                              CharacterEntity& character);
// Ends placed effects that still exist (ones that already ended are skipped).
void DestroyEffects(std::vector<platform::scene::ObjectHandle>& effects);

}  // namespace qelvar::battle
