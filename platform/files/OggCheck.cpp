#include "platform/files/OggCheck.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>

namespace platform {
namespace {

// True when the file holds a complete Ogg page that ends the stream. A
// file cut short still decodes up to its last whole page, but has lost
// that page.
bool hasEndOfStream(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  bool found = false;
  for (;;) {
    ogg_page page;
    int result = ogg_sync_pageout(&sync, &page);
    if (result == 1) {
      if (ogg_page_eos(&page)) found = true;
      continue;
    }
    if (result < 0) continue;  // skipped bytes that are not a page
    char* buffer = ogg_sync_buffer(&sync, 4096);
    std::size_t n = std::fread(buffer, 1, 4096, file);
    if (n == 0) break;
    ogg_sync_wrote(&sync, static_cast<long>(n));
  }
  ogg_sync_clear(&sync);
  std::fclose(file);
  return found;
}

}  // namespace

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
    samples += n;
  }
  ov_clear(&vorbis);
  if (samples == 0) {
    error = path + ": the sound is empty or cut short";
    return false;
  }
  if (!hasEndOfStream(path)) {
    error = path + ": the sound is cut short (no end of stream)";
    return false;
  }
  return true;
}

}  // namespace platform
