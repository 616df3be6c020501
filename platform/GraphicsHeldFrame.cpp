// The frame that stands still behind the quit question.
#include <algorithm>
#include <vector>

#include "platform/GraphicsImpl.h"

namespace platform {

void Graphics::holdFrame() {
  Impl& g = *impl_;
  g.flushDiscs();
  SDL_RenderFlush(g.renderer);
  if (g.heldFrame) {
    SDL_DestroyTexture(g.heldFrame);
    g.heldFrame = nullptr;
  }
  // After a present only the software renderer is sure to still hold the
  // frame; the copy is read in the output's pixels, as shown.
  if (!g.software && !g.surface) return;
  // The frame fills the viewport, in output pixels. Its size is known
  // only to within a pixel from the renderer's logical viewport and
  // scale, so the read goes into a buffer the size of the whole output
  // (which the viewport never exceeds), rows that far apart.
  int outW = 0, outH = 0;
  if (SDL_GetRendererOutputSize(g.renderer, &outW, &outH) != 0 || outW <= 0 ||
      outH <= 0) {
    return;
  }
  SDL_Rect view;
  float scaleX = 1.0f, scaleY = 1.0f;
  SDL_RenderGetViewport(g.renderer, &view);
  SDL_RenderGetScale(g.renderer, &scaleX, &scaleY);
  const int w = std::min(
      outW, static_cast<int>(static_cast<float>(view.w) * scaleX + 0.5f));
  const int h = std::min(
      outH, static_cast<int>(static_cast<float>(view.h) * scaleY + 0.5f));
  if (w <= 0 || h <= 0) return;
  std::vector<Uint32> pixels(static_cast<std::size_t>(outW) * outH);
  if (SDL_RenderReadPixels(g.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                           pixels.data(), outW * 4) != 0) {
    return;
  }
  g.heldFrame = SDL_CreateTexture(g.renderer, SDL_PIXELFORMAT_ARGB8888,
                                  SDL_TEXTUREACCESS_STATIC, w, h);
  if (!g.heldFrame) return;
  SDL_UpdateTexture(g.heldFrame, nullptr, pixels.data(), outW * 4);
  SDL_SetTextureBlendMode(g.heldFrame, SDL_BLENDMODE_NONE);
}

void Graphics::drawHeldFrame() {
  Impl& g = *impl_;
  if (!g.heldFrame || !g.drawing) return;
  g.clearPending = false;  // the copy replaces every pixel
  g.flushDiscs();
  const SDL_Rect all{0, 0, g.width, g.height};
  SDL_RenderCopy(g.renderer, g.heldFrame, nullptr, &all);
}

}  // namespace platform
