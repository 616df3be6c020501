/*
 * Holds the one installed backend without owning it; asking for it before installBackend has run
 * aborts the program.
 */
#include "platform/backend/Backend.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
Backend* current = nullptr;
}

Backend& backend() {
  if (!current) {
    std::fputs("vortanox: no platform backend installed\n", stderr);
    std::abort();
  }
  return *current;
}

void installBackend(Backend* b) { current = b; }

}  // namespace platform
