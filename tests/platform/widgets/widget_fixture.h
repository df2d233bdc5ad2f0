#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/scene/world.h"
#include "platform/widgets/canvas.h"
#include "platform/widgets/image.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/widget_system.h"

namespace qelvar::platform::widgets::testing {

// A world with one 1280x720 canvas and helpers that place widgets in reference pixels.
class WidgetFixture : public ::testing::Test {
 protected:
  WidgetFixture() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    canvasObject = &world.CreateObject("Canvas");
    canvas = &canvasObject->AddComponent<Canvas>();
    system().SetScreenSize({1280, 720});
  }

  WidgetSystem& system() { return WidgetSystem::Of(world); }

  // Top-left anchored at (x, y) with size (w, h) inside `parent` (the canvas by default).
  scene::SceneObject& Box(const char* name, float x, float y, float w, float h, scene::SceneObject* parent = nullptr) {
    auto& o = world.CreateObject(name, parent ? parent : canvasObject);
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.pivot = {0, 0};
    rt.sizeDelta = {w, h};
    rt.anchoredPosition = {x, y};
    return o;
  }
  // A box with a solid image that the pointer hits.
  scene::SceneObject& Panel(const char* name, float x, float y, float w, float h,
                            scene::SceneObject* parent = nullptr) {
    auto& o = Box(name, x, y, w, h, parent);
    o.AddComponent<Image>();
    return o;
  }
  Rect RectOf(scene::SceneObject& o) { return o.GetComponent<RectTransform>()->ScreenRect(); }

  scene::World world;
  scene::SceneObject* canvasObject;
  Canvas* canvas;
};

}  // namespace qelvar::platform::widgets::testing
