#pragma once
// The types of platform/audio, named for headers that only point at them.

namespace qelvar::platform::audio {

class AudioClip;
class AudioSystem;
class SoundSource;
struct AudioSettings;

}  // namespace qelvar::platform::audio
