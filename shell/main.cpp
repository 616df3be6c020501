// Vortanox: a two-player hot-seat game for one window.
#include <cstdio>
#include <string>

#include "core/Resources.h"
#include "platform/files/Files.h"
#include "platform/quit/EndSignals.h"
#include "platform/window/SdlBackend.h"
#include "platform/window/WindowState.h"
#include "shell/Game.h"

#ifndef VORTANOX_INSTALLED_DATA
#define VORTANOX_INSTALLED_DATA ""
#endif
#ifndef VORTANOX_INSTALLED_DATA_ABSOLUTE
#define VORTANOX_INSTALLED_DATA_ABSOLUTE ""
#endif

int main() {
  // Data paths are relative to the folder holding D: the program's own
  // folder in a build, the installed data folder otherwise (found relative
  // to the program first, so a moved installation still works).
  const platform::DataPlace place = platform::enterDataFolder(
      {VORTANOX_INSTALLED_DATA, VORTANOX_INSTALLED_DATA_ABSOLUTE});
  // The pictures decode on a second core while the window opens.
  prefetchResources();
  std::string error;
  // Fullscreen and the window's size are kept in the per-user folder.
  auto backend = platform::SdlBackend::create("Vortanox", 512, 800, error,
                                              platform::windowStatePath());
  if (!backend) {
    std::fprintf(stderr,
                 "vortanox: %s. Vortanox needs a graphical display to run.\n",
                 error.c_str());
    return 1;
  }
  platform::installBackend(backend.get());
  platform::installEndSignals();
  // An installed data folder is shared by everyone (and often read-only):
  // settings then live in the per-user folder.
  if (!startUp(error, place == platform::DataPlace::INSTALLED)) {
    backend->showError("Vortanox", error);
    return 1;
  }
  for (;;) runFrame();
}
