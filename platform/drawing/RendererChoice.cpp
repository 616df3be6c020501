/*
 * Finds out whether the machine has a graphics device and what its OpenGL renderer is called, and
 * picks the kind of renderer from that. The decision uses only its arguments; the two functions
 * that look at the machine are separate.
 */
#include "platform/drawing/RendererChoice.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace platform {

bool isSoftwareRasteriser(const std::string& openGlRenderer) {
  std::string name = openGlRenderer;
  // Compared in lower case, so "LLVMpipe" is found as well. The cast to unsigned char matters
  // because tolower is undefined for negative values.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  for (const char* software :
       {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swr ",
        "lavapipe", "microsoft basic render"}) {
    if (name.find(software) != std::string::npos) return true;
  }
  return false;
}

RendererKind chooseRenderer(bool driverRequested, bool gpuDevicePresent,
                            const std::string& openGlRenderer) {
  if (driverRequested) return RendererKind::REQUESTED;
  if (!gpuDevicePresent || openGlRenderer.empty() ||
      isSoftwareRasteriser(openGlRenderer)) {
    return RendererKind::SOFTWARE;
  }
  return RendererKind::ACCELERATED;
}

// Looks for a render node, such as renderD128; an entry like card0 alone does not count. When the
// folder is missing, the loop has nothing to visit and the answer is false.
bool gpuDevicePresent() {
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

std::string probeOpenGlRenderer() {
  SDL_Window* window =
      SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1,
                       1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) return "";
  std::string name;
  if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
    using GetString = const unsigned char* (*)(unsigned int);
    // Fetched through SDL, so the program need not link OpenGL itself.
    auto getString =
        reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
    if (getString) {
      if (const unsigned char* text = getString(GL_RENDERER_NAME)) {
        // Copied while the context exists, because the characters belong to OpenGL.
        name = reinterpret_cast<const char*>(text);
      }
    }
    SDL_GL_DeleteContext(context);
  }
  SDL_DestroyWindow(window);
  return name;
}

}  // namespace platform
