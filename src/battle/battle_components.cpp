/*
 * Makes the battle's component types known to the registry under the names scene files use. One
 * call first runs the registration functions of the modules a battle scene draws on, from physics
 * and animation to widgets, cards and audio, then registers the battle's own types and its UI.
 */
#include "battle/battle_components.h"

#include "battle/battle_backdrop.h"
#include "battle/character_entity.h"
#include "battle/character_motion.h"
#include "battle/damage.h"
#include "battle/environment_manager.h"
#include "battle/game_effect.h"
#include "battle/game_play_formation.h"
#include "battle/game_play_manager.h"
#include "battle/targeting_rigidbody.h"
#include "battle/ui_battle.h"
#include "platform/anim/animator.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render_components.h"
#include "platform/scene/component_registry.h"
#include "platform/audio/sound_source.h"
#include "platform/widgets/widget_components.h"
#include "util/audio_settings.h"
#include "ui/ui_components.h"
#include "ui/ui_game_components.h"

namespace qelvar::battle {

void RegisterBattleComponents() {
  using platform::scene::ComponentRegistry;
  // A battle scene mixes these modules' components with the battle's own, so their registration
  // belongs to the same call.
  platform::physics::RegisterPhysicsComponents();
  platform::anim::RegisterAnimComponents();
  platform::render::RegisterRenderComponents();
  // The battle screen is made of the game's widgets and cards.
  platform::widgets::RegisterWidgetComponents();
  ui::RegisterUiComponents();
  ui::RegisterGameUiComponents();
  platform::audio::RegisterAudioComponents();
  util::RegisterAudioSettingComponents();
  // The string is the key by which a scene file names the type; renaming a class leaves scenes
  // working as long as its string stays the same.
  ComponentRegistry::Register<GamePlayManager>("GamePlayManager");
  ComponentRegistry::Register<GamePlayFormation>("GamePlayFormation");
  ComponentRegistry::Register<CharacterEntity>("CharacterEntity");
  ComponentRegistry::Register<CharacterMotion>("CharacterMotion");
  ComponentRegistry::Register<TargetingRigidbody>("TargetingRigidbody");
  ComponentRegistry::Register<Damage>("Damage");
  ComponentRegistry::Register<GameEffect>("GameEffect");
  ComponentRegistry::Register<EnvironmentManager>("EnvironmentManager");
  ComponentRegistry::Register<EnvironmentObject>("EnvironmentObject");
  RegisterBattleUiComponents();
  ComponentRegistry::Register<BattleBackdrop>("BattleBackdrop");
}

}  // namespace qelvar::battle
