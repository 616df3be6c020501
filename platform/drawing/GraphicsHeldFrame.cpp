// The frame that stands still behind the quit question: a copy of the
// game's own 512 x 800 frame, so it is the same in every window size, in
// fullscreen and on every renderer.
#include "platform/drawing/GraphicsImpl.h"

namespace platform {

void Graphics::holdFrame() {
  Impl& g = *impl_;
  g.flushDiscs();
  SDL_RenderFlush(g.renderer);
  if (g.surface) {
    // Software: the frame is a surface of our own; its pixels are copied.
    if (!g.heldFrame) {
      g.heldFrame =
          SDL_CreateTexture(g.renderer, g.surface->format->format,
                            SDL_TEXTUREACCESS_STATIC, g.width, g.height);
      if (!g.heldFrame) return;
      SDL_SetTextureBlendMode(g.heldFrame, SDL_BLENDMODE_NONE);
    }
    SDL_UpdateTexture(g.heldFrame, nullptr, g.surface->pixels,
                      g.surface->pitch);
    return;
  }
  // Accelerated: the frame is the texture the renderer draws into; it is
  // copied by the renderer itself.
  SDL_Texture* frame = SDL_GetRenderTarget(g.renderer);
  if (!frame) return;
  if (!g.heldFrame) {
    g.heldFrame =
        SDL_CreateTexture(g.renderer, SDL_PIXELFORMAT_ARGB8888,
                          SDL_TEXTUREACCESS_TARGET, g.width, g.height);
    if (!g.heldFrame) return;
    SDL_SetTextureBlendMode(g.heldFrame, SDL_BLENDMODE_NONE);
  }
  if (SDL_SetRenderTarget(g.renderer, g.heldFrame) == 0) {
    SDL_RenderCopy(g.renderer, frame, nullptr, nullptr);
  }
  SDL_SetRenderTarget(g.renderer, frame);
}

void Graphics::drawHeldFrame() {
  Impl& g = *impl_;
  if (!g.heldFrame || !g.drawing) return;
  g.clearPending = false;  // the copy replaces every pixel
  g.flushDiscs();
  g.touchAllRows();
  const SDL_Rect all{0, 0, g.width, g.height};
  SDL_RenderCopy(g.renderer, g.heldFrame, nullptr, &all);
}

}  // namespace platform
