// The particles' discs: blended straight into the software renderer's
// frame from a queue (tile by tile, shared with the helper thread in the
// busiest frames), or gathered into one batch of triangles on accelerated
// renderers.
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/drawing/GraphicsImpl.h"
#include "platform/pixels/PixelKernels.h"
#include "platform/threads/HelperThread.h"

namespace platform {

bool Graphics::Impl::blendDisc(float x, float y, int w, int h) {
  // Only the case the particles make: upright, unscaled, alpha-blended and
  // faded or coloured (an unmodified copy rounds another way: see above).
  if (batchOnSoftware || state.rotation != 0.0f || state.scaleX != 1.0f ||
      state.scaleY != 1.0f || state.blend != BlendMode::ALPHA) {
    return false;
  }
  const pixels::Modulation mod{static_cast<std::uint32_t>(state.red),
                               static_cast<std::uint32_t>(state.green),
                               static_cast<std::uint32_t>(state.blue),
                               alphaByte(state.alpha)};
  if ((mod.red & mod.green & mod.blue & mod.alpha) == 255) return false;
  if (!keepsDerived() || !direct) return false;
  if (!(std::fabs(x) < COPY_LIMIT && std::fabs(y) < COPY_LIMIT)) return false;
  // The copy's width and height as drawTexture works them out, which float
  // rounding can make a pixel short: SDL then stretches the disc to that
  // footprint before blending it, and the mask is made from that stretch.
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const int footW = static_cast<int>(std::fabs((x + fw) - x));
  const int footH = static_cast<int>(std::fabs((y + fh) - y));
  if (footW <= 0 || footH <= 0) return false;
  const int keyW = w | footW << 16, keyH = h | footH << 16;
  if (!lastMask || lastMaskW != keyW || lastMaskH != keyH) {
    auto key = std::make_pair(keyW, keyH);
    auto it = discMasks.find(key);
    if (it == discMasks.end()) {
      const Texture* texture = disc(w, h);
      if (!texture || texture->rgba.empty()) return false;
      std::vector<std::uint8_t> stretched;
      const std::uint8_t* rgba = texture->rgba.data();
      if (footW != w || footH != h) {
        stretched = stretchLinear(*texture, footW, footH);
        rgba = stretched.empty() ? nullptr : stretched.data();
      }
      DiscMask mask;
      mask.width = footW;
      mask.height = footH;
      // Blended as a white picture: a stretch that is not white everywhere
      // is left to the copy.
      mask.usable = rgba != nullptr;
      for (int py = 0; mask.usable && py < footH; ++py) {
        for (int px = 0; px < footW; ++px) {
          const std::uint8_t* pixel =
              rgba + (static_cast<std::size_t>(py) * footW + px) * 4;
          const std::uint8_t cover = pixel[3];
          if (cover == 0) continue;
          if ((pixel[0] & pixel[1] & pixel[2]) != 255) mask.usable = false;
          auto level = std::find(mask.levels.begin(), mask.levels.end(), cover);
          if (level == mask.levels.end()) {
            mask.levels.push_back(cover);
            level = mask.levels.end() - 1;
          }
          mask.pixels.push_back(
              {static_cast<std::int16_t>(px), static_cast<std::int16_t>(py),
               static_cast<std::uint8_t>(level - mask.levels.begin())});
        }
      }
      // A disc's covered pixels in a row are contiguous.
      if (footW <= pixels::MAX_RUN) {
        for (const DiscMask::Pixel& p : mask.pixels) {
          if (mask.runs.empty() || mask.runs.back().dy != p.dy) {
            mask.runs.push_back({p.dy, p.dx, 0, {}, {}});
          }
          DiscMask::Run& run = mask.runs.back();
          if (p.dx != run.dx + run.count) {
            mask.runs.clear();
            break;
          }
          run.cover[run.count++] = mask.levels[p.level];
        }
      }
      it = discMasks.emplace(key, std::move(mask)).first;
      DiscMask& kept = it->second;
      const int runCount = static_cast<int>(kept.runs.size());
      kept.shape = {kept.runs.data(), runCount, kept.width, kept.height,
                    pixels::numberDiscLevels(kept.runs.data(), runCount)};
    }
    lastMask = &it->second;
    lastMaskW = keyW;
    lastMaskH = keyH;
  }
  if (!lastMask->usable) return false;
  w = lastMask->width;
  h = lastMask->height;
  if (mod.alpha == 0) return true;
  const int left = static_cast<int>(x), top = static_cast<int>(y);
  const pixels::Clip clip = discClip();
  if (std::max(left, clip.x0) >= std::min(left + w, clip.x1) ||
      std::max(top, clip.y0) >= std::min(top + h, clip.y1)) {
    return true;
  }
  if (lastMask->runs.empty()) {
    // After everything drawn before it.
    flushDiscs();
    SDL_RenderFlush(renderer);
    blendMaskPixels(*lastMask, left, top, mod);
    return true;
  }
  queuedDiscs.push_back({left, top, mod.rgba(), &lastMask->shape});
  return true;
}

namespace {
// The frame is blended tile by tile, so that the pixels being worked on
// stay in the processor's cache; within a tile the discs keep their order.
constexpr int TILE_W = 512;
constexpr int TILE_H = 32;
// Frames with at least this many disc entries share them with the helper
// thread (below, waking it costs more than it saves).
constexpr std::size_t SHARED_DISCS = 3000;
}  // namespace

void Graphics::Impl::blendMaskPixels(const DiscMask& mask, int left, int top,
                                     const pixels::Modulation& mod) {
  const std::uint32_t alphaMask = discAlphaMask();
  auto* base = static_cast<std::uint8_t*>(direct->pixels);
  const int pitch = direct->pitch;
  const pixels::Clip clip = discClip();
  const int levelCount = static_cast<int>(mask.levels.size());
  pixels::DiscLevels levels;
  pixels::discLevels(mask.levels.data(), levelCount, mod, levels);
  for (const DiscMask::Pixel& p : mask.pixels) {
    const int px = left + p.dx, py = top + p.dy;
    if (px < clip.x0 || px >= clip.x1 || py < clip.y0 || py >= clip.y1) {
      continue;
    }
    auto* d = reinterpret_cast<std::uint32_t*>(
                  base + static_cast<std::ptrdiff_t>(py) * pitch) +
              px;
    pixels::blendDiscPixel(d, levels.source[p.level], levels.keep[p.level],
                           alphaMask);
  }
}

bool Graphics::Impl::batchDisc(float x, float y, float w, float h) {
  // On a GPU each copy is a draw call of its own: discs are gathered into
  // one list of triangles instead, drawn in order by one call.
  if (software && !batchOnSoftware) return false;
  if (straightforward || state.rotation != 0.0f ||
      state.blend != BlendMode::ALPHA) {
    return false;
  }
  const Uint8 alpha = alphaByte(state.alpha);
  if (alpha == 0) return true;
  Texture* texture =
      disc(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
  if (!texture || !texture->sdl) return false;
  if (batchTexture && batchTexture != texture) flushBatch();
  batchTexture = texture;
  // Scaled about the first corner, as every copy is.
  const float x1 = x + state.scaleX * w, y1 = y + state.scaleY * h;
  const SDL_Color colour{static_cast<Uint8>(state.red),
                         static_cast<Uint8>(state.green),
                         static_cast<Uint8>(state.blue), alpha};
  const int first = static_cast<int>(batchVertices.size());
  batchVertices.push_back({{x, y}, colour, {0, 0}});
  batchVertices.push_back({{x1, y}, colour, {1, 0}});
  batchVertices.push_back({{x1, y1}, colour, {1, 1}});
  batchVertices.push_back({{x, y1}, colour, {0, 1}});
  for (int corner : {0, 1, 2, 0, 2, 3}) batchIndices.push_back(first + corner);
  return true;
}

void Graphics::Impl::flushBatch() {
  if (batchVertices.empty()) return;
  // The vertex colours carry the colour and alpha.
  setCopyState(*batchTexture, 255, 255, 255, 255, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(renderer, batchTexture->sdl, batchVertices.data(),
                     static_cast<int>(batchVertices.size()),
                     batchIndices.data(),
                     static_cast<int>(batchIndices.size()));
  batchVertices.clear();
  batchIndices.clear();
  batchTexture = nullptr;
}

void Graphics::Impl::flushDiscs() {
  settleClear();
  flushBatch();
  if (queuedDiscs.empty()) return;
  // What SDL has queued lands first.
  SDL_RenderFlush(renderer);
  auto* base = static_cast<std::uint8_t*>(direct->pixels);
  const int pitch = direct->pitch;
  const std::uint32_t alphaMask = discAlphaMask();
  const pixels::Clip clip = discClip();
  const int x0 = clip.x0, y0 = clip.y0, x1 = clip.x1, y1 = clip.y1;
  // One thread blends the discs in their order as they come (a battle's
  // particles lie along its ships' trails, so the frame's pixels are
  // already met close together); sorting them into bands only pays where
  // the bands are shared with the helper thread.
  if (!helper || queuedDiscs.size() < SHARED_DISCS) {
    pixels::blendDiscs(base, pitch, queuedDiscs.data(),
                       static_cast<int>(queuedDiscs.size()), alphaMask, clip);
    queuedDiscs.clear();
    return;
  }
  // Sorted into tiles by counting, keeping the order within each tile.
  const int tilesX = (x1 - x0 + TILE_W - 1) / TILE_W;
  const int tilesY = (y1 - y0 + TILE_H - 1) / TILE_H;
  tileStart.assign(static_cast<std::size_t>(tilesX) * tilesY + 1, 0);
  auto forTiles = [&](const QueuedDisc& q, auto&& f) {
    const int tx0 = (std::max(q.left, x0) - x0) / TILE_W;
    const int ty0 = (std::max(q.top, y0) - y0) / TILE_H;
    const int tx1 = (std::min(q.left + q.shape->width, x1) - 1 - x0) / TILE_W;
    const int ty1 = (std::min(q.top + q.shape->height, y1) - 1 - y0) / TILE_H;
    for (int ty = ty0; ty <= ty1; ++ty) {
      for (int tx = tx0; tx <= tx1; ++tx) f(ty * tilesX + tx);
    }
  };
  for (const QueuedDisc& q : queuedDiscs) {
    forTiles(q, [&](int tile) { ++tileStart[tile + 1]; });
  }
  for (std::size_t t = 1; t < tileStart.size(); ++t) {
    tileStart[t] += tileStart[t - 1];
  }
  tileDiscs.resize(tileStart.back());
  tileFill.assign(tileStart.begin(), tileStart.end() - 1);
  for (const QueuedDisc& q : queuedDiscs) {
    forTiles(q, [&](int tile) { tileDiscs[tileFill[tile]++] = q; });
  }
  const auto blendTileRows = [&](int firstRow, int endRow) {
    for (int ty = firstRow; ty < endRow; ++ty) {
      for (int tx = 0; tx < tilesX; ++tx) {
        const int tile = ty * tilesX + tx;
        const int cx0 = x0 + tx * TILE_W, cy0 = y0 + ty * TILE_H;
        const pixels::Clip tileClip{cx0, cy0, std::min(cx0 + TILE_W, x1),
                                    std::min(cy0 + TILE_H, y1)};
        pixels::blendDiscs(
            base, pitch, tileDiscs.data() + tileStart[tile],
            static_cast<int>(tileStart[tile + 1] - tileStart[tile]), alphaMask,
            tileClip);
      }
    }
  };
  if (helper && tileDiscs.size() >= SHARED_DISCS && tilesY > 1) {
    // Two bands of tile rows with about as many discs each; a tile's
    // pixels belong to one band only, so each band blends its discs in
    // their order and the frame is the same as from one thread.
    const std::uint32_t half = tileStart.back() / 2;
    int middle = 1;
    while (middle < tilesY - 1 &&
           tileStart[static_cast<std::size_t>(middle) * tilesX] < half) {
      ++middle;
    }
    helper->run([&](int part) {
      if (part == 0) {
        blendTileRows(0, middle);
      } else {
        blendTileRows(middle, tilesY);
      }
    });
  } else {
    blendTileRows(0, tilesY);
  }
  queuedDiscs.clear();
}

}  // namespace platform
