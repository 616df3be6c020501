/*
 * Turns two fixed tables into loaded pictures and sounds, each row naming a file and the handle
 * variable to fill. prefetchResources hands over the picture paths ahead of time; loadResources
 * then sets the font and goes through both tables in order, stopping at the first failure. Handles
 * filled before a failure keep their new values.
 */
#include "core/Resources.h"

#include <algorithm>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/files/PngImage.h"
#include "platform/text/FontFace.h"

std::string dataPath(const std::string& gamePath) {
  std::string path = gamePath;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

namespace {
struct ImageFile {
  platform::ImageId* target;
  const char* path;
  int cellWidth, cellHeight, frames;
};

// cellWidth 0: a single image.
const ImageFile IMAGE_FILES[] = {
    {&backgroundImage, "D/BG.png", 0, 0, 1},
    {&planetImage, "D/P.png", 0, 0, 1},
    {&shipImage, "D/as.png", 32, 32, 4},
    {&gunImage, "D/ds.png", 0, 0, 1},
    {&barButtonsImage, "D/kh.png", 32, 32, 2},
    {&shotImage, "D/S.png", 32, 32, 2},
    {&pipImage, "D/lp.png", 0, 0, 1},
    {&shieldFlashImage, "D/S6x32.png", 32, 32, 6},
    {&explosionImage, "D/E7x64.png", 64, 64, 7},
};

struct SoundFile {
  platform::SoundId* target;
  const char* path;
};

// dataPath turns the backslashes here into slashes before loading, so "D\\so1.ogg" is opened as
// D/so1.ogg.
const SoundFile SOUND_FILES[] = {
    {&shotSounds[0], "D\\so1.ogg"}, {&shotSounds[1], "D\\so2.ogg"},
    {&shieldSound, "D\\si.ogg"},    {&explosionSound, "D\\ex.ogg"},
    {&hitSound, "D\\h.ogg"},
};
}  // namespace

void prefetchResources() {
  std::vector<std::string> paths;
  for (const ImageFile& file : IMAGE_FILES)
    paths.push_back(dataPath(file.path));
  platform::prefetchPngs(std::move(paths));
}

bool loadResources(std::string& error) {
  platform::Graphics& graphics = platform::backend().graphics();
  graphics.setFont(platform::FontFace::loadGameFont(24));
  for (const ImageFile& file : IMAGE_FILES) {
    std::string path = dataPath(file.path);
    platform::ImageId id =
        graphics.loadImage(path, file.cellWidth, file.cellHeight, error);
    if (id < 0) return false;
    // Extra frames pass, too few fail at start-up instead of at a later draw: explosionImage must
    // hold 7, since the explosion draws frames up to 6.
    if (graphics.frameCount(id) < file.frames) {
      error = path + ": expected " + std::to_string(file.frames) +
              " frames, the picture holds " +
              std::to_string(graphics.frameCount(id));
      return false;
    }
    *file.target = id;
  }
  for (const SoundFile& file : SOUND_FILES) {
    platform::SoundId id =
        platform::backend().audio().load(dataPath(file.path), error);
    if (id < 0) return false;
    *file.target = id;
  }
  return true;
}

void playSound(platform::SoundId sound) {
  platform::backend().audio().play(sound, EFFECT_VOLUME);
}
