#include "ui/ui_animator_extension.h"

#include "platform/anim/animator.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"

namespace qelvar::ui {

void UIAnimatorExtension::Update(const scene::FrameTime&) {
  if (!looked_) {
    animator_ = Object().GetComponent<platform::anim::Animator>();
    looked_ = true;
  }
  // Without an animator there is nothing to play.
  if (animator_) animator_->SetBool(animShowParam, isShowing);
}

void UIAnimatorExtension::Read(scene::JsonReader& reader) {
  animShowParam = reader.String("animShowParam", animShowParam);
}

}  // namespace qelvar::ui
