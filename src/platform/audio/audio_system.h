#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qelvar::platform::audio {

// A loaded sound. Copies share the data; an empty clip (a missing file) plays nothing.
class AudioClip {
 public:
  AudioClip() = default;
  const std::string& Id() const { return id_; }
  bool IsEmpty() const { return !data_; }
  explicit operator bool() const { return !IsEmpty(); }
  bool operator==(const AudioClip& o) const { return data_ == o.data_ && id_ == o.id_; }

 private:
  friend class AudioSystem;
  struct Data;
  std::string id_;
  std::shared_ptr<Data> data_;
};

struct AudioSettings {
  std::filesystem::path contentDir;  // clip ids ("sounds/hit") are found below it, as .wav then .ogg
  int voices = 32;                   // sounds playing at once
  int frequency = 44100;
  bool openDevice = true;            // false: run silent on purpose
};

// One per run, on the main thread. Without an audio device every call is a harmless no-op:
// clips load as empty and nothing plays.
class AudioSystem {
 public:
  explicit AudioSystem(AudioSettings settings = {});
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // The live system, for components; null when none was made.
  static AudioSystem* Current();

  bool HasDevice() const { return open_; }

  // Cached by id; a missing or unreadable file logs one warning and gives an empty clip.
  AudioClip LoadClip(std::string_view id);

  // Starts a clip on a free voice; -1 when nothing plays (no device, empty clip, all voices busy).
  int Play(const AudioClip& clip, float volume, bool loop = false);
  void SetVolume(int voice, float volume);  // 0..1
  void Stop(int voice);
  void StopAll();
  // True while `voice` still plays `clip` (a voice is reused once it ends).
  bool IsPlaying(int voice, const AudioClip& clip) const;
  int PlayingCount() const;

  // A sound that nothing stops or follows; counted even when silent, so that tests and the
  // headless game can see what would have been heard.
  void PlayOneShot(const AudioClip& clip, float volume);
  int OneShotCount() const { return oneShots_; }
  const AudioClip& LastOneShot() const { return lastOneShot_; }
  float LastOneShotVolume() const { return lastOneShotVolume_; }

 private:
  AudioSettings settings_;
  bool open_ = false;
  bool subsystem_ = false;
  std::unordered_map<std::string, AudioClip> clips_;
  int oneShots_ = 0;
  AudioClip lastOneShot_;
  float lastOneShotVolume_ = 0;
};

// Whether the run has no display at all (the game's --headless mode); set once by the program.
void SetHeadlessRun(bool headless);
bool IsHeadlessRun();

}  // namespace qelvar::platform::audio
