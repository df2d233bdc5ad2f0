/*
 * Checks the volume channels from the stored choice to the sound that comes out. The manager keeps
 * an on flag and a level per channel in the preferences. Toggles and sliders change those values,
 * and sound sources take their volume from them. The preferences have to be handed to the manager
 * before it is created, and the components read the manager through its static Singleton. Each
 * test works with its own temporary preferences file and a dummy sound driver.
 */
#include "util/audio_settings.h"

#include <cstdlib>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "platform/audio/sound_source.h"
#include "platform/core/preferences.h"
#include "platform/scene/world.h"
#include "platform/widgets/slider.h"
#include "platform/widgets/toggle.h"
#include "support/temp_folder.h"

namespace qelvar::util {
namespace {

using platform::audio::AudioSystem;
using platform::audio::SoundSource;

class AudioSettings : public ::testing::Test {
 protected:
  AudioSettings() {
    // Set before the audio system is constructed, which lets the tests run without a sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::audio::AudioSettings s;
    s.contentDir = QELVAR_TEST_DATA_DIR "/render";
    audio = std::make_unique<AudioSystem>(s);
    file = folder / "audio_prefs.json";
    prefs = std::make_unique<core::Preferences>(core::PreferencesSettings{file});
    // A static pointer shared by all tests, so it is set before a manager exists and cleared in
    // the destructor before the preferences it points to are freed. The headless flag is reset on
    // both sides for the same reason.
    AudioManager::defaultPreferences = prefs.get();
    platform::audio::SetHeadlessRun(false);
  }
  ~AudioSettings() override {
    AudioManager::defaultPreferences = nullptr;
    platform::audio::SetHeadlessRun(false);
  }
  AudioManager& MakeManager(std::vector<std::string> others = {}) {
    auto& o = world.CreateObject("Audio");
    auto m = std::make_unique<AudioManager>();
    // Extra channels are added before the manager is attached, so it knows them from its creation
    // on.
    for (auto& id : others) m->otherVolumeSettings.emplace_back(id);
    return static_cast<AudioManager&>(o.AttachComponent(std::move(m), true));
  }
  // The channel is chosen before attaching, because these components read their channel as soon as
  // they are created.
  template <class T>
  T& Make(scene::SceneObject& o, AudioComponentSettingType type) {
    auto c = std::make_unique<T>();
    c->type = type;
    return static_cast<T&>(o.AttachComponent(std::move(c), true));
  }

  std::unique_ptr<AudioSystem> audio;
  support::TempFolder folder{"audio"};
  std::filesystem::path file;
  std::unique_ptr<core::Preferences> prefs;
  // Declared last and therefore destroyed first, while the audio system and the preferences used
  // by its components still exist.
  scene::World world;
};

TEST_F(AudioSettings, AFirstRunHasEveryChannelOnAtFullLevel) {
  auto& m = MakeManager();
  EXPECT_EQ(AudioManager::Singleton, &m);
  for (const char* id : {"MASTER", "BGM", "SFX", "AMBIENT"}) {
    EXPECT_TRUE(m.GetVolumeIsOn(id)) << id;
    EXPECT_FLOAT_EQ(m.GetVolumeLevel(id), 1) << id;
  }
}

TEST_F(AudioSettings, ChoicesAreKeptUnderTheChannelKeysAndSaved) {
  auto& m = MakeManager({"VOICE"});
  m.SetVolumeIsOn("VOICE", false);
  m.SetVolumeLevel("VOICE", 0.3f);
  // Out of range on purpose: 7 is stored as 1.
  m.SetVolumeLevel("SFX", 7);
  // A second reader loads the file from disk, so the values must have been saved and not just held
  // in memory. The fallbacks passed below differ from the expected values, so a missing key fails
  // the test.
  core::Preferences reread(core::PreferencesSettings{file});
  EXPECT_EQ(reread.GetInt("SETTING_VOLUME_ON_VOICE", 1), 0);
  EXPECT_FLOAT_EQ(reread.GetFloat("SETTING_VOLUME_LEVEL_VOICE", 1), 0.3f);
  EXPECT_FLOAT_EQ(reread.GetFloat("SETTING_VOLUME_LEVEL_SFX", 0), 1) << "a level is kept within 0..1";
  // Switching off does not overwrite the stored level, which is why 0.3 returns once the channel
  // is on again.
  EXPECT_FLOAT_EQ(m.GetVolumeLevel("VOICE"), 0) << "off reads 0";
  m.SetVolumeIsOn("VOICE", true);
  EXPECT_FLOAT_EQ(m.GetVolumeLevel("VOICE"), 0.3f);

  // An unknown channel is ignored when written and reads as off and 0, and no key is created for
  // it.
  m.SetVolumeIsOn("NOPE", true);
  m.SetVolumeLevel("NOPE", 0.5f);
  EXPECT_FALSE(prefs->HasKey("SETTING_VOLUME_ON_NOPE"));
  EXPECT_FALSE(m.GetVolumeIsOn("NOPE"));
  EXPECT_EQ(m.GetVolumeLevel("NOPE"), 0);
}

TEST_F(AudioSettings, HeadlessRunsAreSilent) {
  auto& m = MakeManager();
  // Silence comes from the level alone, so the player's on flag is left as it was.
  platform::audio::SetHeadlessRun(true);
  EXPECT_EQ(m.GetVolumeLevel("MASTER"), 0);
  EXPECT_TRUE(m.GetVolumeIsOn("MASTER"));
}

TEST_F(AudioSettings, ASecondManagerRemovesItself) {
  auto& first = MakeManager();
  // The second manager must not take over the Singleton while it waits to be destroyed in the next
  // step. Destroying the first one then clears the pointer.
  auto second = MakeManager().Object().Handle();
  EXPECT_EQ(AudioManager::Singleton, &first);
  world.Step(0.01f);
  EXPECT_FALSE(second.IsAlive());
  world.Destroy(first.Object());
  world.Step(0.01f);
  EXPECT_EQ(AudioManager::Singleton, nullptr);
}

TEST_F(AudioSettings, MutingMusicSilencesItsSourceAndTheSliderKeepsTheLevel) {
  auto& m = MakeManager();
  m.SetVolumeLevel("BGM", 0.6f);
  auto& music = world.CreateObject("Music");
  auto& source = music.AddComponent<SoundSource>();
  // The clip is set before the setter is attached, since the setter starts the source on creation.
  source.clip = audio->LoadClip("sounds/long");
  auto& setter = Make<AudioSourceSetter>(music, AudioComponentSettingType::BGM);
  EXPECT_EQ(setter.Source(), &source);
  EXPECT_TRUE(source.IsPlaying()) << "plays on creation with the channel's volume";
  EXPECT_FLOAT_EQ(source.volume, 0.6f);

  auto& panel = world.CreateObject("Settings");
  auto& toggleObject = world.CreateObject("Toggle", &panel);
  auto& toggle = toggleObject.AddComponent<platform::widgets::Toggle>();
  Make<AudioToggle>(toggleObject, AudioComponentSettingType::BGM);
  auto& sliderObject = world.CreateObject("Slider", &panel);
  auto& slider = sliderObject.AddComponent<platform::widgets::Slider>();
  Make<AudioSlider>(sliderObject, AudioComponentSettingType::BGM);
  EXPECT_TRUE(toggle.IsOn());
  EXPECT_FLOAT_EQ(slider.Value(), 0.6f);

  toggle.SetIsOn(false);
  world.Step(0.01f);
  EXPECT_FLOAT_EQ(source.volume, 0) << "silent in the next frame";
  // Switching the panel off and on makes the slider read its channel again. It now shows 0, and
  // that display must not be stored, or the level of 0.6 would be lost.
  panel.SetActive(false);
  panel.SetActive(true);
  EXPECT_FLOAT_EQ(slider.Value(), 0) << "a muted channel shows 0";
  EXPECT_FLOAT_EQ(prefs->GetFloat("SETTING_VOLUME_LEVEL_BGM", 1), 0.6f) << "showing it did not store 0";
  // A level chosen while muted is stored but not heard, and it becomes the source's volume in the
  // frame after the toggle is switched on.
  slider.SetValue(0.2f);
  EXPECT_FALSE(m.GetVolumeIsOn("BGM")) << "moving the slider does not switch the channel on";
  toggle.SetIsOn(true);
  world.Step(0.01f);
  EXPECT_FLOAT_EQ(source.volume, 0.2f);
}

TEST_F(AudioSettings, RandomClipsAreDrawnEvenlyAndOneShotsUseTheChannel) {
  MakeManager().SetVolumeLevel("SFX", 0.5f);
  auto& o = world.CreateObject("Hit");
  auto setter = std::make_unique<AudioSourceSetter>();
  setter->type = AudioComponentSettingType::SFX;
  setter->playMode = AudioSourceSetter::PlayMode::PlayClipAtPoint;
  // Without this, creation would already play one clip and use up a random draw before the loop
  // starts.
  setter->playOnAwake = false;
  setter->random.Seed(7);
  // Two of the ids differ just by the file ending and still count as separate entries, so three
  // keys are expected below.
  setter->randomClipIds = {"sounds/long", "sounds/blip", "sounds/long.wav"};
  auto& s = static_cast<AudioSourceSetter&>(o.AttachComponent(std::move(setter), true));
  std::map<std::string, int> counts;
  for (int i = 0; i < 900; ++i) {
    s.Play();
    ++counts[audio->LastOneShot().Id()];
    // Stops each sound, so that 900 of them do not pile up.
    audio->StopAll();
  }
  ASSERT_EQ(counts.size(), 3u);
  // 900 draws over three clips average 300 each. The spread of such a count is about 14, so a
  // margin of 60 is wide, and the fixed seed makes the run repeatable.
  for (const auto& [id, n] : counts) EXPECT_NEAR(n, 300, 60) << id;
  EXPECT_FLOAT_EQ(audio->LastOneShotVolume(), 0.5f);

  int before = audio->OneShotCount();
  s.randomClips.clear();
  s.Play();
  EXPECT_EQ(audio->OneShotCount(), before) << "no clip anywhere: nothing plays";
}

TEST_F(AudioSettings, ComponentsWithoutAManagerReadOff) {
  auto& o = world.CreateObject("Toggle");
  auto& toggle = o.AddComponent<platform::widgets::Toggle>();
  // The toggle is put on without notifying, so reading off afterwards shows that the audio
  // component changed it.
  toggle.SetIsOnWithoutNotify(true);
  Make<AudioToggle>(o, AudioComponentSettingType::SFX);
  EXPECT_FALSE(toggle.IsOn());
  // With no manager there is nowhere to keep the choice, so no key may appear.
  toggle.SetIsOn(true);
  EXPECT_FALSE(prefs->HasKey("SETTING_VOLUME_ON_SFX"));
}

}  // namespace
}  // namespace qelvar::util
