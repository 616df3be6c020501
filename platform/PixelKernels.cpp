#include "platform/PixelKernels.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::pixels {

namespace {
// Four 8-bit values in the 16-bit lanes of one integer (alpha, red, green,
// blue from the top), so that one multiplication by a value up to 255
// scales all four without carries between the lanes.
constexpr std::uint64_t LANE_BYTES = 0x00FF00FF00FF00FFull;
constexpr std::uint64_t LANE_ONES = 0x0001000100010001ull;

inline std::uint64_t lanes(std::uint32_t argb) {
  const std::uint64_t v = argb;
  return ((v & 0xFF000000u) << 24) | ((v & 0x00FF0000u) << 16) |
         ((v & 0x0000FF00u) << 8) | (v & 0x000000FFu);
}

inline std::uint32_t packLanes(std::uint64_t v) {
  return static_cast<std::uint32_t>(
      ((v >> 24) & 0xFF000000u) | ((v >> 16) & 0x00FF0000u) |
      ((v >> 8) & 0x0000FF00u) | (v & 0x000000FFu));
}

// div255 in every lane; each lane below 255 * 255 + 1.
inline std::uint64_t div255Lanes(std::uint64_t v) {
  return ((v + LANE_ONES + ((v >> 8) & LANE_BYTES)) >> 8) & LANE_BYTES;
}

#if defined(__SSE2__)
// div255 in each 16-bit lane (each below 255 * 255 + 1).
inline __m128i div255x(__m128i v) {
  const __m128i one = _mm_set1_epi16(1);
  return _mm_srli_epi16(
      _mm_add_epi16(v, _mm_add_epi16(one, _mm_srli_epi16(v, 8))), 8);
}

// Four pixels at a time of an alpha-blended white picture (the glyphs of
// every text): the same integer steps as the per-pixel loop below. Returns
// how many pixels of the row it did (a multiple of four).
template <bool kKeepAlpha>
int blendWhiteRowSse2(const std::uint8_t* s, std::uint32_t* d, int w,
                      std::uint32_t modR, std::uint32_t modG,
                      std::uint32_t modB, std::uint32_t modA) {
  const __m128i zero = _mm_setzero_si128();
  // Per channel in target order (blue, green, red, alpha): the modulation
  // colour, and 255 for the alpha (div255(255 * a) is a).
  const __m128i mod =
      _mm_set_epi16(255, static_cast<short>(modR), static_cast<short>(modG),
                    static_cast<short>(modB), 255, static_cast<short>(modR),
                    static_cast<short>(modG), static_cast<short>(modB));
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
    const __m128i low = _mm_add_epi16(
        div255x(_mm_mullo_epi16(_mm_unpacklo_epi8(target, zero),
                                spread(_mm_unpacklo_epi32(keep, keep)))),
        div255x(_mm_mullo_epi16(mod, spread(_mm_unpacklo_epi32(srcA, srcA)))));
    const __m128i high = _mm_add_epi16(
        div255x(_mm_mullo_epi16(_mm_unpackhi_epi8(target, zero),
                                spread(_mm_unpackhi_epi32(keep, keep)))),
        div255x(_mm_mullo_epi16(mod, spread(_mm_unpackhi_epi32(srcA, srcA)))));
    __m128i out = _mm_packus_epi16(low, high);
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
// blitter for added or modulated copies. kSse2: white alpha blends take
// four pixels at a time where they can.
template <bool kSse2, bool kAdd, bool kKeepAlpha, bool kWhite>
void blendRowsOf(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
                 int dstPitch, int w, int h, std::uint32_t modR,
                 std::uint32_t modG, std::uint32_t modB, std::uint32_t modA) {
  for (int y = 0; y < h; ++y) {
    __builtin_prefetch(dst + static_cast<std::ptrdiff_t>(y) * dstPitch, 1);
  }
  const std::uint64_t modColour =
      (std::uint64_t{modR} << 32) | (std::uint64_t{modG} << 16) | modB;
  for (int y = 0; y < h; ++y, src += srcPitch, dst += dstPitch) {
    const std::uint8_t* s = src;
    auto* d = reinterpret_cast<std::uint32_t*>(dst);
    int x = 0;
#if defined(__SSE2__)
    if constexpr (kSse2 && !kAdd && kWhite) {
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
      if constexpr (!kWhite) {
        colour = (std::uint64_t{div255(s[0] * modR)} << 32) |
                 (std::uint64_t{div255(s[1] * modG)} << 16) |
                 div255(s[2] * modB);
      }
      // Premultiplied by the alpha.
      if (srcA < 255) colour = div255Lanes(colour * srcA);
      const std::uint32_t pixel = d[x];
      if constexpr (kAdd) {
        std::uint32_t dstR = (pixel >> 16) & 0xFF, dstG = (pixel >> 8) & 0xFF,
                      dstB = pixel & 0xFF;
        dstR = std::min<std::uint32_t>(
            static_cast<std::uint32_t>(colour >> 32) + dstR, 255);
        dstG = std::min<std::uint32_t>(
            static_cast<std::uint32_t>((colour >> 16) & 0xFF) + dstG, 255);
        dstB = std::min<std::uint32_t>(
            static_cast<std::uint32_t>(colour & 0xFF) + dstB, 255);
        d[x] = (kKeepAlpha ? pixel & 0xFF000000u : 0) | (dstR << 16) |
               (dstG << 8) | dstB;
      } else {
        // Each lane: source + (255 - alpha) * target / 255, alpha included.
        const std::uint64_t blended = (colour | (std::uint64_t{srcA} << 48)) +
                                      div255Lanes(lanes(pixel) * (255 - srcA));
        const std::uint32_t out = packLanes(blended);
        d[x] = kKeepAlpha ? out : out & 0x00FFFFFFu;
      }
    }
  }
}

using RowsOf = void (*)(const std::uint8_t*, int, std::uint8_t*, int, int, int,
                        std::uint32_t, std::uint32_t, std::uint32_t,
                        std::uint32_t);
// [add][keep alpha][white]
template <bool kSse2>
constexpr RowsOf ROWS_OF[2][2][2] = {{{blendRowsOf<kSse2, false, false, false>,
                                       blendRowsOf<kSse2, false, false, true>},
                                      {blendRowsOf<kSse2, false, true, false>,
                                       blendRowsOf<kSse2, false, true, true>}},
                                     {{blendRowsOf<kSse2, true, false, false>,
                                       blendRowsOf<kSse2, true, false, true>},
                                      {blendRowsOf<kSse2, true, true, false>,
                                       blendRowsOf<kSse2, true, true, true>}}};

template <bool kSse2>
void blendRowsWith(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
                   int dstPitch, int w, int h, RowBlend kind,
                   const Modulation& mod) {
  ROWS_OF<kSse2>[kind.add][kind.keepAlpha][kind.white](
      src, srcPitch, dst, dstPitch, w, h, mod.red, mod.green, mod.blue,
      mod.alpha);
}
}  // namespace

void blendRowsScalar(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
                     int dstPitch, int w, int h, RowBlend kind,
                     const Modulation& mod) {
  blendRowsWith<false>(src, srcPitch, dst, dstPitch, w, h, kind, mod);
}

#if defined(__SSE2__)
void blendRowsSse2(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
                   int dstPitch, int w, int h, RowBlend kind,
                   const Modulation& mod) {
  blendRowsWith<true>(src, srcPitch, dst, dstPitch, w, h, kind, mod);
}
#endif

void blendRows(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
               int dstPitch, int w, int h, RowBlend kind,
               const Modulation& mod) {
  blendRowsWith<HAS_SSE2>(src, srcPitch, dst, dstPitch, w, h, kind, mod);
}

void discLevels(const std::uint8_t* levels, int count, const Modulation& mod,
                DiscLevels& out) {
  // The same integer steps blendRows takes for every pixel of a white
  // copy. No channel of a blended pixel can pass 255, so the packed sums
  // carry nothing between channels.
  for (int i = 0; i < count; ++i) {
    const std::uint32_t srcA = div255(levels[i] * mod.alpha);
    std::uint32_t r = mod.red, g = mod.green, b = mod.blue;
    if (srcA < 255) {
      r = div255(r * srcA);
      g = div255(g * srcA);
      b = div255(b * srcA);
    }
    out.source[i] = (srcA << 24) | (r << 16) | (g << 8) | b;
    out.keep[i] = srcA == 0 ? 256 : 255 - srcA;  // 256: the pixel stays
  }
}

namespace {
inline std::uint32_t* runStart(std::uint8_t* target, int pitch, int left,
                               int top, const DiscRun& run) {
  return reinterpret_cast<std::uint32_t*>(
             target + static_cast<std::ptrdiff_t>(top + run.dy) * pitch) +
         (left + run.dx);
}
}  // namespace

void blendDiscRunsScalar(std::uint8_t* target, int pitch, int left, int top,
                         const DiscRun* runs, int runCount, int /*levelCount*/,
                         const DiscLevels& levels, std::uint32_t alphaMask,
                         int firstRow, int endRow) {
  for (const DiscRun* run = runs; run != runs + runCount; ++run) {
    const int row = top + run->dy;
    if (row < firstRow || row >= endRow) continue;
    std::uint32_t* d = runStart(target, pitch, left, top, *run);
    for (int i = 0; i < run->count; ++i) {
      const std::uint8_t level = run->level[i];
      blendDiscPixel(d + i, levels.source[level], levels.keep[level],
                     alphaMask);
    }
  }
}

#if defined(__SSE2__)
namespace {
// Four pixels at once: each channel of the target times its pixel's keep,
// divided by 255 as div255 does, plus the source; the same integer result
// as the per-pixel blend.
inline __m128i blendFour(__m128i target, __m128i keepLow, __m128i keepHigh,
                         __m128i source) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low =
      div255x(_mm_mullo_epi16(_mm_unpacklo_epi8(target, zero), keepLow));
  const __m128i high =
      div255x(_mm_mullo_epi16(_mm_unpackhi_epi8(target, zero), keepHigh));
  return _mm_add_epi8(_mm_packus_epi16(low, high), source);
}

inline __m128i twoKeeps(std::uint64_t first, std::uint64_t second) {
  return _mm_set_epi64x(static_cast<long long>(second),
                        static_cast<long long>(first));
}
}  // namespace

void blendDiscRunsSse2(std::uint8_t* target, int pitch, int left, int top,
                       const DiscRun* runs, int runCount, int levelCount,
                       const DiscLevels& levels, std::uint32_t alphaMask,
                       int firstRow, int endRow) {
  // A kept pixel (keep 256) becomes keep 255 with nothing added, which
  // leaves every channel as it was.
  std::uint64_t keepLanes[256];
  int added[256];
  for (int i = 0; i < levelCount; ++i) {
    const std::uint32_t keep = levels.keep[i];
    const std::uint64_t k = keep == 256 ? 255 : keep;
    keepLanes[i] = k * 0x0001000100010001ull;
    added[i] = keep == 256 ? 0 : static_cast<int>(levels.source[i]);
  }
  const __m128i mask = _mm_set1_epi32(static_cast<int>(alphaMask));
  for (const DiscRun* run = runs; run != runs + runCount; ++run) {
    const int row = top + run->dy;
    if (row < firstRow || row >= endRow) continue;
    std::uint32_t* d = runStart(target, pitch, left, top, *run);
    const std::uint8_t* level = run->level;
    int n = run->count;
    for (; n >= 4; n -= 4, d += 4, level += 4) {
      const __m128i pixels =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
      const __m128i src = _mm_set_epi32(added[level[3]], added[level[2]],
                                        added[level[1]], added[level[0]]);
      const __m128i out =
          blendFour(pixels, twoKeeps(keepLanes[level[0]], keepLanes[level[1]]),
                    twoKeeps(keepLanes[level[2]], keepLanes[level[3]]), src);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_and_si128(out, mask));
    }
    for (; n >= 2; n -= 2, d += 2, level += 2) {
      const __m128i pixels =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d));
      const __m128i src = _mm_set_epi32(0, 0, added[level[1]], added[level[0]]);
      const __m128i k = twoKeeps(keepLanes[level[0]], keepLanes[level[1]]);
      const __m128i out = blendFour(pixels, k, k, src);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_and_si128(out, mask));
    }
    if (n == 1) {
      const __m128i pixels = _mm_cvtsi32_si128(static_cast<int>(*d));
      const __m128i k = twoKeeps(keepLanes[level[0]], 0);
      const __m128i out =
          blendFour(pixels, k, k, _mm_cvtsi32_si128(added[level[0]]));
      *d = static_cast<std::uint32_t>(
          _mm_cvtsi128_si32(_mm_and_si128(out, mask)));
    }
  }
}
#endif

}  // namespace platform::pixels
