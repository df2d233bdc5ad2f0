#pragma once
// The types of platform/anim, named for headers that only point at them.

namespace qelvar::platform::anim {

class Animator;
struct AnimationClip;
struct AnimatorController;

}  // namespace qelvar::platform::anim
