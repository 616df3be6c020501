// make_assets: writes the data folder and the icons from tools/assets/.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "tools/assets/Canvas.h"
#include "tools/assets/Effects.h"
#include "tools/assets/Icons.h"
#include "tools/assets/Scenery.h"
#include "tools/assets/Ships.h"
#include "tools/assets/Sounds.h"

// Every picture and sound is drawn or synthesised by the makers, so the
// folder can be rebuilt from source at any time. Output must be
// byte-identical on every run: fixed seeds, no timestamps, a fixed Ogg
// serial number.
//
// Usage: make_assets <data folder> [<icon folder>]
int main(int argc, char **argv) {
  // argc counts the program name too, so 2 means a data folder alone and 3 adds the icon folder.
  // Wrong usage exits with 2, a failed step with 1.
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <data folder> [<icon folder>]\n", argv[0]);
    return 2;
  }
  // Icons come first: if they fail, the data folder is neither created nor touched.
  if (argc == 3 && !assets::writeIcons(argv[2])) return 1;
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  // With the error_code overload a failure is reported below instead of thrown, and a folder that
  // already exists is no error, so a rebuild can write into it.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make_assets: cannot create %s: %s\n", dir.c_str(),
                 ec.message().c_str());
    return 1;
  }

  // Holds the maker, not its image: nothing is drawn until the loop below calls draw.
  struct Picture {
    const char *name;
    std::function<assets::Image()> draw;
    bool alpha;
  };
  const Picture pictures[] = {{"BG.png", assets::makeBackground, false},
                              {"P.png", assets::makePlanet, true},
                              {"as.png", assets::makeShips, true},
                              {"ds.png", assets::makeDefender, true},
                              {"kh.png", assets::makeToolIcons, true},
                              {"S.png", assets::makeShots, true},
                              {"lp.png", assets::makePip, true},
                              {"S6x32.png", assets::makeShieldFlash, true},
                              {"E7x64.png", assets::makeExplosion, true}};
  struct Sound {
    const char *name;
    std::function<std::vector<float>()> synth;
  };
  const Sound sounds[] = {{"so1.ogg", assets::shipShot},
                          {"so2.ogg", assets::defenderShot},
                          {"si.ogg", assets::shieldHit},
                          {"ex.ogg", assets::explosionSound},
                          {"h.ogg", assets::hullHit}};

  // Both loops share this buffer, and writeFile gets all of it, so each encoder must replace what
  // the previous file left.
  std::vector<std::uint8_t> bytes;
  for (const Picture &pic : pictures) {
    const std::filesystem::path path = dir / pic.name;
    // The drawn image is a temporary that is gone before the file is written, so only one picture
    // is held at a time.
    if (!assets::encodePng(pic.draw(), pic.alpha, bytes)) {
      std::fprintf(stderr, "make_assets: cannot encode %s\n", path.c_str());
      // The first failure ends the run, and files already written stay: if kh.png fails, the four
      // pictures before it are in place and no sound has been written.
      return 1;
    }
    if (!assets::writeFile(path, bytes)) {
      // errno must still be the one writeFile left, so make no other call in between.
      std::fprintf(stderr, "make_assets: cannot write %s: %s\n", path.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  for (const Sound &snd : sounds) {
    const std::filesystem::path path = dir / snd.name;
    if (!assets::encodeSound(snd.synth(), bytes)) {
      std::fprintf(stderr, "make_assets: cannot encode %s\n", path.c_str());
      return 1;
    }
    if (!assets::writeFile(path, bytes)) {
      std::fprintf(stderr, "make_assets: cannot write %s: %s\n", path.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
