#pragma once

namespace qelvar::platform::render {

// Registers "SpriteRenderer" and "ParticleEmitter" for scene files. Idempotent.
void RegisterRenderComponents();

}  // namespace qelvar::platform::render
