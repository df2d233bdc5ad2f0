#pragma once

#include <string>

#include "data/level.h"
#include "platform/scene/component.h"
#include "platform/scene/object_handle.h"

namespace qelvar::platform::scene {
class JsonReader;
}
namespace qelvar::platform::widgets {
class Image;
class Text;
}  // namespace qelvar::platform::widgets

namespace qelvar::ui {

namespace scene = platform::scene;

// A level with its exp bar, from four numbers the owning card writes.
class UILevel : public scene::Component, public data::ILevel {
 public:
  scene::ComponentHandle<platform::widgets::Text> textLevel;
  scene::ComponentHandle<platform::widgets::Text> textCollectExp;
  scene::ComponentHandle<platform::widgets::Text> textNextExp;
  scene::ComponentHandle<platform::widgets::Text> textCollectPerNextExp;
  scene::ComponentHandle<platform::widgets::Text> textRequireExp;
  scene::ComponentHandle<platform::widgets::Text> textExpPercent;
  scene::ComponentHandle<platform::widgets::Image> imageExpGage;
  bool showMaxLevelInTextLevel = false;
  bool useFormatForInfo = false;
  // A language key of a pattern for textLevel ("Level {0}/{1}": the level and the maximum);
  // empty: the written forms above.
  std::string levelFormat;
  int level = 1;
  int maxLevel = 1;
  int collectExp = 0;
  int nextExp = 0;

  int32_t Level() const override { return level; }
  int32_t MaxLevel() const override { return maxLevel; }
  int32_t CollectExp() const override { return collectExp; }
  int32_t NextExp() const override { return nextExp; }
  void Set(const data::ILevel& from);
  bool IsMax() const { return level >= maxLevel; }
  // 1 at the highest level; 0 when the level needs nothing; else collected / next, in [0, 1].
  float Rate() const;

  // Draws at once (the frame step draws only after a change).
  void Redraw();
  void Update(const scene::FrameTime& time) override;
  void Read(scene::JsonReader& reader);

 private:
  struct Shown {
    int level = -1, maxLevel = -1, collectExp = -1, nextExp = -1;
    std::string language;
    bool operator==(const Shown&) const = default;
  } shown_;
};

}  // namespace qelvar::ui
