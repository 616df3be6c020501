// Layers: a still picture drawn once and copied into the frames after it.
// The software frame is a surface of our own, so a layer is a copy of its
// pixels; copying it back costs less than a tenth of drawing a blended
// picture or a grid of lines again.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/drawing/GraphicsImpl.h"

namespace platform {

bool Graphics::Impl::keepsLayers() const {
  return drawing && !preparing && !straightforward && surface &&
         !SDL_MUSTLOCK(surface);
}

bool Graphics::drawLayer(int layer, std::uint64_t key) {
  Impl& g = *impl_;
  if (!g.keepsLayers() || layer < 0 ||
      static_cast<std::size_t>(layer) >= g.layers.size()) {
    return false;
  }
  const Impl::Layer& kept = g.layers[static_cast<std::size_t>(layer)];
  if (!kept.kept || kept.key != key) return false;
  // The copy replaces every pixel: a pending clear is left out. What is
  // queued would land on top of the copy; it belongs below it.
  g.clearPending = false;
  g.flushDiscs();
  SDL_RenderFlush(g.renderer);
  const int height = g.surface->h;
  // The frame still holds this layer where nothing was drawn since.
  const bool onlyDrawnRows =
      g.layerInFrame == layer && g.keyInFrame == key && !g.allSinceLayer &&
      g.rowsSinceLayer.size() == static_cast<std::size_t>(height) &&
      g.rowsSinceShown.size() == static_cast<std::size_t>(height);
  const auto rowBytes = static_cast<std::size_t>(g.surface->w) * 4;
  auto* to = static_cast<std::uint8_t*>(g.surface->pixels);
  for (int y = 0; y < height; ++y) {
    const auto row = static_cast<std::size_t>(y);
    if (onlyDrawnRows) {
      if (!g.rowsSinceLayer[row]) continue;
      g.rowsSinceShown[row] = 1;
    }
    std::memcpy(to + static_cast<std::ptrdiff_t>(y) * g.surface->pitch,
                kept.pixels.data() + rowBytes * row, rowBytes);
  }
  if (!onlyDrawnRows) g.allSinceShown = true;
  g.rowsSinceLayer.assign(static_cast<std::size_t>(height), 0);
  g.allSinceLayer = false;
  g.layerInFrame = layer;
  g.keyInFrame = key;
  return true;
}

void Graphics::keepLayer(int layer, std::uint64_t key) {
  Impl& g = *impl_;
  if (!g.keepsLayers() || layer < 0) return;
  if (static_cast<std::size_t>(layer) >= g.layers.size()) {
    g.layers.resize(static_cast<std::size_t>(layer) + 1);
  }
  g.flushDiscs();  // also a pending clear
  g.settleClear();
  SDL_RenderFlush(g.renderer);
  Impl::Layer& kept = g.layers[static_cast<std::size_t>(layer)];
  const auto rowBytes = static_cast<std::size_t>(g.surface->w) * 4;
  kept.pixels.resize(rowBytes * static_cast<std::size_t>(g.surface->h));
  const auto* from = static_cast<const std::uint8_t*>(g.surface->pixels);
  for (int y = 0; y < g.surface->h; ++y) {
    std::memcpy(kept.pixels.data() + rowBytes * static_cast<std::size_t>(y),
                from + static_cast<std::ptrdiff_t>(y) * g.surface->pitch,
                rowBytes);
  }
  kept.key = key;
  kept.kept = true;
  g.rowsSinceLayer.assign(static_cast<std::size_t>(g.surface->h), 0);
  g.allSinceLayer = false;
  g.layerInFrame = layer;
  g.keyInFrame = key;
}

void Graphics::Impl::touchRows(float top, float bottom) {
  if (top > bottom) std::swap(top, bottom);
  if (!(top == top) || !(bottom == bottom)) {  // NaN
    touchAllRows();
    return;
  }
  // The software renderer truncates positions; lines and discs reach a
  // pixel past their end.
  const float margin = 2.0f;
  const float first = std::max(top - margin, 0.0f);
  const float end =
      std::min(bottom + margin + 1.0f, static_cast<float>(height));
  if (!(first < end)) return;
  const auto size = static_cast<std::size_t>(height);
  if (rowsSinceLayer.size() != size) rowsSinceLayer.assign(size, 1);
  if (rowsSinceShown.size() != size) rowsSinceShown.assign(size, 1);
  const auto from = static_cast<std::size_t>(first);
  const auto to = std::min(size, static_cast<std::size_t>(std::ceil(end)));
  std::fill(rowsSinceLayer.begin() + static_cast<std::ptrdiff_t>(from),
            rowsSinceLayer.begin() + static_cast<std::ptrdiff_t>(to), 1);
  std::fill(rowsSinceShown.begin() + static_cast<std::ptrdiff_t>(from),
            rowsSinceShown.begin() + static_cast<std::ptrdiff_t>(to), 1);
}

void Graphics::setFrameHook(FrameHook hook) {
  impl_->frameHook = std::move(hook);
}

}  // namespace platform
