// Vortanox: a two-player hot-seat game for one window.
#include <cstdio>
#include <string>

#include "platform/Files.h"
#include "platform/SdlBackend.h"
#include "shell/Game.h"

int main() {
  // Data paths are relative to the program's own folder.
  if (!platform::enterProgramFolder()) {
    std::fputs("vortanox: cannot find the program's folder\n", stderr);
    return 1;
  }
  std::string error;
  auto backend = platform::SdlBackend::create("Vortanox", 512, 800, error);
  if (!backend) {
    std::fprintf(stderr,
                 "vortanox: %s. Vortanox needs a graphical display to run.\n",
                 error.c_str());
    return 1;
  }
  platform::installBackend(backend.get());
  if (!startUp(error)) {
    backend->showError("Vortanox", error);
    return 1;
  }
  for (;;) runFrame();
}
