/*
 * Draws images, text, lines, rectangles and discs through an SDL renderer, with quicker routes for
 * a software renderer. The public methods store a draw state or turn it into copies, and
 * drawTexture sends each copy to a plain copy, a kept scaled or turned picture, or SDL's own
 * scaling and turning. Discs wait in a queue or a triangle batch, so every other drawing method
 * calls flushDiscs first to keep the drawing order. A frame runs from clear through the drawing
 * calls to present: the clear is put off until the first drawing, keepsDerived settles the layout
 * once, and present ages the kept pictures.
 */
#include "platform/Graphics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/GraphicsImpl.h"
#include "platform/PngImage.h"

namespace platform {

namespace {
constexpr double PI = 3.14159265358979323846;
// Copies this far out are left to SDL as they are.
constexpr float LIMIT = 1.0e6f;
// Derived pictures up to this many pixels keep theirs for blending without
// SDL.
constexpr int SMALL_PICTURE = 128 * 128;
// The area counts, not the sides: 200 x 80 is 16000 pixels and is kept, 130 x 130 is 16900 and is
// not.
bool keepsSmall(int w, int h) { return w * h <= SMALL_PICTURE; }
// Limits of the kept derived pictures: memory (textures) and entries.
constexpr std::size_t DERIVED_BUDGET = 64u << 20;
// Passing either limit makes dropStaleDerived trim both figures to three quarters, not just back
// under the limit.
constexpr std::size_t DERIVED_COUNT = 4096;
// New derived pictures per frame; further copies in the frame are left to
// SDL (a picture drawn at ever new sub-pixel offsets would otherwise be
// made anew for every copy).
constexpr int DERIVED_PER_FRAME = 64;

// Negative angles and full turns count too: -180, 0, 180 and 360 all leave no remainder.
bool isMultipleOf180(float degrees) {
  return std::fmod(degrees, 180.0f) == 0.0f;
}

// Rounds to the nearest byte, so 0.5 becomes 128, and an alpha below about 0.002 becomes 0 and
// draws nothing. Out-of-range values are clamped here because setAlpha stores them as given.
Uint8 alphaByte(float alpha) {
  return static_cast<Uint8>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// x / 255 for 0 <= x <= 255 * 255, as the integer division.
inline std::uint32_t div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }
}  // namespace

// Either texture may be missing: makeOpaqueTexture fills only opaqueCopy, and makeTexture adds an
// opaque copy only to fully opaque pictures. The renderer has to be alive at this point.
Graphics::Impl::Texture::~Texture() {
  if (sdl) SDL_DestroyTexture(sdl);
  if (opaqueCopy) SDL_DestroyTexture(opaqueCopy);
}

// The source's address is part of the key, so an entry must not outlive its source texture:
// another texture at the same address would find it. Angle and centre go in as bit patterns, and
// the slightest change makes a different key.
std::size_t Graphics::Impl::KeyHash::operator()(const TurnKey& k) const {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.source);
  // Width and height share one value. The height goes through an unsigned 32-bit type so that it
  // can never spread into the width's half.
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

// Takes ownership of the renderer and of the surface, which may be null when the renderer draws to
// a window. The software routes are switched on only if the renderer can also draw into textures,
// because capture and ensureBlendable need that.
Graphics::Impl::Impl(SDL_Renderer* r, SDL_Surface* s, int w, int h)
    : renderer(r), surface(s), width(w), height(h) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) == 0) {
    software = (info.flags & SDL_RENDERER_SOFTWARE) != 0 &&
               (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  }
  if (software) {
    SDL_Surface* target = surface;
    if (!target) {
      SDL_Window* window = SDL_RenderGetWindow(renderer);
      if (window) target = SDL_GetWindowSurface(window);
    }
    if (target) {
      Uint32 format = target->format->format;
      // Both layouts hold red, green and blue in the same bits and differ only in whether the top
      // byte is alpha, so the blending code serves both with one mask.
      if (format == SDL_PIXELFORMAT_ARGB8888 ||
          format == SDL_PIXELFORMAT_RGB888) {
        targetFormat = format;
        opaqueCopies = true;
      }
    }
  }
  // Starts the remembered colour from the renderer's real one; setRenderDrawColor would otherwise
  // skip a change that is needed.
  SDL_GetRenderDrawColor(renderer, &drawColor.r, &drawColor.g, &drawColor.b,
                         &drawColor.a);
  setRenderDrawBlend(SDL_BLENDMODE_BLEND);
  // A single white pixel, which fillRect stretches and colours when a rectangle is rotated.
  const std::uint8_t pixel[4] = {255, 255, 255, 255};
  white = makeTexture(pixel, 1, 1);
}

Graphics::Impl::~Impl() {
  // Every texture before its renderer.
  for (SDL_Texture* t : scratch) {
    if (t) SDL_DestroyTexture(t);
  }
  if (heldFrame) SDL_DestroyTexture(heldFrame);
  turned.clear();
  scaled.clear();
  images.clear();
  glyphs.clear();
  discs.clear();
  white.reset();
  // SDL frees a renderer's textures along with it, so a Texture destroyed after this line would
  // pass SDL a dangling pointer. The surface goes last because the renderer draws into it.
  SDL_DestroyRenderer(renderer);
  if (surface) SDL_FreeSurface(surface);
}

// Builds a texture from RGBA bytes and, on a software renderer, whatever the quicker routes need
// besides. A pitch of 0 means rows without padding. Null comes back only if the main texture
// cannot be created; failing to get the opaque copy merely loses the quick route.
Graphics::Impl::TexturePtr Graphics::Impl::makeTexture(const std::uint8_t* rgba,
                                                       int w, int h, int pitch,
                                                       bool keepPixels,
                                                       Uint32 format) {
  if (pitch == 0) pitch = w * 4;
  SDL_Texture* sdl =
      SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!sdl) return nullptr;
  if (format == SDL_PIXELFORMAT_RGBA32) {
    SDL_UpdateTexture(sdl, nullptr, rgba, pitch);
  } else {
    std::vector<std::uint8_t> converted(static_cast<std::size_t>(w) * h * 4);
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, rgba, pitch, format,
                      converted.data(), w * 4);
    SDL_UpdateTexture(sdl, nullptr, converted.data(), w * 4);
  }
  SDL_SetTextureScaleMode(sdl, SDL_ScaleModeLinear);
  SDL_SetTextureBlendMode(sdl, SDL_BLENDMODE_BLEND);
  auto texture = std::make_unique<Texture>();
  texture->sdl = sdl;
  texture->width = w;
  texture->height = h;
  if (!software) return texture;
  const auto row = [rgba, pitch](int y) {
    return rgba + static_cast<std::ptrdiff_t>(y) * pitch;
  };
  // These bytes feed blendDirectly, scaledCopy and the disc masks. Without them a picture is still
  // drawn, but by SDL.
  if (keepPixels) {
    texture->rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      std::memcpy(&texture->rgba[static_cast<std::size_t>(y) * w * 4], row(y),
                  static_cast<std::size_t>(w) * 4);
    }
    // The three bytes combined give 255 only if each of them is 255. Transparent pixels are
    // checked as well, so glyphs and discs fill the colour of every pixel with white.
    texture->white = true;
    for (std::size_t i = 0; texture->white && i < texture->rgba.size();
         i += 4) {
      texture->white = (texture->rgba[i] & texture->rgba[i + 1] &
                        texture->rgba[i + 2]) == 255;
    }
  }
  // A single pixel with less than full alpha rules the plain copy out, and the search stops there.
  bool opaque = opaqueCopies;
  for (int y = 0; opaque && y < h; ++y) {
    for (int x = 0; opaque && x < w; ++x) opaque = row(y)[x * 4 + 3] == 255;
  }
  if (!opaque) return texture;
  // Blending an opaque pixel at full alpha replaces the target's pixel: a
  // plain copy gives the same result without the per-pixel blend.
  SDL_Texture* copy = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STATIC, w, h);
  if (!copy) return texture;
  std::vector<Uint32> argb(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = row(y);
    Uint32* out = &argb[static_cast<std::size_t>(y) * w];
    for (int x = 0; x < w; ++x, p += 4) {
      out[x] = 0xFF000000u | (Uint32{p[0]} << 16) | (Uint32{p[1]} << 8) |
               Uint32{p[2]};
    }
  }
  SDL_UpdateTexture(copy, nullptr, argb.data(), w * 4);
  SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
  texture->opaqueCopy = copy;
  return texture;
}

// Gives the white disc picture for a size, made once and coloured when it is drawn. Both sides
// must be at least 1, which fillOval checks. A failed attempt is stored as null and that size is
// not tried again. The last disc is remembered because runs of equal discs then need no lookup;
// its pointer holds since discs are dropped only in the destructor.
Graphics::Impl::Texture* Graphics::Impl::disc(int w, int h) {
  if (lastDisc && lastDiscW == w && lastDiscH == h) return lastDisc;
  auto key = std::make_pair(w, h);
  auto it = discs.find(key);
  if (it == discs.end()) {
    // Anti-aliased edge from 4 x 4 samples per pixel.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 255);
    const double rx = w / 2.0, ry = h / 2.0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int inside = 0;
        for (int sy = 0; sy < 4; ++sy) {
          for (int sx = 0; sx < 4; ++sx) {
            double dx = (x + (sx + 0.5) / 4.0 - rx) / rx;
            double dy = (y + (sy + 0.5) / 4.0 - ry) / ry;
            if (dx * dx + dy * dy <= 1.0) ++inside;
          }
        }
        // The alpha is the share of the 16 samples inside. In a 2 x 2 disc each pixel has 13 of
        // them inside, giving 13 * 255 / 16 = 207.
        rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3] =
            static_cast<std::uint8_t>(inside * 255 / 16);
      }
    }
    it = discs.emplace(key, makeTexture(rgba.data(), w, h)).first;
  }
  lastDisc = it->second.get();
  lastDiscW = w;
  lastDiscH = h;
  return lastDisc;
}

// Makes a character's picture at its first use and keeps it until the font changes. There must be
// a font, which drawText checks. An empty glyph gets no texture, yet its entry still carries the
// advance.
const Graphics::Impl::GlyphTexture& Graphics::Impl::glyph(char32_t c) {
  if (auto it = glyphs.find(c); it != glyphs.end()) return it->second;
  const Glyph& g = font->glyph(c);
  GlyphTexture entry;
  entry.width = g.width;
  entry.height = g.height;
  entry.left = g.left;
  entry.top = g.top;
  entry.advance = g.advance;
  if (g.width > 0 && g.height > 0) {
    // The coverage becomes the alpha of a white picture, so one picture serves every text colour.
    std::vector<std::uint8_t> rgba(g.coverage.size() * 4, 255);
    for (std::size_t i = 0; i < g.coverage.size(); ++i) {
      rgba[i * 4 + 3] = g.coverage[i];
    }
    entry.texture = makeTexture(rgba.data(), g.width, g.height);
  }
  return glyphs.emplace(c, std::move(entry)).first->second;
}

// Passes on to SDL only what differs from the values remembered in the texture. Those values have
// to match SDL's at all times: code that sets the modulation or blend mode directly must update
// them too, as ensureBlendable does. The texture's sdl must exist.
void Graphics::Impl::setCopyState(Texture& texture, Uint8 red, Uint8 green,
                                  Uint8 blue, Uint8 alpha,
                                  SDL_BlendMode blend) {
  if (texture.red != red || texture.green != green || texture.blue != blue) {
    SDL_SetTextureColorMod(texture.sdl, red, green, blue);
    texture.red = red;
    texture.green = green;
    texture.blue = blue;
  }
  if (texture.alpha != alpha) {
    SDL_SetTextureAlphaMod(texture.sdl, alpha);
    texture.alpha = alpha;
  }
  if (texture.blend != blend) {
    SDL_SetTextureBlendMode(texture.sdl, blend);
    texture.blend = blend;
  }
}

// Applies the current draw state to the texture's sdl. A picture holding only an opaque copy needs
// ensureBlendable first.
void Graphics::Impl::prepare(Texture& texture) {
  setCopyState(texture, static_cast<Uint8>(state.red),
               static_cast<Uint8>(state.green), static_cast<Uint8>(state.blue),
               alphaByte(state.alpha),
               state.blend == BlendMode::ADDITIVE ? SDL_BLENDMODE_ADD
                                                  : SDL_BLENDMODE_BLEND);
}

// Draws a picture that needs no scaling or turning, by the first route that fits: the opaque copy,
// blending straight into the pixels, or SDL. The first two depend on keepsDerived, which confirms
// that one picture pixel lands on one target pixel.
void Graphics::Impl::copyPlain(Texture& texture, const SDL_FRect& dst) {
  // Copied 1:1, an opaque picture blended at full alpha replaces the
  // target's pixels.
  if (texture.opaqueCopy && state.blend == BlendMode::ALPHA &&
      state.red == 255 && state.green == 255 && state.blue == 255 &&
      alphaByte(state.alpha) == 255 && keepsDerived()) {
    SDL_RenderCopyF(renderer, texture.opaqueCopy, nullptr, &dst);
    return;
  }
  if (blendDirectly(texture, dst)) return;
  // A picture stored only as an opaque copy gets its blendable version here, the first time it is
  // drawn faded, coloured or added.
  if (!ensureBlendable(texture)) return;
  prepare(texture);
  SDL_RenderCopyF(renderer, texture.sdl, nullptr, &dst);
}

namespace {
// Four 8-bit values in the 16-bit lanes of one integer (alpha, red, green,
// blue from the top), so that one multiplication by a value up to 255
// scales all four without carries between the lanes.
constexpr std::uint64_t LANE_BYTES = 0x00FF00FF00FF00FFull;
constexpr std::uint64_t LANE_ONES = 0x0001000100010001ull;

// For example, 0x80402010 becomes 0x0080004000200010.
inline std::uint64_t lanes(Uint32 argb) {
  const std::uint64_t v = argb;
  return ((v & 0xFF000000u) << 24) | ((v & 0x00FF0000u) << 16) |
         ((v & 0x0000FF00u) << 8) | (v & 0x000000FFu);
}

// The inverse of lanes. It keeps the low byte of each lane, so every lane must already be at most
// 255.
inline Uint32 packLanes(std::uint64_t v) {
  return static_cast<Uint32>(((v >> 24) & 0xFF000000u) |
                             ((v >> 16) & 0x00FF0000u) |
                             ((v >> 8) & 0x0000FF00u) | (v & 0x000000FFu));
}

// div255 in every lane; each lane below 255 * 255 + 1.
inline std::uint64_t div255Lanes(std::uint64_t v) {
  // The largest lane gives 65025 + 1 + 254 = 65280, which still fits 16 bits and yields 255, so
  // nothing carries into the next lane. The masks remove the bits that a shift brings in from the
  // neighbour.
  return ((v + LANE_ONES + ((v >> 8) & LANE_BYTES)) >> 8) & LANE_BYTES;
}

#if defined(__SSE2__)
// div255 in each 16-bit lane (each below 255 * 255 + 1).
inline __m128i div255x(__m128i v) {
  // The shifts are the unsigned kind, because lanes go up to 65025 and would count as negative in
  // a signed shift.
  const __m128i one = _mm_set1_epi16(1);
  return _mm_srli_epi16(
      _mm_add_epi16(v, _mm_add_epi16(one, _mm_srli_epi16(v, 8))), 8);
}

// Four pixels at a time of an alpha-blended white picture (the glyphs of
// every text): the same integer steps as the per-pixel loop below. Returns
// how many pixels of the row it did (a multiple of four).
template <bool kKeepAlpha>
int blendWhiteRowSse2(const std::uint8_t* s, Uint32* d, int w,
                      std::uint32_t modR, std::uint32_t modG,
                      std::uint32_t modB, std::uint32_t modA) {
  const __m128i zero = _mm_setzero_si128();
  // Per channel in target order (blue, green, red, alpha): the modulation
  // colour, and 255 for the alpha (div255(255 * a) is a).
  const __m128i mod =
      _mm_set_epi16(255, static_cast<short>(modR), static_cast<short>(modG),
                    static_cast<short>(modB), 255, static_cast<short>(modR),
                    static_cast<short>(modG), static_cast<short>(modB));
  // The alpha is held once per 32-bit pixel. The upper half of each product is 0 and stays 0
  // through div255x, so srcA can be compared and subtracted as a 32-bit value.
  const __m128i modAlpha = _mm_set1_epi32(static_cast<int>(modA));
  const __m128i full = _mm_set1_epi32(255);
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  // Each pixel's 16-bit value spread over its four channels.
  const auto spread = [](__m128i pair) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pair, 0), 0);
  };
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    const __m128i src =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
    const __m128i srcA =
        div255x(_mm_mullo_epi16(_mm_srli_epi32(src, 24), modAlpha));
    const __m128i none = _mm_cmpeq_epi32(srcA, zero);
    if (_mm_movemask_epi8(none) == 0xFFFF) continue;  // nothing covered
    const __m128i keep = _mm_sub_epi32(full, srcA);
    const __m128i target =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
    // Doubling a pixel's value fills 64 bits with it, which lets spread copy the lowest lane over
    // all four channels. The sum is the target's remaining share plus the modulation colour's
    // share.
    const __m128i low = _mm_add_epi16(
        div255x(_mm_mullo_epi16(_mm_unpacklo_epi8(target, zero),
                                spread(_mm_unpacklo_epi32(keep, keep)))),
        div255x(_mm_mullo_epi16(mod, spread(_mm_unpacklo_epi32(srcA, srcA)))));
    const __m128i high = _mm_add_epi16(
        div255x(_mm_mullo_epi16(_mm_unpackhi_epi8(target, zero),
                                spread(_mm_unpackhi_epi32(keep, keep)))),
        div255x(_mm_mullo_epi16(mod, spread(_mm_unpackhi_epi32(srcA, srcA)))));
    __m128i out = _mm_packus_epi16(low, high);
    // With the alpha kept, an uncovered pixel needs no special care: its keep is 255 and nothing
    // is added, which gives the same pixel back. Without it, the mask would wipe the top byte of
    // such pixels.
    if constexpr (!kKeepAlpha) {
      // Blended pixels lose the alpha byte; uncovered ones stay as they are.
      out = _mm_or_si128(_mm_and_si128(none, target),
                         _mm_andnot_si128(none, _mm_and_si128(out, rgb)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), out);
  }
  return x;
}
#endif

// One copy blended into the target with the integer formulas of SDL's
// blitter for added or modulated copies. kWhite: every source pixel's
// colour is white, so the colour is the modulation colour.
template <bool kAdd, bool kKeepAlpha, bool kWhite>
void blendRows(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
               int dstPitch, int w, int h, std::uint32_t modR,
               std::uint32_t modG, std::uint32_t modB, std::uint32_t modA) {
  // Asks the processor to fetch the start of each target row ahead of the writing; the result does
  // not depend on it.
  for (int y = 0; y < h; ++y) {
    __builtin_prefetch(dst + static_cast<std::ptrdiff_t>(y) * dstPitch, 1);
  }
  // Red, green and blue in the lane order of lanes, with the alpha lane left at 0 for the blend to
  // fill in.
  const std::uint64_t modColour =
      (std::uint64_t{modR} << 32) | (std::uint64_t{modG} << 16) | modB;
  for (int y = 0; y < h; ++y, src += srcPitch, dst += dstPitch) {
    const std::uint8_t* s = src;
    auto* d = reinterpret_cast<Uint32*>(dst);
    int x = 0;
#if defined(__SSE2__)
    // The vector loop takes the whole groups of four; s moves on with x so that the loop below
    // finishes the last one to three pixels.
    if constexpr (!kAdd && kWhite) {
      x = blendWhiteRowSse2<kKeepAlpha>(s, d, w, modR, modG, modB, modA);
      s += 4 * x;
    }
#endif
    for (; x < w; ++x, s += 4) {
      const std::uint32_t srcA = div255(s[3] * modA);
      // Nothing added and nothing covered: the pixel stays.
      if (srcA == 0) continue;
      // Red, green and blue of the source, modulated.
      std::uint64_t colour = modColour;
      // For white, div255(255 * mod) is mod itself, which is why the white variants skip these
      // multiplications.
      if constexpr (!kWhite) {
        colour = (std::uint64_t{div255(s[0] * modR)} << 32) |
                 (std::uint64_t{div255(s[1] * modG)} << 16) |
                 div255(s[2] * modB);
      }
      // Premultiplied by the alpha.
      if (srcA < 255) colour = div255Lanes(colour * srcA);
      const Uint32 pixel = d[x];
      if constexpr (kAdd) {
        std::uint32_t dstR = (pixel >> 16) & 0xFF, dstG = (pixel >> 8) & 0xFF,
                      dstB = pixel & 0xFF;
        // Added colours stop at full brightness: 200 + 100 gives 255 and does not run over into
        // the next channel.
        dstR = std::min<std::uint32_t>(
            static_cast<std::uint32_t>(colour >> 32) + dstR, 255);
        dstG = std::min<std::uint32_t>(
            static_cast<std::uint32_t>((colour >> 16) & 0xFF) + dstG, 255);
        dstB = std::min<std::uint32_t>(
            static_cast<std::uint32_t>(colour & 0xFF) + dstB, 255);
        // Adding leaves the target's own alpha alone, or writes 0 there when the layout has none.
        d[x] = (kKeepAlpha ? pixel & 0xFF000000u : 0) | (dstR << 16) |
               (dstG << 8) | dstB;
      } else {
        // Each lane: source + (255 - alpha) * target / 255, alpha included.
        const std::uint64_t blended = (colour | (std::uint64_t{srcA} << 48)) +
                                      div255Lanes(lanes(pixel) * (255 - srcA));
        // Both shares are rounded down and together never pass 255, so packLanes loses nothing.
        const Uint32 out = packLanes(blended);
        d[x] = kKeepAlpha ? out : out & 0x00FFFFFFu;
      }
    }
  }
}

using BlendRows = void (*)(const std::uint8_t*, int, std::uint8_t*, int, int,
                           int, std::uint32_t, std::uint32_t, std::uint32_t,
                           std::uint32_t);
// [add][keep alpha][white]
constexpr BlendRows BLEND_ROWS[2][2][2] = {
    {{blendRows<false, false, false>, blendRows<false, false, true>},
     {blendRows<false, true, false>, blendRows<false, true, true>}},
    {{blendRows<true, false, false>, blendRows<true, false, true>},
     {blendRows<true, true, false>, blendRows<true, true, true>}}};
}  // namespace

// Blends a 1:1 copy into the target's pixels without SDL. True means the copy is dealt with, even
// if it lies wholly outside; false means copyPlain must hand it to SDL.
bool Graphics::Impl::blendDirectly(const Texture& texture,
                                   const SDL_FRect& dst) {
  // The same integer arithmetic as SDL's routine for added, or coloured or
  // faded, copies (a skipped pixel is one that routine leaves as it is),
  // without its per-copy set-up.
  const bool add = state.blend == BlendMode::ADDITIVE;
  const auto modR = static_cast<std::uint32_t>(state.red);
  const auto modG = static_cast<std::uint32_t>(state.green);
  const auto modB = static_cast<std::uint32_t>(state.blue);
  const std::uint32_t modA = alphaByte(state.alpha);
  // Blended unmodified, a copy goes through another routine (which rounds
  // differently per layout): left to SDL.
  if (!add && (modR & modG & modB & modA) == 255) return false;
  // keepsDerived has to be asked before direct and view are read, since it is what sets them for
  // the frame.
  if (texture.rgba.empty() || !keepsDerived() || !direct) return false;
  // Written as a negated comparison so that a NaN position also goes to SDL, and so that the
  // conversion to int below stays in range.
  if (!(std::fabs(dst.x) < LIMIT && std::fabs(dst.y) < LIMIT)) return false;
  // Truncation goes toward zero, as the software renderer's does: 3.9 lands on 3 and -0.5 on 0.
  const int left = static_cast<int>(dst.x), top = static_cast<int>(dst.y);
  // The copy cut to the viewport and the surface, with x1 and y1 just outside. A picture 20 wide
  // at left = -5 covers columns 0 to 14.
  const int x0 = std::max({left, view.x, 0});
  const int y0 = std::max({top, view.y, 0});
  const int x1 = std::min({left + texture.width, view.x + view.w, direct->w});
  const int y1 = std::min({top + texture.height, view.y + view.h, direct->h});
  if (x0 >= x1 || y0 >= y1) return true;
  // What SDL has queued lands first.
  SDL_RenderFlush(renderer);
  // The first visible source pixel: in the example of left = -5 it is column 5 of the picture.
  const std::uint8_t* from =
      &texture.rgba[(static_cast<std::size_t>(y0 - top) * texture.width +
                     (x0 - left)) *
                    4];
  std::uint8_t* to = static_cast<std::uint8_t*>(direct->pixels) +
                     static_cast<std::ptrdiff_t>(y0) * direct->pitch + x0 * 4;
  const bool keepAlpha = targetFormat == SDL_PIXELFORMAT_ARGB8888;
  // The flags choose a variant compiled for that case, so the pixel loop does not test them again.
  BLEND_ROWS[add][keepAlpha][texture.white](from, texture.width * 4, to,
                                            direct->pitch, x1 - x0, y1 - y0,
                                            modR, modG, modB, modA);
  return true;
}

// Queues a disc for flushDiscs instead of drawing it. True means it is queued or changes no pixel;
// false lets fillOval try its other routes. The first disc of a size has its picture turned into a
// mask listing just the covered pixels, which all later discs of that size share.
bool Graphics::Impl::blendDisc(float x, float y, int w, int h) {
  // Only the case the particles make: upright, unscaled, alpha-blended and
  // faded or coloured (an unmodified copy rounds another way: see above).
  if (batchOnSoftware || state.rotation != 0.0f || state.scaleX != 1.0f ||
      state.scaleY != 1.0f || state.blend != BlendMode::ALPHA) {
    return false;
  }
  const auto modR = static_cast<std::uint32_t>(state.red);
  const auto modG = static_cast<std::uint32_t>(state.green);
  const auto modB = static_cast<std::uint32_t>(state.blue);
  const std::uint32_t modA = alphaByte(state.alpha);
  if ((modR & modG & modB & modA) == 255) return false;
  if (!keepsDerived() || !direct) return false;
  if (!(std::fabs(x) < LIMIT && std::fabs(y) < LIMIT)) return false;
  // The copy's width and height as drawTexture works them out, which float
  // rounding can make a pixel short.
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  if (static_cast<int>(std::fabs((x + fw) - x)) != w ||
      static_cast<int>(std::fabs((y + fh) - y)) != h) {
    return false;
  }
  if (!lastMask || lastMaskW != w || lastMaskH != h) {
    auto key = std::make_pair(w, h);
    auto it = discMasks.find(key);
    if (it == discMasks.end()) {
      // The mask is taken from the same picture a normal copy would use, so both routes have the
      // same edge.
      const Texture* texture = disc(w, h);
      if (!texture || texture->rgba.empty()) return false;
      DiscMask mask;
      mask.width = w;
      mask.height = h;
      for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
          const std::uint8_t cover =
              texture->rgba[(static_cast<std::size_t>(py) * w + px) * 4 + 3];
          if (cover == 0) continue;
          // Pixels store an index into the list of distinct alphas. With 16 samples per pixel
          // there are at most 16 alphas above 0, so the index fits a byte and blendQueuedDisc
          // computes few colours.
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
      if (w <= 16) {
        // Pixels were added row by row, so a change of dy starts a new run. With the width limited
        // to 16, a run holds at most 16 levels.
        for (const DiscMask::Pixel& p : mask.pixels) {
          if (mask.runs.empty() || mask.runs.back().dy != p.dy) {
            mask.runs.push_back({p.dy, p.dx, 0, {}});
          }
          DiscMask::Run& run = mask.runs.back();
          // A gap in a row would break the vector loop's assumption of neighbouring pixels. Empty
          // runs make blendQueuedDisc use the pixel list.
          if (p.dx != run.dx + run.count) {
            mask.runs.clear();
            break;
          }
          run.level[run.count++] = p.level;
        }
      }
      it = discMasks.emplace(key, std::move(mask)).first;
    }
    // lastMask and the queued discs point into discMasks, so its elements must stay where they are
    // while it grows and must not be removed while discs are waiting.
    lastMask = &it->second;
    lastMaskW = w;
    lastMaskH = h;
  }
  if (alphaByte(state.alpha) == 0) return true;
  const int left = static_cast<int>(x), top = static_cast<int>(y);
  // Discs outside the target are never queued. The tile arithmetic in flushDiscs relies on this:
  // each queued disc overlaps the clipped area.
  const int x0 = std::max({left, view.x, 0});
  const int y0 = std::max({top, view.y, 0});
  const int x1 = std::min({left + w, view.x + view.w, direct->w});
  const int y1 = std::min({top + h, view.y + view.h, direct->h});
  if (x0 >= x1 || y0 >= y1) return true;
  // The colour and alpha are stored with the disc, because the draw state may change before the
  // queue is blended.
  queuedDiscs.push_back(
      {left, top, (modR << 24) | (modG << 16) | (modB << 8) | modA, lastMask});
  return true;
}

namespace {
// The frame is blended tile by tile, so that the pixels being worked on
// stay in the processor's cache; within a tile the discs keep their order.
constexpr int TILE_W = 512;
// A tile is 512 * 16 pixels of 4 bytes, or 32 KB.
constexpr int TILE_H = 16;
}  // namespace

#if defined(__SSE2__)
namespace {
// Four pixels at once: each channel of the target times its pixel's keep,
// divided by 255 as div255 does, plus the source; the same integer result
// as the per-pixel blend.
inline __m128i blendFour(__m128i target, __m128i keepLow, __m128i keepHigh,
                         __m128i source) {
  // keepLow serves the first two pixels and keepHigh the last two, each keep repeated over its
  // pixel's four 16-bit lanes. The final byte addition cannot wrap, as the two shares never pass
  // 255 together.
  const __m128i zero = _mm_setzero_si128();
  const __m128i low =
      div255x(_mm_mullo_epi16(_mm_unpacklo_epi8(target, zero), keepLow));
  const __m128i high =
      div255x(_mm_mullo_epi16(_mm_unpackhi_epi8(target, zero), keepHigh));
  return _mm_add_epi8(_mm_packus_epi16(low, high), source);
}

// The first argument fills the low half, which belongs to the pixel at the lower address.
inline __m128i twoKeeps(std::uint64_t first, std::uint64_t second) {
  return _mm_set_epi64x(static_cast<long long>(second),
                        static_cast<long long>(first));
}
}  // namespace

// Blends a disc run by run with no clipping at all, so the disc must lie wholly inside the clip;
// blendQueuedDisc checks that before it calls.
void Graphics::Impl::blendRunsSse2(const QueuedDisc& q,
                                   const std::uint32_t* source,
                                   const std::uint32_t* keep,
                                   std::uint32_t alphaMask) {
  // A kept pixel (keep 256) becomes keep 255 with nothing added, which
  // leaves every channel as it was.
  std::uint64_t keepLanes[256];
  int added[256];
  for (std::size_t i = 0; i < q.mask->levels.size(); ++i) {
    // The multiplication below repeats the keep in four 16-bit lanes, one for each channel of a
    // pixel.
    const std::uint64_t k = keep[i] == 256 ? 255 : keep[i];
    keepLanes[i] = k * 0x0001000100010001ull;
    added[i] = keep[i] == 256 ? 0 : static_cast<int>(source[i]);
  }
  const __m128i mask = _mm_set1_epi32(static_cast<int>(alphaMask));
  auto* base = static_cast<std::uint8_t*>(direct->pixels);
  for (const DiscMask::Run& run : q.mask->runs) {
    auto* d = reinterpret_cast<Uint32*>(
                  base +
                  static_cast<std::ptrdiff_t>(q.top + run.dy) * direct->pitch) +
              (q.left + run.dx);
    const std::uint8_t* level = run.level;
    int n = run.count;
    // A run is taken in fours, then a pair, then a single pixel, such as 7 = 4 + 2 + 1. Each load
    // and store is exactly that wide, so the pixels beside the disc are not touched.
    for (; n >= 4; n -= 4, d += 4, level += 4) {
      const __m128i target =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
      const __m128i src = _mm_set_epi32(added[level[3]], added[level[2]],
                                        added[level[1]], added[level[0]]);
      const __m128i out =
          blendFour(target, twoKeeps(keepLanes[level[0]], keepLanes[level[1]]),
                    twoKeeps(keepLanes[level[2]], keepLanes[level[3]]), src);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_and_si128(out, mask));
    }
    for (; n >= 2; n -= 2, d += 2, level += 2) {
      const __m128i target =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d));
      const __m128i src = _mm_set_epi32(0, 0, added[level[1]], added[level[0]]);
      const __m128i k = twoKeeps(keepLanes[level[0]], keepLanes[level[1]]);
      const __m128i out = blendFour(target, k, k, src);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_and_si128(out, mask));
    }
    if (n == 1) {
      const __m128i target = _mm_cvtsi32_si128(static_cast<int>(*d));
      // Only the low pixel is stored, so the values in the other lanes do not matter.
      const __m128i k = twoKeeps(keepLanes[level[0]], 0);
      const __m128i out =
          blendFour(target, k, k, _mm_cvtsi32_si128(added[level[0]]));
      *d = static_cast<Uint32>(_mm_cvtsi128_si32(_mm_and_si128(out, mask)));
    }
  }
}
#endif

// Blends one queued disc within a rectangle whose right and bottom edges lie just outside. The
// rectangle is the whole clipped target or a single tile, in which case a disc on a tile border
// comes through here once per tile.
void Graphics::Impl::blendQueuedDisc(const QueuedDisc& q, int clipX0,
                                     int clipY0, int clipX1, int clipY1) {
  const std::uint32_t modR = q.rgba >> 24, modG = (q.rgba >> 16) & 0xFF,
                      modB = (q.rgba >> 8) & 0xFF, modA = q.rgba & 0xFF;
  // Per coverage level: the modulated colour premultiplied by the level's
  // alpha, packed as the target's pixel with that alpha on top, and what is
  // left of the target; the same integer steps blendRows takes for every
  // pixel. No channel of a blended pixel can pass 255, so the packed sums
  // carry nothing between channels.
  std::uint32_t source[256];
  std::uint32_t keep[256];
  const std::size_t levelCount = q.mask->levels.size();
  for (std::size_t i = 0; i < levelCount; ++i) {
    // For level 207 and modA 128 srcA is 103. A red of 255 then becomes 103 in source, and 152 is
    // kept of the target.
    const std::uint32_t srcA = div255(q.mask->levels[i] * modA);
    std::uint32_t r = modR, g = modG, b = modB;
    if (srcA < 255) {
      r = div255(r * srcA);
      g = div255(g * srcA);
      b = div255(b * srcA);
    }
    source[i] = (srcA << 24) | (r << 16) | (g << 8) | b;
    // 256 can serve as a mark because a real keep never passes 255. An untouched pixel is skipped
    // whole, top byte included.
    keep[i] = srcA == 0 ? 256 : 255 - srcA;  // 256: the pixel stays
  }
  const std::uint32_t alphaMask =
      targetFormat == SDL_PIXELFORMAT_ARGB8888 ? 0xFFFFFFFFu : 0x00FFFFFFu;
  auto* base = static_cast<std::uint8_t*>(direct->pixels);
  const int pitch = direct->pitch;
  const auto blend = [&](const DiscMask::Pixel& p) {
    const std::uint32_t k = keep[p.level];
    if (k == 256) return;
    auto* d = reinterpret_cast<Uint32*>(
                  base + static_cast<std::ptrdiff_t>(q.top + p.dy) * pitch) +
              (q.left + p.dx);
    const Uint32 pixel = *d;
    // Two channels per 32-bit product: each 16-bit lane holds
    // channel * k <= 255 * 255, and x / 255 rounds as div255 does.
    std::uint32_t rb = (pixel & 0x00FF00FFu) * k;
    std::uint32_t ag = ((pixel >> 8) & 0x00FF00FFu) * k;
    rb = ((rb + 0x00010001u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    ag = ((ag + 0x00010001u + ((ag >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    *d = (source[p.level] + (rb | (ag << 8))) & alphaMask;
  };
  // A disc wholly inside needs no test per pixel.
  const bool inside = q.left >= clipX0 && q.top >= clipY0 &&
                      q.left + q.mask->width <= clipX1 &&
                      q.top + q.mask->height <= clipY1;
#if defined(__SSE2__)
  // Runs exist for discs up to 16 pixels wide; wider ones go through the pixel list.
  if (inside && !q.mask->runs.empty()) {
    blendRunsSse2(q, source, keep, alphaMask);
    return;
  }
#endif
  if (inside) {
    for (const DiscMask::Pixel& p : q.mask->pixels) blend(p);
    return;
  }
  // Testing each pixel against the clip also makes sure that a disc shared by several tiles is
  // blended once per pixel, as the tiles do not overlap.
  for (const DiscMask::Pixel& p : q.mask->pixels) {
    const int px = q.left + p.dx, py = q.top + p.dy;
    if (px < clipX0 || px >= clipX1 || py < clipY0 || py >= clipY1) continue;
    blend(p);
  }
}

// Adds a disc to the triangle batch; true also covers a disc too faint to show. It takes over on a
// GPU, or on a software renderer once setDiscBatching asks for it, and refuses rotated or added
// discs, which go through drawTexture.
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
  // One SDL call can use one texture, so another disc size ends the current batch. Drawing it
  // right away keeps the discs in order.
  if (batchTexture && batchTexture != texture) flushBatch();
  batchTexture = texture;
  // Scaled about the first corner, as every copy is.
  const float x1 = x + state.scaleX * w, y1 = y + state.scaleY * h;
  const SDL_Color colour{static_cast<Uint8>(state.red),
                         static_cast<Uint8>(state.green),
                         static_cast<Uint8>(state.blue), alpha};
  // The new corners are numbered from the count so far; texture coordinates from 0 to 1 stretch
  // the picture, whose size was rounded up, over the exact w x h.
  const int first = static_cast<int>(batchVertices.size());
  batchVertices.push_back({{x, y}, colour, {0, 0}});
  batchVertices.push_back({{x1, y}, colour, {1, 0}});
  batchVertices.push_back({{x1, y1}, colour, {1, 1}});
  batchVertices.push_back({{x, y1}, colour, {0, 1}});
  // Two triangles share the diagonal from corner 0 to corner 2. The second disc in a batch has
  // first = 4 and adds 4, 5, 6, 4, 6, 7.
  for (int corner : {0, 1, 2, 0, 2, 3}) batchIndices.push_back(first + corner);
  return true;
}

// Draws the gathered triangles in one call and empties the batch. batchTexture is set whenever
// there are vertices, so the check on the vertices is enough.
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

// Carries out the fill that clear put off. The flag is lowered so that it happens once per frame,
// and every drawing has to come through here or, like drawImage, prove it unnecessary.
void Graphics::Impl::settleClear() {
  if (!clearPending) return;
  clearPending = false;
  setRenderDrawColor(0, 0, 0, 255);
  SDL_RenderClear(renderer);
}

// Tells whether a copy with its corner at (x, y) will overwrite the whole target, in which case
// the pending clear can be dropped. A false yes would leave the last frame showing, so the
// conditions must stay at least as strict as those in copyPlain.
bool Graphics::Impl::coversTarget(const Texture& texture, float x, float y) {
  // Exactly the copies copyPlain hands over as plain opaque copies.
  if (!texture.opaqueCopy || state.rotation != 0.0f || state.scaleX != 1.0f ||
      state.scaleY != 1.0f || state.blend != BlendMode::ALPHA ||
      state.red != 255 || state.green != 255 || state.blue != 255 ||
      alphaByte(state.alpha) != 255 || !keepsDerived()) {
    return false;
  }
  return x == 0.0f && y == 0.0f && texture.width >= width &&
         texture.height >= height;
}

// Brings the target up to date: the pending clear, then the triangle batch, then the queued discs.
// Batch and queue are not filled together, because blendDisc refuses while batchOnSoftware is set
// and needs a software renderer, on which batchDisc otherwise refuses.
void Graphics::Impl::flushDiscs() {
  settleClear();
  flushBatch();
  if (queuedDiscs.empty()) return;
  // What SDL has queued lands first.
  SDL_RenderFlush(renderer);
  // view and direct are still those blendDisc saw. Whatever resets layoutKnown must flush or empty
  // the queue beforehand, as clear, present and the mode setters do.
  const int x0 = std::max(view.x, 0), y0 = std::max(view.y, 0);
  const int x1 = std::min(view.x + view.w, direct->w);
  const int y1 = std::min(view.y + view.h, direct->h);
  // A short queue is blended in order over the whole area; the pixels come out the same as with
  // tiles.
  if (queuedDiscs.size() < 256) {
    for (const QueuedDisc& q : queuedDiscs) blendQueuedDisc(q, x0, y0, x1, y1);
    queuedDiscs.clear();
    return;
  }
  // Sorted into tiles by counting, keeping the order within each tile.
  const int tilesX = (x1 - x0 + TILE_W - 1) / TILE_W;
  // Rounded up so that a part tile counts: a height of 720 gives 45 rows of tiles, and a width of
  // 1280 gives 3 columns.
  const int tilesY = (y1 - y0 + TILE_H - 1) / TILE_H;
  // One slot more than there are tiles, so that tile t's entries run from tileStart[t] up to
  // tileStart[t + 1], the last tile included.
  tileStart.assign(static_cast<std::size_t>(tilesX) * tilesY + 1, 0);
  auto forTiles = [&](const QueuedDisc& q, auto&& f) {
    // The range of tiles the disc's visible part touches. With x0 = 0, a disc 30 wide at left =
    // 500 ends at column 529 and belongs to tiles 0 and 1.
    const int tx0 = (std::max(q.left, x0) - x0) / TILE_W;
    const int ty0 = (std::max(q.top, y0) - y0) / TILE_H;
    const int tx1 = (std::min(q.left + q.mask->width, x1) - 1 - x0) / TILE_W;
    const int ty1 = (std::min(q.top + q.mask->height, y1) - 1 - y0) / TILE_H;
    for (int ty = ty0; ty <= ty1; ++ty) {
      for (int tx = tx0; tx <= tx1; ++tx) f(ty * tilesX + tx);
    }
  };
  // Each count goes one slot too far on purpose, so that the running sum turns it into the start
  // of the next tile.
  for (const QueuedDisc& q : queuedDiscs) {
    forTiles(q, [&](int tile) { ++tileStart[tile + 1]; });
  }
  // Counts of 2, 0 and 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
  for (std::size_t t = 1; t < tileStart.size(); ++t) {
    tileStart[t] += tileStart[t - 1];
  }
  tileEntries.resize(tileStart.back());
  // tileFill holds each tile's next free place and moves as entries arrive, while tileStart must
  // stay intact for the blending pass.
  tileFill.assign(tileStart.begin(), tileStart.end() - 1);
  for (std::uint32_t i = 0; i < queuedDiscs.size(); ++i) {
    forTiles(queuedDiscs[i],
             [&](int tile) { tileEntries[tileFill[tile]++] = i; });
  }
  for (int ty = 0; ty < tilesY; ++ty) {
    for (int tx = 0; tx < tilesX; ++tx) {
      const int tile = ty * tilesX + tx;
      const int cx0 = x0 + tx * TILE_W, cy0 = y0 + ty * TILE_H;
      // Tiles in the last column and row are cut at the clipped edge.
      const int cx1 = std::min(cx0 + TILE_W, x1);
      const int cy1 = std::min(cy0 + TILE_H, y1);
      for (std::uint32_t e = tileStart[tile]; e < tileStart[tile + 1]; ++e) {
        blendQueuedDisc(queuedDiscs[tileEntries[e]], cx0, cy0, cx1, cy1);
      }
    }
  }
  queuedDiscs.clear();
}

// Draws a picture about a pivot: (localX, localY) is its corner relative to the pivot before
// scaling and turning, so drawImage passes minus half the size. It tries the cheapest exact route
// first and ends with SDL's own scaling or turning. Waiting discs must already be flushed. A null
// texture is ignored.
void Graphics::Impl::drawTexture(Texture* texture, float pivotX, float pivotY,
                                 float localX, float localY, float w, float h) {
  if (!texture) return;
  const float sx = state.scaleX, sy = state.scaleY;
  if (sx == 0.0f || sy == 0.0f) return;
  // Blended or added at zero alpha, a copy changes no pixel.
  if (alphaByte(state.alpha) == 0) return;
  // The rectangle after scaling, before rotation.
  float x0 = pivotX + sx * localX, x1 = pivotX + sx * (localX + w);
  float y0 = pivotY + sy * localY, y1 = pivotY + sy * (localY + h);
  // A negative scale swaps the corners, so they are put in order and the mirroring goes into flip.
  // With pivot 100, scale -2, local x -8 and width 16, the corners 116 and 84 become x = 84 and
  // width 32.
  SDL_FRect dst{std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0),
                std::fabs(y1 - y0)};
  int flip = SDL_FLIP_NONE;
  if (sx < 0) flip |= SDL_FLIP_HORIZONTAL;
  if (sy < 0) flip |= SDL_FLIP_VERTICAL;
  float rotation = state.rotation;
  if (rotation != 0.0f && isMultipleOf180(rotation)) {
    // Half turns are mirror images about the pivot: no resampling needed.
    if (std::fmod(std::fabs(rotation), 360.0f) == 180.0f) {
      // Toggled rather than set, because a half turn of a picture already mirrored both ways
      // brings it back upright.
      flip ^= SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL;
      // Mirrors the rectangle about the pivot: with the pivot at 100, columns 90 to 120 become 80
      // to 110. A full turn needs none of this and only drops the rotation.
      dst.x = 2 * pivotX - dst.x - dst.w;
      dst.y = 2 * pivotY - dst.y - dst.h;
    }
    rotation = 0.0f;
  }
  // The software renderer places copies on whole pixels, truncating.
  const bool derive = keepsDerived() && std::fabs(dst.x) < LIMIT &&
                      std::fabs(dst.y) < LIMIT && dst.w < LIMIT &&
                      dst.h < LIMIT;
  // These sizes can be 0 for a picture shrunk below one pixel; such copies make no derived picture
  // and go to SDL.
  const int iw = static_cast<int>(dst.w), ih = static_cast<int>(dst.h);
  if (rotation == 0.0f && flip == SDL_FLIP_NONE) {
    if (iw == texture->width && ih == texture->height) {
      copyPlain(*texture, dst);
      return;
    }
    if (derive && iw > 0 && ih > 0) {
      // Null means that no more pictures may be made this frame or that making one failed, and SDL
      // then scales this copy itself.
      if (const Derived* d = scaledCopy(*texture, iw, ih)) {
        copyDerived(*d, dst);
        return;
      }
    }
    prepare(*texture);
    SDL_RenderCopyF(renderer, texture->sdl, nullptr, &dst);
    return;
  }
  // SDL expects the centre of rotation relative to the rectangle's corner, not to the target.
  SDL_FPoint centre{pivotX - dst.x, pivotY - dst.y};
  auto sdlFlip = static_cast<SDL_RendererFlip>(flip);
  if (derive && iw > 0 && ih > 0) {
    if (const Derived* d =
            turnedCopy(*texture, rotation, centre, sdlFlip, dst)) {
      copyDerived(*d, dst);
      return;
    }
  }
  prepare(*texture);
  SDL_RenderCopyExF(renderer, texture->sdl, nullptr, &dst, rotation, &centre,
                    sdlFlip);
}

// Places a derived picture by its offset from the copy's truncated corner. It already has its
// final size and angle, so a plain copy is enough. An entry without a texture stands for a picture
// with nothing visible.
void Graphics::Impl::copyDerived(const Derived& derived, const SDL_FRect& dst) {
  if (!derived.texture) return;
  const Texture& texture = *derived.texture;
  SDL_FRect at{static_cast<float>(static_cast<int>(dst.x) + derived.offsetX),
               static_cast<float>(static_cast<int>(dst.y) + derived.offsetY),
               static_cast<float>(texture.width),
               static_cast<float>(texture.height)};
  copyPlain(*derived.texture, at);
}

// Tells whether copies land pixel for pixel, which all the software routes need: no renderer
// scale, clip or shifted viewport. It also sets view, and direct where the pixels can be reached,
// so callers ask it before reading either.
bool Graphics::Impl::keepsDerived() {
  // Settled once per frame, at the first draw after clear() or present():
  // scale and viewport change only when the window's events are handled,
  // which happens between frames.
  if (layoutKnown) return layoutOk;
  layoutKnown = true;
  layoutOk = false;
  direct = nullptr;
  if (!software || straightforward) return false;
  float sx = 0, sy = 0;
  SDL_RenderGetScale(renderer, &sx, &sy);
  if (sx != 1.0f || sy != 1.0f) return false;
  if (SDL_RenderIsClipEnabled(renderer)) return false;
  SDL_RenderGetViewport(renderer, &view);
  if (view.x != 0 || view.y != 0) return false;
  layoutOk = true;
  // direct stays null if the surface has another layout or has to be locked. Derived pictures
  // still work then, but every blend goes through SDL.
  if (targetFormat != 0) {
    SDL_Surface* target = surface;
    if (!target) {
      SDL_Window* window = SDL_RenderGetWindow(renderer);
      target = window ? SDL_GetWindowSurface(window) : nullptr;
    }
    if (target && target->format->format == targetFormat &&
        !SDL_MUSTLOCK(target)) {
      direct = target;
    }
  }
  return true;
}

// Finds or makes the picture of a texture turned, mirrored and scaled as given. Colour, alpha and
// blend mode are left out of the key, since they are applied when the picture is copied. The
// pointer is into the map and holds only until entries are dropped. Null leaves the copy to SDL.
const Graphics::Impl::Derived* Graphics::Impl::turnedCopy(
    Texture& texture, float angle, const SDL_FPoint& centre,
    SDL_RendererFlip flip, const SDL_FRect& dst) {
  TurnKey key{&texture,
              std::bit_cast<std::uint32_t>(angle),
              std::bit_cast<std::uint32_t>(centre.x),
              std::bit_cast<std::uint32_t>(centre.y),
              static_cast<int>(flip),
              static_cast<int>(dst.w),
              static_cast<int>(dst.h)};
  auto it = turned.find(key);
  if (it == turned.end()) {
    if (madeThisFrame >= DERIVED_PER_FRAME) return nullptr;
    // Counted before the attempt, so failures use up the frame's allowance too.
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

// Finds or makes the picture stretched to w x h. It works from the kept RGBA bytes, so a texture
// without them returns null and is scaled by SDL.
const Graphics::Impl::Derived* Graphics::Impl::scaledCopy(Texture& texture,
                                                          int w, int h) {
  ScaleKey key{&texture, w, h};
  auto it = scaled.find(key);
  if (it == scaled.end()) {
    if (texture.rgba.empty() || madeThisFrame >= DERIVED_PER_FRAME) {
      return nullptr;
    }
    ++madeThisFrame;
    // The stretch the software renderer makes for a scaled copy, before it
    // blends the result in.
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
        texture.rgba.data(), texture.width, texture.height, 32,
        texture.width * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_Surface* to =
        SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    Derived made;
    bool ok = from && to &&
              SDL_SoftStretchLinear(from, nullptr, to, nullptr) == 0 &&
              finishDerived(static_cast<const std::uint8_t*>(to->pixels), w, h,
                            to->pitch, 0, 0, made);
    // from merely borrows the bytes of texture.rgba, so freeing it leaves them alone. The pixels
    // of to have been copied into the new texture by now.
    if (from) SDL_FreeSurface(from);
    if (to) SDL_FreeSurface(to);
    if (!ok) return nullptr;
    made.measure();
    derivedBytes += made.bytes;
    it = scaled.emplace(key, std::move(made)).first;
  }
  it->second.lastUse = frame;
  return &it->second;
}

// Lets SDL draw the copy into a scratch texture and reads the result back: one pass for the alpha
// and, unless the picture is opaque, a second for the colours. The visible part becomes a texture
// with its offset from the copy's corner. False means the copy cannot be kept and SDL must draw
// it.
bool Graphics::Impl::capture(Texture& texture, float angle,
                             const SDL_FPoint& centre, SDL_RendererFlip flip,
                             const SDL_FRect& dst, Derived& result) {
  // A box around everything SDL can draw for the copy: the rectangle
  // itself for a mirror image, else the circle through its farthest corner
  // about the centre.
  const double w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
  double left = -2, top = -2, right = w + 2, bottom = h + 2;
  if (angle != 0.0f) {
    const double cx = centre.x, cy = centre.y;
    const double farX = std::max(std::fabs(cx), std::fabs(w - cx));
    const double farY = std::max(std::fabs(cy), std::fabs(h - cy));
    // A 30 x 40 copy turned about its middle has farthest distances 15 and 20, so the corner is 25
    // away and reach is 27. The box then runs from -13 to 43 across and from -8 to 48 down.
    const double reach = std::sqrt(farX * farX + farY * farY) + 2.0;
    left = std::floor(cx - reach) - 1;
    top = std::floor(cy - reach) - 1;
    right = std::ceil(cx + reach) + 1;
    bottom = std::ceil(cy + reach) + 1;
  }
  const int boxX = static_cast<int>(left), boxY = static_cast<int>(top);
  const int tw = static_cast<int>(right) - boxX;
  const int th = static_cast<int>(bottom) - boxY;
  if (tw > 4096 || th > 4096) return false;
  // SDL turns the picture in RGBA32, or in ARGB8888 when it scales it
  // first. Blended onto the other layout, the alpha arrives exactly (the
  // routine for the same layout rounds it).
  const int iw = static_cast<int>(w), ih = static_cast<int>(h);
  const bool scaledFirst = iw != texture.width || ih != texture.height;
  // One scratch texture for each of the two layouts, so that switching between scaled and unscaled
  // copies does not recreate them.
  SDL_Texture*& target = scratch[scaledFirst ? 1 : 0];
  int& targetW = scratchWidth[scaledFirst ? 1 : 0];
  int& targetH = scratchHeight[scaledFirst ? 1 : 0];
  if (!target || targetW < tw || targetH < th) {
    if (target) SDL_DestroyTexture(target);
    // Both sides only ever grow; a wide picture followed by a tall one would otherwise make a new
    // texture each time.
    targetW = std::max(targetW, tw);
    targetH = std::max(targetH, th);
    target = SDL_CreateTexture(
        renderer,
        scaledFirst ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_ARGB8888,
        SDL_TEXTUREACCESS_TARGET, targetW, targetH);
    if (!target) return false;
  }
  SDL_Texture* previous = SDL_GetRenderTarget(renderer);
  if (SDL_SetRenderTarget(renderer, target) != 0) return false;
  // The same copy, its whole-pixel corner at (-boxX, -boxY) of the box.
  const SDL_Rect box{0, 0, tw, th};
  // Only the box offset goes in, not the copy's place on the target. The picture is therefore the
  // same wherever it is drawn, and the position can stay out of the key.
  const SDL_FRect at{static_cast<float>(-boxX), static_cast<float>(-boxY),
                     dst.w, dst.h};
  const auto count = static_cast<std::size_t>(tw) * th;
  if (scratchColour.size() < count) scratchColour.resize(count);
  if (scratchCover.size() < count) scratchCover.resize(count);
  // Fills the box with one value in all four channels, draws the copy on it at full colour and
  // alpha, and reads the box back. The fill uses no blending so that nothing from an earlier
  // capture shows through.
  const auto pass = [&](Uint8 ground, SDL_BlendMode blend, Uint32* out) {
    setRenderDrawBlend(SDL_BLENDMODE_NONE);
    setRenderDrawColor(ground, ground, ground, ground);
    setCopyState(texture, 255, 255, 255, 255, blend);
    return SDL_RenderFillRect(renderer, &box) == 0 &&
           SDL_RenderCopyExF(renderer, texture.sdl, nullptr, &at, angle,
                             &centre, flip) == 0 &&
           SDL_RenderReadPixels(renderer, &box, SDL_PIXELFORMAT_ARGB8888, out,
                                tw * 4) == 0;
  };
  // The alpha: blended onto nothing, it arrives unchanged (and so does an
  // opaque pixel's colour).
  bool ok = pass(0, SDL_BLENDMODE_BLEND, scratchCover.data());
  // Starts as an empty box: maxX stays -1 when no pixel is visible, and the code below tests for
  // that.
  int minX = tw, minY = th, maxX = -1, maxY = -1;
  bool edge = false;
  for (int y = 0; ok && y < th; ++y) {
    const Uint32* row = &scratchCover[static_cast<std::size_t>(y) * tw];
    for (int x = 0; x < tw; ++x) {
      if ((row[x] >> 24) == 0) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
      if (x == 0 || y == 0 || x == tw - 1 || y == th - 1) edge = true;
    }
  }
  // If the whole visible box has full alpha, the first pass already holds the right colours and
  // the second is not needed.
  bool opaque = opaqueCopies && maxX >= 0;
  for (int y = minY; opaque && y <= maxY; ++y) {
    const Uint32* row = &scratchCover[static_cast<std::size_t>(y) * tw];
    for (int x = minX; opaque && x <= maxX; ++x) opaque = (row[x] >> 24) == 255;
  }
  // The colours: multiplied into opaque white, they arrive unchanged.
  if (ok && !edge && maxX >= 0 && !opaque) {
    ok = pass(255, SDL_BLENDMODE_MOD, scratchColour.data());
  }
  // Restored before any of the results are judged, so that a failure cannot leave later drawing in
  // the scratch texture.
  SDL_SetRenderTarget(renderer, previous);
  // Something on the box's edge may have been cut off: left to SDL.
  if (!ok || edge) return false;
  result.texture.reset();
  // Nothing visible is still a success: the entry is kept without a texture, and drawing it again
  // costs only the lookup.
  if (maxX < 0) return true;
  const int cw = maxX - minX + 1, ch = maxY - minY + 1;
  const std::size_t first = static_cast<std::size_t>(minY) * tw + minX;
  if (opaque) {
    // Only the opaque copy is made here; ensureBlendable adds the blendable one if it is ever
    // needed. The pitch is that of the whole box, as the visible part is cut out of it.
    result.texture = makeOpaqueTexture(&scratchCover[first], cw, ch, tw * 4);
  } else {
    // RGBA bytes of the visible box, written over the colours already read.
    auto* rgba = reinterpret_cast<std::uint8_t*>(scratchColour.data());
    // Writing into the array being read works because the output is packed tighter than the input:
    // pixel y * cw + x is never beyond i, and each colour is read before its place is overwritten.
    for (int y = 0; y < ch; ++y) {
      for (int x = 0; x < cw; ++x) {
        const std::size_t i = first + static_cast<std::size_t>(y) * tw + x;
        const Uint32 colour = scratchColour[i];
        std::uint8_t* out = rgba + (static_cast<std::size_t>(y) * cw + x) * 4;
        out[0] = static_cast<std::uint8_t>(colour >> 16);
        out[1] = static_cast<std::uint8_t>(colour >> 8);
        out[2] = static_cast<std::uint8_t>(colour);
        out[3] = static_cast<std::uint8_t>(scratchCover[i] >> 24);
      }
    }
    // Copies of it go through the blitter for the layout SDL turned in.
    result.texture = makeTexture(
        rgba, cw, ch, 0, keepsSmall(cw, ch),
        scaledFirst ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGBA32);
  }
  if (!result.texture) return false;
  // From box coordinates back to the copy's corner: a box starting at -13 with its first visible
  // column at 3 gives an offset of -10.
  result.offsetX = boxX + minX;
  result.offsetY = boxY + minY;
  return true;
}

// Makes a Texture that has an opaque copy and no sdl. Its users have to go through copyPlain,
// which copes with the missing one. The pitch is in bytes.
Graphics::Impl::TexturePtr Graphics::Impl::makeOpaqueTexture(const Uint32* argb,
                                                             int w, int h,
                                                             int pitch) {
  SDL_Texture* copy = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STATIC, w, h);
  if (!copy) return nullptr;
  SDL_UpdateTexture(copy, nullptr, argb, pitch);
  SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
  auto texture = std::make_unique<Texture>();
  texture->opaqueCopy = copy;
  texture->width = w;
  texture->height = h;
  return texture;
}

// Makes sure the texture has an sdl to blend with, drawing it from the opaque copy, which must
// exist if sdl does not. The render target is put back whether or not that works.
bool Graphics::Impl::ensureBlendable(Texture& texture) {
  if (texture.sdl) return true;
  // Made from the opaque copy by the renderer itself: an exact copy.
  SDL_Texture* sdl = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                       SDL_TEXTUREACCESS_TARGET, texture.width,
                                       texture.height);
  if (!sdl) return false;
  SDL_Texture* previous = SDL_GetRenderTarget(renderer);
  bool ok = SDL_SetRenderTarget(renderer, sdl) == 0;
  ok =
      ok && SDL_RenderCopy(renderer, texture.opaqueCopy, nullptr, nullptr) == 0;
  SDL_SetRenderTarget(renderer, previous);
  if (!ok) {
    SDL_DestroyTexture(sdl);
    return false;
  }
  SDL_SetTextureScaleMode(sdl, SDL_ScaleModeLinear);
  SDL_SetTextureBlendMode(sdl, SDL_BLENDMODE_BLEND);
  texture.sdl = sdl;
  // The values of a new SDL texture; setCopyState compares with them and would otherwise leave out
  // calls that are needed.
  texture.red = texture.green = texture.blue = texture.alpha = 255;
  texture.blend = SDL_BLENDMODE_BLEND;
  return true;
}

// Turns finished RGBA pixels into a derived picture trimmed to what is visible, and moves the
// offset by what was cut off at the left and top.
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
  // Wholly transparent: a valid entry without a texture, which copyDerived skips.
  if (maxX < 0) return true;
  const int cw = maxX - minX + 1, ch = maxY - minY + 1;
  // Starts at the first visible pixel but keeps the source's pitch, so makeTexture steps over the
  // trimmed columns.
  result.texture =
      makeTexture(rgba + static_cast<std::ptrdiff_t>(minY) * pitch + minX * 4,
                  cw, ch, pitch, keepsSmall(cw, ch));
  if (!result.texture) return false;
  result.offsetX = offsetX + minX;
  result.offsetY = offsetY + minY;
  return true;
}

// A 100 x 50 picture counts 20000 bytes, or 40000 with an opaque copy. The extra 64 make even
// entries without a texture count. The value must not change once added to derivedBytes, because
// the same amount is subtracted when the entry goes.
void Graphics::Impl::Derived::measure() {
  // The textures made so far, and the one an opaque picture may still get.
  bytes = texture ? static_cast<std::size_t>(texture->width) * texture->height *
                        4 * (texture->opaqueCopy ? 2 : 1)
                  : 0;
  bytes += 64;
}

// Ends a frame for the kept pictures: renews the allowance for new ones and, over a limit, drops
// those unused for longest. It runs between frames, when no pointer to an entry is in use.
void Graphics::Impl::dropStaleDerived() {
  ++frame;
  madeThisFrame = 0;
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
    // Three quarters are 48 MB and 3072 entries. Stopping that far below the limits keeps the sort
    // from running again on the very next frame.
    if (bytes <= DERIVED_BUDGET / 4 * 3 && count <= DERIVED_COUNT / 4 * 3) {
      break;
    }
    const std::uint64_t use = uses[next].first;
    // frame has already moved on, so an entry used in the frame just shown has lastUse = frame -
    // 1. From there on nothing is dropped, even if the limits are still exceeded.
    if (use + 1 >= frame) break;
    // Entries last used in the same frame go together, because the only thing passed on is the
    // frame number keepFrom. If it stays 0, nothing is dropped.
    for (; next < uses.size() && uses[next].first == use; ++next) {
      bytes -= uses[next].second;
      --count;
    }
    keepFrom = use + 1;
  }
  // Also takes the dropped bytes off the total, so it must run exactly once for each entry.
  const auto stale = [this, keepFrom](const auto& entry) {
    if (entry.second.lastUse >= keepFrom) return false;
    derivedBytes -= entry.second.bytes;
    return true;
  };
  std::erase_if(turned, stale);
  std::erase_if(scaled, stale);
}

// Skips the SDL call when the colour is already set. This works only while every change of the
// draw colour comes through here.
void Graphics::Impl::setRenderDrawColor(Uint8 red, Uint8 green, Uint8 blue,
                                        Uint8 alpha) {
  if (drawColor.r == red && drawColor.g == green && drawColor.b == blue &&
      drawColor.a == alpha) {
    return;
  }
  SDL_SetRenderDrawColor(renderer, red, green, blue, alpha);
  drawColor = SDL_Color{red, green, blue, alpha};
}

void Graphics::Impl::setRenderDrawBlend(SDL_BlendMode blend) {
  if (drawBlend == blend) return;
  SDL_SetRenderDrawBlendMode(renderer, blend);
  drawBlend = blend;
}

void Graphics::Impl::setDrawColor() {
  setRenderDrawColor(static_cast<Uint8>(state.red),
                     static_cast<Uint8>(state.green),
                     static_cast<Uint8>(state.blue), alphaByte(state.alpha));
  setRenderDrawBlend(state.blend == BlendMode::ADDITIVE ? SDL_BLENDMODE_ADD
                                                        : SDL_BLENDMODE_BLEND);
}

Graphics::Graphics(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type, as unique_ptr requires for deleting it.
Graphics::~Graphics() = default;

// Makes a Graphics that draws into memory instead of a window. Impl takes over both the renderer
// and the surface; until then a failure has to free the surface here. Null means SDL could not
// create one of them.
std::unique_ptr<Graphics> Graphics::createOffscreen(int width, int height,
                                                    bool withAlpha) {
  // With batching, SDL may hold drawing back until it is flushed, which is why SDL_RenderFlush
  // comes before the target's pixels are read or written directly.
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
      0, width, height, 32,
      withAlpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888);
  if (!surface) return nullptr;
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    SDL_FreeSurface(surface);
    return nullptr;
  }
  return std::make_unique<Graphics>(
      std::make_unique<Impl>(renderer, surface, width, height));
}

int Graphics::width() const { return impl_->width; }

std::string Graphics::rendererName() const {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(impl_->renderer, &info) != 0) return "unknown";
  return info.name;
}
int Graphics::height() const { return impl_->height; }

// What was drawn before the switch still reaches the target. While drawing is off, the drawing
// methods return at once and present shows nothing.
void Graphics::setDrawingEnabled(bool enabled) {
  impl_->flushDiscs();
  impl_->drawing = enabled;
}

void Graphics::setDiscBatching(bool onSoftware) {
  impl_->flushDiscs();
  impl_->batchOnSoftware = onSoftware;
  impl_->layoutKnown = false;
}

void Graphics::setStraightforward(bool straightforward) {
  impl_->flushDiscs();
  // Makes keepsDerived and batchDisc refuse, so that every copy takes the ordinary SDL route.
  // layoutKnown is reset because the answer for this frame may already be stored.
  impl_->straightforward = straightforward;
  impl_->layoutKnown = false;
}

void Graphics::clear() {
  impl_->queuedDiscs.clear();  // covered by the clear anyway
  impl_->batchVertices.clear();
  impl_->batchIndices.clear();
  impl_->batchTexture = nullptr;
  impl_->layoutKnown = false;
  if (!impl_->drawing) return;
  // Done by the first drawing of the frame, or left out when that drawing
  // replaces every pixel anyway (the opaque background of most screens).
  impl_->clearPending = true;
}

// The flush also carries out a clear still pending, so a frame in which nothing was drawn comes
// out black. Without a window there is nothing to show, and the flush just finishes the pixels in
// the surface.
void Graphics::present() {
  impl_->flushDiscs();
  if (!impl_->drawing) return;
  if (!impl_->surface)
    SDL_RenderPresent(impl_->renderer);
  else
    SDL_RenderFlush(impl_->renderer);
  // Has to follow the flush, since entries used in this frame are recognised by the current frame
  // number. With drawing off, the frame number stands still.
  impl_->dropStaleDerived();
  impl_->layoutKnown = false;
}

void Graphics::setColor(int red, int green, int blue) {
  impl_->state.red = std::clamp(red, 0, 255);
  impl_->state.green = std::clamp(green, 0, 255);
  impl_->state.blue = std::clamp(blue, 0, 255);
}
// Stored as given; alphaByte clamps it at each use.
void Graphics::setAlpha(float alpha) { impl_->state.alpha = alpha; }
void Graphics::setScale(float sx, float sy) {
  impl_->state.scaleX = sx;
  impl_->state.scaleY = sy;
}
void Graphics::setRotation(float degrees) { impl_->state.rotation = degrees; }
void Graphics::setBlend(BlendMode mode) { impl_->state.blend = mode; }
const DrawState& Graphics::state() const { return impl_->state; }

// Fills a rectangle scaled about its first corner. SDL can fill only upright rectangles, so a
// rotated one is drawn as the stretched white picture.
void Graphics::fillRect(float x, float y, float w, float h) {
  Impl& g = *impl_;
  if (!g.drawing) return;
  g.flushDiscs();
  if (g.state.rotation == 0.0f) {
    // A negative scale extends the rectangle the other way: x = 50, scale -1 and w = 20 fill
    // columns 30 to 50.
    float x1 = x + g.state.scaleX * w, y1 = y + g.state.scaleY * h;
    SDL_FRect rect{std::min(x, x1), std::min(y, y1), std::fabs(x1 - x),
                   std::fabs(y1 - y)};
    if (rect.w <= 0 || rect.h <= 0) return;
    g.setDrawColor();
    SDL_RenderFillRectF(g.renderer, &rect);
    return;
  }
  // The corner is the pivot, so the local offset is 0. Colour and alpha reach the white pixel
  // through prepare or the blending code.
  g.drawTexture(g.white.get(), x, y, 0, 0, w, h);
}

void Graphics::drawLine(float x1, float y1, float x2, float y2) {
  Impl& g = *impl_;
  if (!g.drawing) return;
  g.flushDiscs();
  // Scale and rotation about the first point.
  double dx = (x2 - x1) * g.state.scaleX, dy = (y2 - y1) * g.state.scaleY;
  if (g.state.rotation != 0.0f) {
    // As y grows downwards, positive angles turn clockwise: at 90 degrees a step of (10, 0)
    // becomes (0, 10).
    double a = g.state.rotation * PI / 180.0;
    double rx = dx * std::cos(a) - dy * std::sin(a);
    double ry = dx * std::sin(a) + dy * std::cos(a);
    dx = rx;
    dy = ry;
  }
  g.setDrawColor();
  SDL_RenderDrawLineF(g.renderer, x1, y1, static_cast<float>(x1 + dx),
                      static_cast<float>(y1 + dy));
}

// Tries the routes from cheapest to most general: the disc queue, the triangle batch, then the
// disc picture through drawTexture. The first two keep the disc waiting, so only the last needs a
// flush before it.
void Graphics::fillOval(float x, float y, float w, float h) {
  if (!impl_->drawing) return;
  // A disc does not reach the corners of its box, so the pending clear is needed whichever route
  // is taken.
  impl_->settleClear();
  int iw = static_cast<int>(std::ceil(w)), ih = static_cast<int>(std::ceil(h));
  if (iw <= 0 || ih <= 0) return;
  // Whole-pixel sizes land 1:1 as the disc picture would.
  if (w == static_cast<float>(iw) && h == static_cast<float>(ih) &&
      impl_->blendDisc(x, y, iw, ih)) {
    return;
  }
  if (impl_->batchDisc(x, y, w, h)) return;
  impl_->flushDiscs();
  impl_->drawTexture(impl_->disc(iw, ih), x, y, 0, 0, w, h);
}

// Draws one frame of an image centred on (x, y), which is also the point it is scaled and turned
// about. An unknown image or frame number draws nothing.
void Graphics::drawImage(ImageId image, int frame, float x, float y) {
  Impl& g = *impl_;
  if (!g.drawing) return;
  if (image < 0 || image >= static_cast<int>(g.images.size())) return;
  const Impl::Image& img = g.images[image];
  if (frame < 0 || frame >= static_cast<int>(img.frames.size())) return;
  float w = static_cast<float>(img.frameWidth);
  float h = static_cast<float>(img.frameHeight);
  // Has to come before flushDiscs, which would carry out the clear. A 640 x 480 opaque picture
  // centred at (320, 240) starts at (0, 0) and makes the clear of a target that size unnecessary.
  if (g.clearPending && img.frames[frame] &&
      g.coversTarget(*img.frames[frame], x - w / 2, y - h / 2)) {
    g.clearPending = false;
  }
  g.flushDiscs();
  g.drawTexture(img.frames[frame].get(), x, y, -w / 2, -h / 2, w, h);
}

// Every glyph gets (x, y) as its pivot and its place in the line as local offset, so scale and
// rotation act on the text as a whole. The pen therefore moves in unscaled units. Without a font
// nothing is drawn.
void Graphics::drawText(std::string_view utf8, float x, float y) {
  Impl& g = *impl_;
  if (!g.font || !g.drawing) return;
  g.flushDiscs();
  float pen = 0;
  for (char32_t c : decodeUtf8(utf8)) {
    const Impl::GlyphTexture& glyph = g.glyph(c);
    if (glyph.texture) {
      g.drawTexture(
          glyph.texture.get(), x, y, pen + static_cast<float>(glyph.left),
          static_cast<float>(glyph.top), static_cast<float>(glyph.width),
          static_cast<float>(glyph.height));
    }
    // Outside the test for a texture, so that spaces and glyphs whose picture could not be made
    // still take up their width.
    pen += glyph.advance;
  }
}

float Graphics::textWidth(std::string_view utf8) {
  return impl_->font ? impl_->font->textWidth(utf8) : 0.0f;
}

float Graphics::textHeight(std::string_view) {
  return impl_->font ? impl_->font->lineHeight() : 0.0f;
}

void Graphics::setFont(std::unique_ptr<FontFace> font) {
  // Pictures made from the old glyphs go with them.
  impl_->turned.clear();
  // The keys hold the addresses of glyph textures about to be freed; a new glyph at the same
  // address would otherwise be drawn with the old one's picture. Pictures made from images go too
  // and are made again when needed.
  impl_->scaled.clear();
  // Must match the two maps, which are empty now.
  impl_->derivedBytes = 0;
  impl_->glyphs.clear();
  impl_->font = std::move(font);
}

// Requires that setFont has been given a font, as the pointer is followed without a check.
const FontFace& Graphics::font() const { return *impl_->font; }

// Loads a PNG cut into cells, one texture per cell, and returns its number, or -1 with the reason
// in error. It succeeds wholly or not at all: if one cell fails, the textures made so far are
// freed with the local image.
ImageId Graphics::loadImage(const std::string& path, int cellW, int cellH,
                            std::string& error) {
  RgbaImage picture;
  if (!decodePng(path, picture, error)) return -1;
  std::vector<RgbaImage> cells = sliceFrames(picture, cellW, cellH);
  if (cells.empty()) {
    error = path + ": the picture is smaller than one " +
            std::to_string(cellW) + " x " + std::to_string(cellH) + " cell";
    return -1;
  }
  Impl::Image image;
  // The first cell's size stands for all frames, and drawImage uses it for every one of them.
  image.frameWidth = cells.front().width;
  image.frameHeight = cells.front().height;
  for (const RgbaImage& cell : cells) {
    Impl::TexturePtr texture =
        impl_->makeTexture(cell.pixels.data(), cell.width, cell.height);
    if (!texture) {
      error = path + ": " + SDL_GetError();
      return -1;
    }
    image.frames.push_back(std::move(texture));
  }
  impl_->images.push_back(std::move(image));
  // The number is the position in the list. Images are only added until the destructor runs, so it
  // stays valid.
  return static_cast<ImageId>(impl_->images.size() - 1);
}

// An unknown image, including the -1 of a failed load, has 0 frames; the width and height below
// answer the same way.
int Graphics::frameCount(ImageId image) const {
  if (image < 0 || image >= static_cast<int>(impl_->images.size())) return 0;
  return static_cast<int>(impl_->images[image].frames.size());
}
int Graphics::frameWidth(ImageId image) const {
  if (image < 0 || image >= static_cast<int>(impl_->images.size())) return 0;
  return impl_->images[image].frameWidth;
}
int Graphics::frameHeight(ImageId image) const {
  if (image < 0 || image >= static_cast<int>(impl_->images.size())) return 0;
  return impl_->images[image].frameHeight;
}

// Flushes the waiting discs and SDL's own queue first, so that the pixel reflects everything drawn
// so far. A failed read returns 0, which cannot be told from black.
std::uint32_t Graphics::readPixel(int x, int y) {
  impl_->flushDiscs();
  SDL_RenderFlush(impl_->renderer);
  SDL_Rect rect{x, y, 1, 1};
  Uint32 pixel = 0;
  if (SDL_RenderReadPixels(impl_->renderer, &rect, SDL_PIXELFORMAT_ARGB8888,
                           &pixel, 4) != 0) {
    return 0;
  }
  return pixel & 0xFFFFFF;
}

// Returns the pixels row by row from the top without gaps, or an empty list if SDL cannot read
// them.
std::vector<std::uint32_t> Graphics::readPixels() {
  impl_->flushDiscs();
  SDL_RenderFlush(impl_->renderer);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(impl_->width) *
                                    impl_->height);
  if (SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                           pixels.data(), impl_->width * 4) != 0) {
    return {};
  }
  // The top byte is cleared, so targets with and without alpha give comparable values.
  for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

// Writes the current picture to a PNG file after bringing it up to date. The caller learns only
// whether it worked, as the text encodePng puts in error is dropped.
bool Graphics::savePng(const std::string& path) {
  impl_->flushDiscs();
  SDL_RenderFlush(impl_->renderer);
  RgbaImage shot;
  shot.width = impl_->width;
  shot.height = impl_->height;
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height * 4);
  if (SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_RGBA32,
                           shot.pixels.data(), shot.width * 4) != 0) {
    return false;
  }
  std::string error;
  return encodePng(path, shot, false, error);
}

}  // namespace platform
