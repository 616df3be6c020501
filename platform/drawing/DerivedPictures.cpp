// Turned, mirrored and scaled pictures as the software renderer draws
// them, made once and then copied 1:1; kept within a budget of memory and
// entries, the least recently used going first.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/drawing/GraphicsImpl.h"
#include "platform/drawing/PicturePreparer.h"

namespace platform {

namespace {
// Derived pictures up to this many pixels keep theirs for blending without
// SDL.
constexpr int SMALL_PICTURE = 128 * 128;
bool keepsSmall(int w, int h) { return w * h <= SMALL_PICTURE; }
// Limits of the kept derived pictures: memory (textures) and entries.
constexpr std::size_t DERIVED_BUDGET = 64u << 20;
constexpr std::size_t DERIVED_COUNT = 4096;
// New derived pictures per frame; further copies in the frame are left to
// SDL (a picture drawn at ever new sub-pixel offsets would otherwise be
// made anew for every copy).
constexpr int DERIVED_PER_FRAME = 64;
}  // namespace

std::size_t Graphics::Impl::KeyHash::operator()(const TurnKey& k) const {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.source);
  for (std::uint64_t v :
       {std::uint64_t{k.angleBits}, std::uint64_t{k.centreXBits},
        std::uint64_t{k.centreYBits}, static_cast<std::uint64_t>(k.flip),
        static_cast<std::uint64_t>(k.width) << 32 |
            static_cast<std::uint32_t>(k.height)}) {
    h = (h ^ v) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  return static_cast<std::size_t>(h);
}

std::size_t Graphics::Impl::KeyHash::operator()(const ScaleKey& k) const {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.source);
  h = (h ^ static_cast<std::uint64_t>(k.width)) * 0x100000001B3ull;
  h = (h ^ static_cast<std::uint64_t>(k.height)) * 0x100000001B3ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

void Graphics::Impl::orderTurned(Texture& texture, float angle,
                                 const SDL_FPoint& centre,
                                 SDL_RendererFlip flip, const SDL_FRect& dst) {
  const TurnKey key = turnKey(texture, angle, centre, flip, dst);
  if (turned.count(key) != 0) return;
  preparer->order(key, texture, angle, centre, flip, dst);
}

void Graphics::Impl::collectPrepared(const TurnKey* wait) {
  for (auto& [key, captured] : preparer->take(wait)) {
    if (turned.count(key) != 0) continue;
    Derived made;
    if (!finishCaptured(captured, made)) continue;
    made.measure();
    made.lastUse = frame;
    derivedBytes += made.bytes;
    turned.emplace(key, std::move(made));
  }
}

Graphics::Impl::TurnKey Graphics::Impl::turnKey(const Texture& texture,
                                                float angle,
                                                const SDL_FPoint& centre,
                                                SDL_RendererFlip flip,
                                                const SDL_FRect& dst) {
  return {&texture,
          std::bit_cast<std::uint32_t>(angle),
          std::bit_cast<std::uint32_t>(centre.x),
          std::bit_cast<std::uint32_t>(centre.y),
          static_cast<int>(flip),
          static_cast<int>(dst.w),
          static_cast<int>(dst.h)};
}

const Graphics::Impl::Derived* Graphics::Impl::turnedCopy(
    Texture& texture, float angle, const SDL_FPoint& centre,
    SDL_RendererFlip flip, const SDL_FRect& dst) {
  const TurnKey key = turnKey(texture, angle, centre, flip, dst);
  auto it = turned.find(key);
  if (it == turned.end() && preparer) {
    // Being made in the background: waited for rather than made twice.
    collectPrepared(&key);
    it = turned.find(key);
  }
  if (it == turned.end()) {
    if (madeThisFrame >= DERIVED_PER_FRAME) return nullptr;
    ++madeThisFrame;
    Derived made;
    if (!capture(texture, angle, centre, flip, dst, made)) return nullptr;
    made.measure();
    derivedBytes += made.bytes;
    it = turned.emplace(key, std::move(made)).first;
  }
  it->second.lastUse = frame;
  return &it->second;
}

std::vector<std::uint8_t> Graphics::Impl::stretchLinear(const Texture& texture,
                                                        int w, int h) {
  // The stretch the software renderer makes for a scaled copy, before it
  // blends the result in.
  std::vector<std::uint8_t> result;
  SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(texture.rgba.data()), texture.width,
      texture.height, 32, texture.width * 4, SDL_PIXELFORMAT_RGBA32);
  SDL_Surface* to =
      SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (from && to && SDL_SoftStretchLinear(from, nullptr, to, nullptr) == 0) {
    result.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      std::memcpy(&result[static_cast<std::size_t>(y) * w * 4],
                  static_cast<const std::uint8_t*>(to->pixels) +
                      static_cast<std::ptrdiff_t>(y) * to->pitch,
                  static_cast<std::size_t>(w) * 4);
    }
  }
  if (from) SDL_FreeSurface(from);
  if (to) SDL_FreeSurface(to);
  return result;
}

const Graphics::Impl::Derived* Graphics::Impl::scaledCopy(Texture& texture,
                                                          int w, int h) {
  ScaleKey key{&texture, w, h};
  auto it = scaled.find(key);
  if (it == scaled.end()) {
    if (texture.rgba.empty() || madeThisFrame >= DERIVED_PER_FRAME) {
      return nullptr;
    }
    ++madeThisFrame;
    const std::vector<std::uint8_t> stretched = stretchLinear(texture, w, h);
    Derived made;
    if (stretched.empty() ||
        !finishDerived(stretched.data(), w, h, w * 4, 0, 0, made)) {
      return nullptr;
    }
    made.measure();
    derivedBytes += made.bytes;
    it = scaled.emplace(key, std::move(made)).first;
  }
  it->second.lastUse = frame;
  return &it->second;
}

void Graphics::Impl::CaptureScratch::release() {
  for (SDL_Texture*& t : target) {
    if (t) SDL_DestroyTexture(t);
    t = nullptr;
  }
}

Graphics::Impl::Captured Graphics::Impl::capturePixels(
    SDL_Renderer* renderer, CaptureScratch& scratch, SDL_Texture* source,
    int sourceWidth, int sourceHeight, float angle, const SDL_FPoint& centre,
    SDL_RendererFlip flip, const SDL_FRect& dst, bool opaqueAllowed) {
  Captured result;
  // A box around everything SDL can draw for the copy: the rectangle
  // itself for a mirror image, else the circle through its farthest corner
  // about the centre.
  const double w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
  double left = -2, top = -2, right = w + 2, bottom = h + 2;
  if (angle != 0.0f) {
    const double cx = centre.x, cy = centre.y;
    const double farX = std::max(std::fabs(cx), std::fabs(w - cx));
    const double farY = std::max(std::fabs(cy), std::fabs(h - cy));
    const double reach = std::sqrt(farX * farX + farY * farY) + 2.0;
    left = std::floor(cx - reach) - 1;
    top = std::floor(cy - reach) - 1;
    right = std::ceil(cx + reach) + 1;
    bottom = std::ceil(cy + reach) + 1;
  }
  const int boxX = static_cast<int>(left), boxY = static_cast<int>(top);
  const int tw = static_cast<int>(right) - boxX;
  const int th = static_cast<int>(bottom) - boxY;
  if (tw > 4096 || th > 4096) return result;
  // SDL turns the picture in RGBA32, or in ARGB8888 when it scales it
  // first. Blended onto the other layout, the alpha arrives exactly (the
  // routine for the same layout rounds it).
  const int iw = static_cast<int>(w), ih = static_cast<int>(h);
  const bool scaledFirst = iw != sourceWidth || ih != sourceHeight;
  const int kind = scaledFirst ? 1 : 0;
  SDL_Texture*& target = scratch.target[kind];
  if (!target || scratch.width[kind] < tw || scratch.height[kind] < th) {
    if (target) SDL_DestroyTexture(target);
    scratch.width[kind] = std::max(scratch.width[kind], tw);
    scratch.height[kind] = std::max(scratch.height[kind], th);
    target = SDL_CreateTexture(
        renderer,
        scaledFirst ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_ARGB8888,
        SDL_TEXTUREACCESS_TARGET, scratch.width[kind], scratch.height[kind]);
    if (!target) return result;
  }
  SDL_Texture* previous = SDL_GetRenderTarget(renderer);
  if (SDL_SetRenderTarget(renderer, target) != 0) return result;
  // The same copy, its whole-pixel corner at (-boxX, -boxY) of the box.
  const SDL_Rect box{0, 0, tw, th};
  const SDL_FRect at{static_cast<float>(-boxX), static_cast<float>(-boxY),
                     dst.w, dst.h};
  const auto count = static_cast<std::size_t>(tw) * th;
  std::vector<Uint32>& colour = scratch.colour;
  std::vector<Uint32>& cover = scratch.cover;
  if (colour.size() < count) colour.resize(count);
  if (cover.size() < count) cover.resize(count);
  SDL_SetTextureColorMod(source, 255, 255, 255);
  SDL_SetTextureAlphaMod(source, 255);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  const auto pass = [&](Uint8 ground, SDL_BlendMode blend, Uint32* out) {
    SDL_SetRenderDrawColor(renderer, ground, ground, ground, ground);
    SDL_SetTextureBlendMode(source, blend);
    return SDL_RenderFillRect(renderer, &box) == 0 &&
           SDL_RenderCopyExF(renderer, source, nullptr, &at, angle, &centre,
                             flip) == 0 &&
           SDL_RenderReadPixels(renderer, &box, SDL_PIXELFORMAT_ARGB8888, out,
                                tw * 4) == 0;
  };
  // The alpha: blended onto nothing, it arrives unchanged (and so does an
  // opaque pixel's colour).
  bool ok = pass(0, SDL_BLENDMODE_BLEND, cover.data());
  int minX = tw, minY = th, maxX = -1, maxY = -1;
  bool edge = false;
  for (int y = 0; ok && y < th; ++y) {
    const Uint32* row = &cover[static_cast<std::size_t>(y) * tw];
    for (int x = 0; x < tw; ++x) {
      if ((row[x] >> 24) == 0) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
      if (x == 0 || y == 0 || x == tw - 1 || y == th - 1) edge = true;
    }
  }
  bool opaque = opaqueAllowed && maxX >= 0;
  for (int y = minY; opaque && y <= maxY; ++y) {
    const Uint32* row = &cover[static_cast<std::size_t>(y) * tw];
    for (int x = minX; opaque && x <= maxX; ++x) opaque = (row[x] >> 24) == 255;
  }
  // The colours: multiplied into opaque white, they arrive unchanged.
  if (ok && !edge && maxX >= 0 && !opaque) {
    ok = pass(255, SDL_BLENDMODE_MOD, colour.data());
  }
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_BLEND);
  SDL_SetRenderTarget(renderer, previous);
  // Something on the box's edge may have been cut off: left to SDL.
  if (!ok || edge) return result;
  result.ok = true;
  if (maxX < 0) return result;
  const int cw = maxX - minX + 1, ch = maxY - minY + 1;
  const std::size_t first = static_cast<std::size_t>(minY) * tw + minX;
  result.opaque = opaque;
  result.scaledFirst = scaledFirst;
  result.width = cw;
  result.height = ch;
  result.offsetX = boxX + minX;
  result.offsetY = boxY + minY;
  if (opaque) {
    result.argb.resize(static_cast<std::size_t>(cw) * ch);
    for (int y = 0; y < ch; ++y) {
      std::memcpy(&result.argb[static_cast<std::size_t>(y) * cw],
                  &cover[first + static_cast<std::size_t>(y) * tw],
                  static_cast<std::size_t>(cw) * 4);
    }
    return result;
  }
  result.rgba.resize(static_cast<std::size_t>(cw) * ch * 4);
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      const std::size_t i = first + static_cast<std::size_t>(y) * tw + x;
      const Uint32 c = colour[i];
      std::uint8_t* out =
          &result.rgba[(static_cast<std::size_t>(y) * cw + x) * 4];
      out[0] = static_cast<std::uint8_t>(c >> 16);
      out[1] = static_cast<std::uint8_t>(c >> 8);
      out[2] = static_cast<std::uint8_t>(c);
      out[3] = static_cast<std::uint8_t>(cover[i] >> 24);
    }
  }
  return result;
}

bool Graphics::Impl::finishCaptured(Captured& captured, Derived& result) {
  result.texture.reset();
  if (!captured.ok) return false;
  if (captured.width == 0) return true;
  const int cw = captured.width, ch = captured.height;
  if (captured.opaque) {
    result.texture = makeOpaqueTexture(captured.argb.data(), cw, ch, cw * 4);
  } else {
    // Copies of it go through the blitter for the layout SDL turned in.
    result.texture =
        makeTexture(captured.rgba.data(), cw, ch, 0, keepsSmall(cw, ch),
                    captured.scaledFirst ? SDL_PIXELFORMAT_ARGB8888
                                         : SDL_PIXELFORMAT_RGBA32);
  }
  if (!result.texture) return false;
  result.offsetX = captured.offsetX;
  result.offsetY = captured.offsetY;
  return true;
}

bool Graphics::Impl::capture(Texture& texture, float angle,
                             const SDL_FPoint& centre, SDL_RendererFlip flip,
                             const SDL_FRect& dst, Derived& result) {
  if (!ensureBlendable(texture)) return false;
  Captured captured =
      capturePixels(renderer, scratch, texture.sdl, texture.width,
                    texture.height, angle, centre, flip, dst, opaqueCopies);
  // The capture set the renderer's and the picture's state itself.
  SDL_GetRenderDrawColor(renderer, &drawColor.r, &drawColor.g, &drawColor.b,
                         &drawColor.a);
  SDL_GetRenderDrawBlendMode(renderer, &drawBlend);
  texture.red = texture.green = texture.blue = texture.alpha = 255;
  texture.blend = SDL_BLENDMODE_BLEND;
  return finishCaptured(captured, result);
}

bool Graphics::Impl::finishDerived(const std::uint8_t* rgba, int w, int h,
                                   int pitch, int offsetX, int offsetY,
                                   Derived& result) {
  // Fully transparent pixels change nothing: only the box around the rest
  // is kept.
  int minX = w, minY = h, maxX = -1, maxY = -1;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = rgba + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < w; ++x) {
      if (row[x * 4 + 3] == 0) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  result.texture.reset();
  if (maxX < 0) return true;
  const int cw = maxX - minX + 1, ch = maxY - minY + 1;
  result.texture =
      makeTexture(rgba + static_cast<std::ptrdiff_t>(minY) * pitch + minX * 4,
                  cw, ch, pitch, keepsSmall(cw, ch));
  if (!result.texture) return false;
  result.offsetX = offsetX + minX;
  result.offsetY = offsetY + minY;
  return true;
}

void Graphics::Impl::Derived::measure() {
  // The textures made so far, and the one an opaque picture may still get.
  bytes = texture ? static_cast<std::size_t>(texture->width) * texture->height *
                        4 * (texture->opaqueCopy ? 2 : 1)
                  : 0;
  bytes += 64;
}

void Graphics::Impl::dropStaleDerived() {
  ++frame;
  madeThisFrame = 0;
  if (preparer) collectPrepared(nullptr);
  if (derivedBytes <= DERIVED_BUDGET &&
      turned.size() + scaled.size() <= DERIVED_COUNT) {
    return;
  }
  // The least recently used go first, down to three quarters of the limits;
  // what the frame just presented used stays.
  std::vector<std::pair<std::uint64_t, std::size_t>> uses;  // frame, bytes
  uses.reserve(turned.size() + scaled.size());
  for (const auto& entry : turned) {
    uses.emplace_back(entry.second.lastUse, entry.second.bytes);
  }
  for (const auto& entry : scaled) {
    uses.emplace_back(entry.second.lastUse, entry.second.bytes);
  }
  std::sort(uses.begin(), uses.end());
  std::size_t bytes = derivedBytes, count = uses.size();
  std::uint64_t keepFrom = 0;
  for (std::size_t next = 0; next < uses.size();) {
    if (bytes <= DERIVED_BUDGET / 4 * 3 && count <= DERIVED_COUNT / 4 * 3) {
      break;
    }
    const std::uint64_t use = uses[next].first;
    if (use + 1 >= frame) break;
    for (; next < uses.size() && uses[next].first == use; ++next) {
      bytes -= uses[next].second;
      --count;
    }
    keepFrom = use + 1;
  }
  const auto stale = [this, keepFrom](const auto& entry) {
    if (entry.second.lastUse >= keepFrom) return false;
    derivedBytes -= entry.second.bytes;
    return true;
  };
  std::erase_if(turned, stale);
  std::erase_if(scaled, stale);
}

void Graphics::prepare(const std::function<void()>& draws) {
  Impl& g = *impl_;
  // Only the software renderer keeps turned pictures.
  if (!g.software || g.straightforward || !g.drawing || !g.keepsDerived()) {
    return;
  }
  if (!g.preparer) {
    g.preparer = std::make_unique<Impl::Preparer>(g.opaqueCopies);
  }
  const DrawState saved = g.state;
  g.preparing = true;
  draws();
  g.preparing = false;
  g.state = saved;
}

}  // namespace platform
