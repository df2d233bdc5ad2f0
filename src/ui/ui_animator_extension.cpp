/*
 * Plays a panel's showing and hiding through an animator: Show and Hide only set isShowing, and
 * Update passes it on to the animator's parameter. IsVisible therefore gives the requested state,
 * not how far the animation has come.
 */
#include "ui/ui_animator_extension.h"

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"

namespace qelvar::ui {

void UIAnimatorExtension::Update(const scene::FrameTime&) {
  // The lookup happens once even if it finds nothing, so an animator added later is not noticed.
  if (!looked_) {
    animator_ = Object().GetComponent<platform::anim::Animator>();
    looked_ = true;
  }
  // Without an animator (or its parameter) there is nothing to play.
  if (!animator_) return;
  if (!animator_->HasParameter(animShowParam)) {
    if (!warned_)
      platform::core::LogWarning("UIAnimatorExtension on '" + Object().Name() + "': the animator has no '" +
                                 animShowParam + "' parameter");
    warned_ = true;
    return;
  }
  animator_->SetBool(animShowParam, isShowing);
}

void UIAnimatorExtension::Read(scene::JsonReader& reader) {
  animShowParam = reader.String("animShowParam", animShowParam);
}

}  // namespace qelvar::ui
