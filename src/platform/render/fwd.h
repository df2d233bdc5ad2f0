#pragma once
// The types of platform/render, named for headers that only point at them.

namespace qelvar::platform::render {

class ParticleEmitter;
class ParticleSystem;
class RenderTarget;
class Renderer;
class ScreenFade;
class SpriteRenderer;
struct Color;
struct ImageStyle;
struct Rect;
struct RendererSettings;
struct TextStyle;

}  // namespace qelvar::platform::render
