/*
 * Creates visual effects and other objects from content templates and ends them again.
 * InstantiateEffects places a character's effects through GameEffect::InstantiateTo, which relies
 * on InstantiateAsset to check the id and load the template. The caller keeps the returned handles
 * and later gives them to DestroyEffects.
 */
#include "battle/game_effect.h"

#include <filesystem>
#include <mutex>
#include <set>

#include "battle/character_entity.h"
#include "data/animation_data.h"
#include "platform/core/log.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace qelvar::battle {

using platform::scene::SceneObject;

void GameEffect::Awake() {}

void GameEffect::Start() {
  if (!isLoop) World().Destroy(Object(), lifeTime);
}

void GameEffect::DestroyEffect() {
  isLoop = false;
  // The lifetime counts from this call, so a loop that has run for long still gets its full
  // lifeTime to end in.
  World().Destroy(Object(), lifeTime);
}

void GameEffect::Read(platform::scene::JsonReader& reader) {
  isLoop = reader.Bool("isLoop", isLoop);
  lifeTime = reader.Float("lifeTime", lifeTime);
}

SceneObject* GameEffect::InstantiateTo(platform::scene::World& world, const std::string& assetId,
                                       SceneObject* parent, bool asChildren) {
  if (assetId.empty()) return nullptr;
  SceneObject* copy = InstantiateAsset(world, assetId, asChildren ? parent : nullptr);
  if (!copy) return nullptr;
  // As a child the copy sits at its parent's origin without a turn of its own. With asChildren
  // false it stays unattached and takes the parent's world position once, so it does not follow
  // the parent.
  if (asChildren || !parent) {
    copy->Local().position = {};
    copy->Local().rotationY = 0;
  } else {
    copy->SetWorldPosition(parent->WorldPosition());
  }
  copy->Local().scale = {1, 1, 1};
  copy->SetActive(true);
  return copy;
}

namespace {
// Engine asset ids of the content are template paths below this folder.
constexpr const char* kTemplateFolder = "battle_assets";

// Keeps ids as paths below the template folder. The test for ".." is a plain text search, so a
// name such as "a..b" is refused too.
bool IsPlainAssetId(const std::string& id) {
  return !id.empty() && id.front() != '/' && id.find("..") == std::string::npos &&
         id.find('\\') == std::string::npos;
}
}  // namespace

bool HasAsset(platform::scene::World& world, const std::string& assetId) {
  if (!IsPlainAssetId(assetId)) return false;
  // With an error code a failing file system call yields false instead of throwing, and the asset
  // counts as missing.
  std::error_code ec;
  return std::filesystem::exists(
      world.Settings().contentDir / "scenes" / "prefabs" / kTemplateFolder / (assetId + ".json"), ec);
}

SceneObject* InstantiateAsset(platform::scene::World& world, const std::string& assetId,
                              SceneObject* parent) {
  if (!HasAsset(world, assetId)) {
    static std::mutex mutex;
    // Shared by every world in the process, hence the lock. The insert reports true just the first
    // time an id comes up.
    static std::set<std::string> warned;
    std::lock_guard lock(mutex);
    if (!assetId.empty() && warned.insert(assetId).second)
      platform::core::LogWarning("No template for asset '" + assetId + "'");
    return nullptr;
  }
  return world.Instantiate(std::string(kTemplateFolder) + "/" + assetId, parent);
}

std::vector<platform::scene::ObjectHandle> InstantiateEffects(const data::CharacterEffectData& effects,
                                                              CharacterEntity& character) {
  std::vector<platform::scene::ObjectHandle> placed;
  auto& world = character.World();
  if (auto* body = GameEffect::InstantiateTo(world, effects.bodyEffect, &character.BodyEffectContainer()))
    placed.push_back(body->Handle());
  if (auto* floor = GameEffect::InstantiateTo(world, effects.floorEffect, &character.FloorEffectContainer()))
    placed.push_back(floor->Handle());
  return placed;
}

void DestroyEffects(std::vector<platform::scene::ObjectHandle>& effects) {
  for (auto& handle : effects) {
    SceneObject* object = handle.Get();
    if (!object || object->IsDestroying()) continue;
    // An effect gets its lifetime to end in; an object without that component goes at once.
    if (auto* effect = object->GetComponent<GameEffect>())
      effect->DestroyEffect();
    else
      object->World().Destroy(*object);
  }
  // With the list empty, a second call on it does nothing.
  effects.clear();
}

}  // namespace qelvar::battle
