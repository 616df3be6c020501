/*
 * Decodes a whole Ogg Vorbis file and discards the sound, to learn whether it opens, decodes
 * without error and yields any audio. A failure puts the path and reason in error; success leaves
 * error untouched.
 */
#include "platform/OggCheck.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>

namespace platform {

bool checkOggVorbis(const std::string& path, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path + ": cannot open file";
    return false;
  }
  OggVorbis_File vorbis;
  // On success the decoder owns the FILE and closes it in ov_clear.
  if (ov_open_callbacks(file, &vorbis, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
    std::fclose(file);
    error = path + ": not an Ogg Vorbis sound";
    return false;
  }
  char buffer[4096];
  int section = 0;
  long samples = 0;
  for (;;) {
    long n = ov_read(&vorbis, buffer, sizeof buffer, 0, 2, 1, &section);
    if (n == 0) break;
    if (n < 0) {
      ov_clear(&vorbis);
      error = path + ": corrupt Ogg Vorbis data";
      return false;
    }
    // ov_read returns bytes of 16-bit PCM, so this total is in bytes; only its being zero matters.
    samples += n;
  }
  ov_clear(&vorbis);
  if (samples == 0) {
    error = path + ": the sound is empty";
    return false;
  }
  return true;
}

}  // namespace platform
