/*
 * Steps particle systems and a screen fade by hand and checks their counts, drawn pixels and
 * alpha. Time moves only through Step, so the results follow from the step lengths. Drawing needs
 * a renderer with a frame begun, and its pixels are read back after Draw.
 */
#include <gtest/gtest.h>

#include "platform/render/particle_system.h"
#include "platform/render/renderer.h"
#include "platform/render/screen_fade.h"

namespace qelvar::platform::render {
namespace {

TEST(ParticleSystem, BurstRateLifetimeAndCap) {
  ParticleSettings s;
  s.burst = 10;
  s.ratePerSecond = 0;
  s.lifetime = 0.5f;
  ParticleSystem burst(s);
  burst.Play();
  EXPECT_EQ(burst.Count(), 10u);
  burst.Step(0.25f);
  EXPECT_EQ(burst.Count(), 10u);
  burst.Step(0.3f);
  EXPECT_EQ(burst.Count(), 0u) << "particles die after their lifetime";

  s.burst = 0;
  s.ratePerSecond = 40;
  s.lifetime = 10;
  ParticleSystem stream(s);
  // Each step adds four particles, and the lifetime of 10 s keeps the first alive to the end.
  for (int i = 0; i < 10; ++i) stream.Step(0.1f);
  EXPECT_EQ(stream.Count(), 40u) << "40 per second for one second";
  stream.Stop();
  stream.Step(0.1f);
  EXPECT_EQ(stream.Count(), 40u);

  s.maxParticles = 5;
  ParticleSystem capped(s);
  // The rate asks for 400 particles in this one step; the cap holds the count at 5.
  capped.Step(10);
  EXPECT_EQ(capped.Count(), 5u);
}

TEST(ParticleSystem, MovesFromItsOriginWithGravity) {
  ParticleSettings s;
  s.burst = 1;
  s.ratePerSecond = 0;
  s.speed = 0;
  s.speedVariance = 0;
  s.gravity = {0, 100};
  s.startSize = s.endSize = 4;
  s.startColor = s.endColor = Color{255, 0, 0, 255};
  ParticleSystem ps(s);
  ps.SetOrigin({50, 10});
  ps.Play();
  // Speed grows by 5 per step before the move, so the falls sum to 13.75: from y 10 to about 24,
  // which the size of 4 covers.
  for (int i = 0; i < 10; ++i) ps.Step(0.05f);  // fell about 14 px

  RendererSettings rs;
  rs.width = rs.height = 100;
  auto renderer = Renderer::Create(rs);
  ASSERT_TRUE(renderer);
  renderer->BeginFrame();
  ps.Draw(*renderer);
  EXPECT_EQ(renderer->PixelAt(50, 10), Color::Black());
  EXPECT_EQ(renderer->PixelAt(50, 24), (Color{255, 0, 0, 255}));
}

TEST(ScreenFade, FadesOverItsDurationAndCovers) {
  ScreenFade fade(Color{0, 0, 0, 255});
  fade.FadeOut(1);
  fade.Step(0.5f);
  EXPECT_NEAR(fade.Alpha(), 0.5f, 1e-5);
  EXPECT_TRUE(fade.IsFading());
  fade.Step(1);
  EXPECT_FLOAT_EQ(fade.Alpha(), 1);
  EXPECT_FALSE(fade.IsFading());
  // A duration of 0 takes effect at once, without a Step.
  fade.FadeIn(0);
  EXPECT_FLOAT_EQ(fade.Alpha(), 0);

  RendererSettings rs;
  rs.width = rs.height = 10;
  auto renderer = Renderer::Create(rs);
  ASSERT_TRUE(renderer);
  renderer->BeginFrame(Color::White());
  // Brings back full cover after the fade in; without it the white frame would show.
  fade.FadeTo(1, 0);
  fade.Draw(*renderer);
  EXPECT_EQ(renderer->PixelAt(5, 5), Color::Black());
}

}  // namespace
}  // namespace qelvar::platform::render
