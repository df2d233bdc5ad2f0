/*
 * Enters the sprite and particle components in the scene's component registry, each under the
 * fixed name by which it is looked up.
 */
#include "platform/render/render_components.h"

#include "platform/render/particle_emitter.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/component_registry.h"

namespace qelvar::platform::render {

void RegisterRenderComponents() {
  scene::ComponentRegistry::Register<SpriteRenderer>("SpriteRenderer");
  scene::ComponentRegistry::Register<ParticleEmitter>("ParticleEmitter");
}

}  // namespace qelvar::platform::render
