/*
 * Drives the audio system and its sound sources through SDL's dummy driver, so no sound hardware
 * is needed. Each test builds its own AudioSystem from the shared settings, loads clips by id and
 * follows the voice numbers that Play returns. Failure shows as an empty clip, a voice of -1 and a
 * logged warning, not as an exception.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/audio/audio_system.h"
#include "platform/audio/sound_source.h"
#include "platform/core/log.h"
#include "platform/scene/world.h"

namespace qelvar::platform::audio {
namespace {

AudioSettings TestSettings() {
  // Has to be set before an AudioSystem opens its device, since SDL picks the driver at that
  // point; the 1 overwrites a value already in the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioSettings s;
  s.contentDir = QELVAR_TEST_DATA_DIR "/render";
  return s;
}

TEST(AudioSystem, PlaysStopsAndKnowsWhenAVoiceMovedOn) {
  AudioSystem audio(TestSettings());
  ASSERT_TRUE(audio.HasDevice());
  EXPECT_EQ(AudioSystem::Current(), &audio);
  AudioClip clip = audio.LoadClip("sounds/long");
  ASSERT_FALSE(clip.IsEmpty());
  EXPECT_EQ(audio.LoadClip("sounds/long"), clip) << "cached";
  int voice = audio.Play(clip, 0.5f);
  ASSERT_GE(voice, 0);
  EXPECT_TRUE(audio.IsPlaying(voice, clip));
  EXPECT_FALSE(audio.IsPlaying(voice, audio.LoadClip("sounds/blip.wav")));
  audio.Stop(voice);
  EXPECT_FALSE(audio.IsPlaying(voice, clip));
}

TEST(AudioSystem, MissingBrokenAndUnsafeClipsWarnAndStaySilent) {
  AudioSystem audio(TestSettings());
  // The third id climbs out of contentDir and back to a clip the first test loads, so it is
  // refused for its form and not because the clip is absent.
  for (const char* id : {"sounds/none", "sounds/broken.wav", "../render/sounds/long", "/etc/passwd"}) {
    core::LogCapture capture({.silenceStderr = true});
    AudioClip clip = audio.LoadClip(id);
    EXPECT_TRUE(clip.IsEmpty()) << id;
    EXPECT_EQ(audio.Play(clip, 1), -1) << id;
    EXPECT_TRUE(capture.Contains(core::LogLevel::Warning, "Sound")) << id;
  }
}

TEST(AudioSystem, WithoutADeviceEverythingIsHarmless) {
  AudioSettings s = TestSettings();
  s.openDevice = false;
  AudioSystem audio(s);
  EXPECT_FALSE(audio.HasDevice());
  AudioClip clip = audio.LoadClip("sounds/long");
  EXPECT_TRUE(clip.IsEmpty());
  EXPECT_EQ(audio.Play(clip, 1), -1);
  // Voice 3 was never handed out; both calls must simply do nothing.
  audio.SetVolume(3, 1);
  audio.Stop(3);
  scene::World world;
  auto& source = world.CreateObject("S").AddComponent<SoundSource>();
  source.clipId = "sounds/long";
  source.Play();
  EXPECT_FALSE(source.IsPlaying());
  // PlayCount counts requests, so it rises although nothing sounded.
  EXPECT_EQ(source.PlayCount(), 1);
}

TEST(SoundSource, PlaysItsClipAndStopsWithItsObject) {
  AudioSystem audio(TestSettings());
  scene::World world;
  auto& o = world.CreateObject("Music");
  auto source = std::make_unique<SoundSource>();
  source->clipId = "sounds/long";
  source->playOnAwake = true;
  source->loop = true;
  // The fields are set before attaching because playOnAwake starts the clip during the attach, as
  // the next check shows.
  auto& s = static_cast<SoundSource&>(o.AttachComponent(std::move(source), true));
  EXPECT_TRUE(s.IsPlaying());
  s.SetVolume(0.25f);
  o.SetActive(false);
  EXPECT_FALSE(s.IsPlaying()) << "a disabled source goes quiet";
  o.SetActive(true);
  s.Play();
  EXPECT_TRUE(s.IsPlaying());
  world.Destroy(o);
  world.Step(0.01f);
  EXPECT_EQ(audio.PlayingCount(), 0);

  PlayClipAtPoint(audio.LoadClip("sounds/blip"), {1, 0, 2}, 0.5f);
  PlayClipAtPoint({}, {}, 1);
  // The call with the empty clip is not counted and leaves the last one-shot as it was.
  EXPECT_EQ(audio.OneShotCount(), 1);
  EXPECT_EQ(audio.LastOneShot().Id(), "sounds/blip");
  EXPECT_FLOAT_EQ(audio.LastOneShotVolume(), 0.5f);
}

}  // namespace
}  // namespace qelvar::platform::audio
