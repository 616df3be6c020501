#pragma once
#include <string>

namespace platform {

using SoundId = int;  // -1: no sound

class Audio {
 public:
  virtual ~Audio() = default;
  // Loads an Ogg Vorbis file to play once. Returns -1 and fills error
  // (naming the file) when it is missing or cannot be decoded.
  virtual SoundId load(const std::string& path, std::string& error) = 0;
  // Starts the sound on a channel of its own and sets that channel's
  // volume (0..1) right after the start. Overlapping plays never cut each
  // other off.
  virtual void play(SoundId sound, float volume) = 0;
};

}  // namespace platform
