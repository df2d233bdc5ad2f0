/*
 * Wraps SDL_mixer behind clips with ids and numbered voices. The constructor opens the device,
 * LoadClip decodes a file into a chunk shared by all copies of the clip, and Play puts that chunk
 * on a voice whose number the caller uses later. Voice numbers are reused, so IsPlaying also
 * compares the chunk. If the device does not open, open_ stays false and the playing calls do
 * nothing.
 */
#include "platform/audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/core/log.h"

namespace qelvar::platform::audio {
namespace {

AudioSystem* g_current = nullptr;
bool g_headless = false;

// Maps 0..1 to the mixer's 0..128 and clamps beyond it: 0.5 gives 64, 1.5 gives 128 and -1 gives
// 0.
int ToMixVolume(float volume) {
  if (!(volume > 0)) return 0;  // NaN too
  return static_cast<int>(std::lround(std::min(volume, 1.0f) * MIX_MAX_VOLUME));
}

// Keeps ids relative to the content directory: joining an absolute path would replace that
// directory. The ".." test looks at the whole text, so "hit..2" is refused too.
bool SafeClipId(std::string_view id) {
  return !id.empty() && id.front() != '/' && id.find("..") == std::string_view::npos &&
         id.find(':') == std::string_view::npos;
}

bool ReadFile(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

struct AudioClip::Data {
  Mix_Chunk* chunk = nullptr;
  ~Data() {
    if (chunk) Mix_FreeChunk(chunk);
  }
};

AudioSystem::AudioSystem(AudioSettings settings) : settings_(std::move(settings)) {
  if (!g_current) g_current = this;
  if (!settings_.openDevice) return;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    core::LogWarning(std::string("No audio device, running silent: ") + SDL_GetError());
    return;
  }
  // Kept apart from open_, so that the destructor still quits the subsystem when the mixer fails
  // to open.
  subsystem_ = true;
  if (Mix_OpenAudio(settings_.frequency, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    core::LogWarning(std::string("No audio device, running silent: ") + Mix_GetError());
    return;
  }
  open_ = true;
  Mix_AllocateChannels(std::max(1, settings_.voices));
}

AudioSystem::~AudioSystem() {
  if (open_) Mix_HaltChannel(-1);
  clips_.clear();  // chunks are freed while the mixer is still open
  if (open_) Mix_CloseAudio();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // With no subsystem left in use, this frees SDL's per-thread error text too.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  if (g_current == this) g_current = nullptr;
}

AudioSystem* AudioSystem::Current() { return g_current; }

AudioClip AudioSystem::LoadClip(std::string_view id) {
  std::string key(id);
  // Failures are cached as empty clips as well, which is why a bad id warns once and is not looked
  // up on disk again.
  if (auto it = clips_.find(key); it != clips_.end()) return it->second;
  AudioClip clip;
  clip.id_ = key;
  if (!open_) return clips_[key] = clip;  // silent: nothing to decode into
  if (!SafeClipId(id)) {
    core::LogWarning("Sound id not allowed: '" + key + "'");
    return clips_[key] = clip;
  }
  std::filesystem::path base = settings_.contentDir / key;
  std::vector<std::filesystem::path> candidates;
  // "sounds/hit" tries hit.wav, then hit.ogg; "sounds/hit.ogg" tries only itself.
  if (base.has_extension()) {
    candidates.push_back(base);
  } else {
    candidates = {base.string() + ".wav", base.string() + ".ogg"};
  }
  for (const auto& path : candidates) {
    std::string bytes;
    if (!ReadFile(path, bytes)) continue;
    // The mixer keeps its stream when a load fails; ours is closed here either way.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 0) : nullptr;
    if (rw) SDL_RWclose(rw);
    // A file that exists but does not decode ends the search, so a broken .wav is not replaced by
    // an .ogg beside it.
    if (!chunk) {
      core::LogWarning("Sound '" + path.string() + "' cannot be read: " + Mix_GetError());
      return clips_[key] = clip;
    }
    clip.data_ = std::make_shared<AudioClip::Data>();
    clip.data_->chunk = chunk;
    return clips_[key] = clip;
  }
  core::LogWarning("Sound not found: '" + key + "'");
  return clips_[key] = clip;
}

int AudioSystem::Play(const AudioClip& clip, float volume, bool loop) {
  if (!open_ || clip.IsEmpty()) return -1;
  int voice = Mix_PlayChannel(-1, clip.data_->chunk, loop ? -1 : 0);
  // A voice keeps the volume of its previous sound, so it is set on every start.
  if (voice >= 0) Mix_Volume(voice, ToMixVolume(volume));
  return voice;
}

void AudioSystem::SetVolume(int voice, float volume) {
  // The mixer takes -1 as every channel, so the -1 of a failed Play must not get through here or
  // in Stop.
  if (open_ && voice >= 0) Mix_Volume(voice, ToMixVolume(volume));
}

void AudioSystem::Stop(int voice) {
  if (open_ && voice >= 0) Mix_HaltChannel(voice);
}

void AudioSystem::StopAll() {
  if (open_) Mix_HaltChannel(-1);
}

bool AudioSystem::IsPlaying(int voice, const AudioClip& clip) const {
  if (!open_ || voice < 0 || clip.IsEmpty()) return false;
  // Both tests are needed: the mixer can still report the last chunk of a voice that has finished.
  return Mix_Playing(voice) != 0 && Mix_GetChunk(voice) == clip.data_->chunk;
}

void AudioSystem::PlayOneShot(const AudioClip& clip, float volume) {
  // Recorded before Play, so the count rises even when no voice starts.
  ++oneShots_;
  lastOneShot_ = clip;
  lastOneShotVolume_ = volume;
  Play(clip, volume, false);
}

int AudioSystem::PlayingCount() const { return open_ ? Mix_Playing(-1) : 0; }

void SetHeadlessRun(bool headless) { g_headless = headless; }
bool IsHeadlessRun() { return g_headless; }

}  // namespace qelvar::platform::audio
