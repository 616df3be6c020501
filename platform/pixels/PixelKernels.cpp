// The vector kernels are written once against Highway and compiled for
// every instruction set it has for the processor family; this file is
// included again for each (see foreach_target.h).
#include "platform/pixels/PixelKernels.h"

#ifndef PLATFORM_PIXEL_KERNELS_ONCE
#define PLATFORM_PIXEL_KERNELS_ONCE
#include <type_traits>
namespace platform::pixels {
// Calls f with the kind's three flags as compile-time constants (add,
// keep alpha, white), so that each kind's loop is made for it alone.
template <class F>
void withKind(RowBlend kind, const F& f) {
  const auto white = [&](auto add, auto keepAlpha) {
    if (kind.white) {
      f(add, keepAlpha, std::true_type{});
    } else {
      f(add, keepAlpha, std::false_type{});
    }
  };
  const auto keepAlpha = [&](auto add) {
    if (kind.keepAlpha) {
      white(add, std::true_type{});
    } else {
      white(add, std::false_type{});
    }
  };
  if (kind.add) {
    keepAlpha(std::true_type{});
  } else {
    keepAlpha(std::false_type{});
  }
}
}  // namespace platform::pixels
#endif

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixels/PixelKernels.cpp"
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace platform::pixels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// One lane holds no pair of channels: processors without the least vector
// target take the scalar kernels.
void BlendRowsVector(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
                     int dstPitch, int w, int h, RowBlend kind,
                     const Modulation& mod) {
  blendRowsScalar(src, srcPitch, dst, dstPitch, w, h, kind, mod);
}

void BlendDiscsVector(std::uint8_t* target, int pitch, const DiscAt* discs,
                      int count, std::uint32_t alphaMask, const Clip& clip) {
  blendDiscsScalar(target, pitch, discs, count, alphaMask, clip);
}
#else
// Masked loads and stores that touch no other lane in memory; elsewhere a
// row's last pixels go through a small buffer.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
constexpr bool MASKED_MEMORY = true;
#else
constexpr bool MASKED_MEMORY = false;
#endif

// Every pixel is handled as two 16-bit lanes of two channels each: red and
// blue (the low byte of each lane), and alpha and green. One 16-bit
// multiplication scales a channel by a value up to 255 without carries.
template <class D32>
using D16 = hn::Repartition<std::uint16_t, D32>;
template <class D32>
using V16 = hn::Vec<D16<D32> >;
template <class D32>
using V32 = hn::Vec<D32>;

// div255 in every 16-bit lane (each at most 255 * 255): v * 0x8081 >> 23
// is v / 255 exactly in that range, in two steps rather than four.
template <class V>
HWY_INLINE V div255(V v) {
  const hn::DFromV<V> d;
  return hn::ShiftRight<7>(hn::MulHigh(v, hn::Set(d, 0x8081)));
}

// A copy's modulation spread over the lanes of a pixel: red and blue; the
// alpha in place of the alpha and green; 255 in place of the alpha and the
// green (a white source's channels). Kept as integers: scalable vectors
// cannot be members.
struct Spread {
  std::uint32_t redBlueLanes, alphaGreenLanes, whiteGreenLanes;
  std::uint16_t alphaLane;
  explicit Spread(const Modulation& mod)
      : redBlueLanes(mod.red << 16 | mod.blue),
        alphaGreenLanes(mod.alpha << 16 | mod.green),
        whiteGreenLanes(255u << 16 | mod.green),
        alphaLane(static_cast<std::uint16_t>(mod.alpha)) {}
  template <class D32>
  V16<D32> redBlue(D32 d) const {
    return hn::BitCast(D16<D32>(), hn::Set(d, redBlueLanes));
  }
  template <class D32>
  V16<D32> alphaGreen(D32 d) const {
    return hn::BitCast(D16<D32>(), hn::Set(d, alphaGreenLanes));
  }
  template <class D32>
  V16<D32> whiteGreen(D32 d) const {
    return hn::BitCast(D16<D32>(), hn::Set(d, whiteGreenLanes));
  }
};

// The source's alpha (0..255 in each 32-bit lane) times the modulation's,
// in both 16-bit lanes of each pixel.
template <class D32>
HWY_INLINE V16<D32> sourceAlpha(D32 /* tag */, V32<D32> alpha,
                                const Spread& s) {
  const V16<D32> both =
      hn::BitCast(D16<D32>(), hn::Or(alpha, hn::ShiftLeft<16>(alpha)));
  return div255(hn::Mul(both, hn::Set(D16<D32>(), s.alphaLane)));
}

// Red and blue lanes and alpha and green lanes packed back into pixels.
template <class D32>
HWY_INLINE V32<D32> packLanes(D32 d, V16<D32> redBlue, V16<D32> alphaGreen) {
  return hn::BitCast(d, hn::Or(redBlue, hn::ShiftLeft<8>(alphaGreen)));
}

// A premultiplied source pixel plus the target's channels scaled by keep
// (in both 16-bit halves of each lane), source + target * keep / 255 per
// channel; the alpha byte cleared where alphaMask has none.
template <class D32>
HWY_INLINE V32<D32> addScaledTarget(D32 d, V32<D32> source, V16<D32> keep,
                                    V32<D32> target, V32<D32> alphaMask) {
  const D16<D32> d16;
  const V16<D32> pixel = hn::BitCast(d16, target);
  const V16<D32> rb = div255(hn::Mul(hn::And(pixel, hn::Set(d16, 0xFF)), keep));
  const V16<D32> ag = div255(hn::Mul(hn::ShiftRight<8>(pixel), keep));
  // No channel passes 255, so the sum carries nothing across.
  return hn::And(hn::Add(source, packLanes(d, rb, ag)), alphaMask);
}

// The premultiplied source (red and blue; alpha and green) over the
// target, each channel source + target * (255 - alpha) / 255, the alpha
// byte cleared where alphaMask has none. Uncovered pixels stay as they are.
template <class D32>
HWY_INLINE V32<D32> over(D32 d, V16<D32> redBlue, V16<D32> alphaGreen,
                         V16<D32> alpha, V32<D32> target, V32<D32> alphaMask) {
  const V32<D32> out = addScaledTarget(d, packLanes(d, redBlue, alphaGreen),
                                       hn::Sub(hn::Set(D16<D32>(), 255), alpha),
                                       target, alphaMask);
  return hn::IfThenElse(hn::Eq(hn::BitCast(d, alpha), hn::Zero(d)), target,
                        out);
}

// Source pixels (RGBA32) blended into target pixels as blendRowsOf does.
template <bool kAdd, bool kKeepAlpha, bool kWhite, class D32>
HWY_INLINE V32<D32> blendPixels(D32 d, V32<D32> source, V32<D32> target,
                                const Spread& s) {
  const D16<D32> d16;
  const V16<D32> alpha = sourceAlpha(d, hn::ShiftRight<24>(source), s);
  V16<D32> redBlue, alphaGreen;
  if constexpr (kWhite) {
    // 255 times the alpha is the alpha.
    redBlue = div255(hn::Mul(s.redBlue(d), alpha));
    alphaGreen = div255(hn::Mul(s.whiteGreen(d), alpha));
  } else {
    // Modulated (the source's red and blue swap places), then
    // premultiplied (the alpha lane by 255: it stays).
    const V16<D32> rb = div255(hn::Mul(
        hn::BitCast(
            d16, hn::RotateRight<16>(hn::And(source, hn::Set(d, 0x00FF00FFu)))),
        s.redBlue(d)));
    const V16<D32> ag = div255(
        hn::Mul(hn::ShiftRight<8>(hn::BitCast(d16, source)), s.alphaGreen(d)));
    redBlue = div255(hn::Mul(rb, alpha));
    alphaGreen = div255(hn::Mul(
        ag, hn::BitCast(
                d16, hn::Or(hn::And(hn::BitCast(d, alpha), hn::Set(d, 0xFFFFu)),
                            hn::Set(d, 0x00FF0000u)))));
  }
  if constexpr (kAdd) {
    // Red, green and blue added with saturation; the alpha byte stays.
    const V32<D32> colour =
        hn::Or(hn::BitCast(d, redBlue),
               hn::ShiftLeft<8>(
                   hn::And(hn::BitCast(d, alphaGreen), hn::Set(d, 0xFFu))));
    const hn::Repartition<std::uint8_t, D32> d8;
    V32<D32> out = hn::BitCast(
        d, hn::SaturatedAdd(hn::BitCast(d8, target), hn::BitCast(d8, colour)));
    if constexpr (!kKeepAlpha) out = hn::And(out, hn::Set(d, 0x00FFFFFFu));
    return hn::IfThenElse(hn::Eq(hn::BitCast(d, alpha), hn::Zero(d)), target,
                          out);
  } else {
    return over(d, redBlue, alphaGreen, alpha, target,
                hn::Set(d, kKeepAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu));
  }
}

// Calls blend(i, count) for each piece of a row of n pixels: whole vectors,
// then the rest (count below a vector) with a mask or through a buffer.
template <class D32, class Blend>
HWY_INLINE void pieces(D32 d, int n, const Blend& blend) {
  const int lanes = static_cast<int>(hn::Lanes(d));
  int i = 0;
  for (; i + lanes <= n; i += lanes) blend(i, lanes);
  if (i < n) blend(i, n - i);
}

// count pixels at p as a vector, the lanes past count zero.
template <class D32>
HWY_INLINE V32<D32> loadPart(D32 d, const std::uint32_t* p, int count,
                             std::uint32_t* buffer) {
  if (count == static_cast<int>(hn::Lanes(d))) return hn::LoadU(d, p);
  if constexpr (MASKED_MEMORY) {
    return hn::MaskedLoad(hn::FirstN(d, static_cast<std::size_t>(count)), d, p);
  }
  hn::Store(hn::Zero(d), d, buffer);
  std::memcpy(buffer, p, static_cast<std::size_t>(count) * 4);
  return hn::Load(d, buffer);
}

// The first count lanes of v stored at p.
template <class D32>
HWY_INLINE void storePart(D32 d, V32<D32> v, std::uint32_t* p, int count,
                          std::uint32_t* buffer) {
  if (count == static_cast<int>(hn::Lanes(d))) return hn::StoreU(v, d, p);
  if constexpr (MASKED_MEMORY) {
    return hn::BlendedStore(v, hn::FirstN(d, static_cast<std::size_t>(count)),
                            d, p);
  }
  hn::Store(v, d, buffer);
  std::memcpy(p, buffer, static_cast<std::size_t>(count) * 4);
}

template <bool kAdd, bool kKeepAlpha, bool kWhite>
void blendRowsOf(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
                 int dstPitch, int w, int h, const Modulation& mod) {
  for (int y = 0; y < h; ++y) {
    __builtin_prefetch(dst + static_cast<std::ptrdiff_t>(y) * dstPitch, 1);
  }
  using D = hn::ScalableTag<std::uint32_t>;
  const D d;
  const Spread s(mod);
  HWY_ALIGN std::uint32_t buffer[HWY_MAX_BYTES / 4];
  for (int y = 0; y < h; ++y, src += srcPitch, dst += dstPitch) {
    const auto* from = reinterpret_cast<const std::uint32_t*>(src);
    auto* to = reinterpret_cast<std::uint32_t*>(dst);
    pieces(d, w, [&](int i, int count) {
      const auto source = loadPart(d, from + i, count, buffer);
      const auto target = loadPart(d, to + i, count, buffer);
      storePart(d, blendPixels<kAdd, kKeepAlpha, kWhite>(d, source, target, s),
                to + i, count, buffer);
    });
  }
}

void BlendRowsVector(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
                     int dstPitch, int w, int h, RowBlend kind,
                     const Modulation& mod) {
  withKind(kind, [&](auto add, auto keepAlpha, auto white) {
    blendRowsOf<add, keepAlpha, white>(src, srcPitch, dst, dstPitch, w, h, mod);
  });
}

// A disc's row is usually one vector: a particle's row (6 pixels) fits 8
// lanes, and wider vectors only move more bytes. (Holding a few rows'
// results back to store them together, against the stall of a load just
// after a store 4 KiB away, was slower here; so were masked loads and
// stores of the run alone.)
using DiscTag = hn::CappedTag<std::uint32_t, 8>;

// Calls blend(to, first, count) for the pixels of each run inside the clip:
// first is the run's first pixel there, count how many pixels a vector
// may cover from it. Past the run's end the coverage is 0, so whole vectors
// may be read and written back unchanged as far as the clip reaches
// (cheaper than masked ones).
template <class Blend>
HWY_INLINE void forEachRunPiece(std::uint8_t* target, int pitch,
                                const DiscAt& disc, const Clip& clip,
                                const Blend& blend) {
  const DiscTag d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int left = disc.left, top = disc.top;
  const DiscRun* runs = disc.shape->runs;
  const DiscRun* const runsEnd = runs + disc.shape->runCount;
  if (left >= clip.x0 && top >= clip.y0 &&
      top + disc.shape->height <= clip.y1 &&
      left + disc.shape->width + lanes <= clip.x1) {
    // Most discs: wholly inside, with room for a whole vector past each
    // run's end, so nothing is cut.
    for (const DiscRun* run = runs; run != runsEnd; ++run) {
      auto* to =
          reinterpret_cast<std::uint32_t*>(
              target + static_cast<std::ptrdiff_t>(top + run->dy) * pitch) +
          (left + run->dx);
      for (int i = 0; i < run->count; i += lanes) {
        blend(*run, to + i, i, lanes);
      }
    }
    return;
  }
  for (const DiscRun* run = runs; run != runsEnd; ++run) {
    const int row = top + run->dy;
    if (row < clip.y0 || row >= clip.y1) continue;
    const int start = left + run->dx, end = start + run->count;
    const int x0 = std::max(start, clip.x0), x1 = std::min(end, clip.x1);
    if (x0 >= x1) continue;
    auto* to = reinterpret_cast<std::uint32_t*>(
                   target + static_cast<std::ptrdiff_t>(row) * pitch) +
               x0;
    const int first = x0 - start;
    const int reach = x1 == end ? clip.x1 - x0 : x1 - x0;
    pieces(d, x1 - x0, [&](int i, int count) {
      if (i + lanes <= reach) count = lanes;
      blend(*run, to + i, first + i, count);
    });
  }
}

HWY_INLINE void blendDisc(std::uint8_t* target, int pitch, const DiscAt& disc,
                          std::uint32_t alphaMask, const Clip& clip) {
  const DiscRunLevels& levels = disc.shape->levels;
  const Modulation mod = Modulation::fromRgba(disc.rgba);
  const DiscTag d;
  const D16<DiscTag> d16;
  const hn::Rebind<std::uint8_t, DiscTag> d8;
  const Spread s(mod);
  const auto mask = hn::Set(d, alphaMask);
  HWY_ALIGN std::uint32_t buffer[HWY_MAX_BYTES / 4];
  if (levels.count == 0 || levels.count >= static_cast<int>(hn::Lanes(d))) {
    // Every pixel's colour worked out from its coverage.
    forEachRunPiece(
        target, pitch, disc, clip,
        [&](const DiscRun& run, std::uint32_t* to, int first, int count) {
          const auto pixels = loadPart(d, to, count, buffer);
          const auto alpha = sourceAlpha(
              d, hn::PromoteTo(d, hn::LoadU(d8, run.cover + first)), s);
          // The white source premultiplied, as in blendPixels.
          storePart(d,
                    over(d, div255(hn::Mul(s.redBlue(d), alpha)),
                         div255(hn::Mul(s.whiteGreen(d), alpha)), alpha, pixels,
                         mask),
                    to, count, buffer);
        });
    return;
  }
  // Each level's colour once, in a lane of its own (lane 0: uncovered),
  // then looked up for every pixel by its level.
  const auto alpha = sourceAlpha(d, hn::LoadU(d, levels.cover), s);
  // The premultiplied source pixel, its alpha on top (0 where the pixel
  // stays), and the keep in both halves of each lane.
  const auto source = packLanes(d, div255(hn::Mul(s.redBlue(d), alpha)),
                                div255(hn::Mul(s.whiteGreen(d), alpha)));
  const auto keep = hn::BitCast(d, hn::Sub(hn::Set(d16, 255), alpha));
  forEachRunPiece(
      target, pitch, disc, clip,
      [&](const DiscRun& run, std::uint32_t* to, int first, int count) {
        const auto level = hn::IndicesFromVec(
            d, hn::PromoteTo(d, hn::LoadU(d8, run.level + first)));
        const auto add = hn::TableLookupLanes(source, level);
        const auto pixels = loadPart(d, to, count, buffer);
        const auto out = addScaledTarget(
            d, add, hn::BitCast(d16, hn::TableLookupLanes(keep, level)), pixels,
            mask);
        storePart(d, hn::IfThenElse(hn::Eq(add, hn::Zero(d)), pixels, out), to,
                  count, buffer);
      });
}

// The rows of a disc asked of the cache ahead of its blend: the discs
// come in no order of place, and from anywhere in a frame that need not
// stay in the nearest caches, each row's first read would otherwise wait.
HWY_INLINE void prefetchDisc(std::uint8_t* target, int pitch,
                             const DiscAt& disc, const Clip& clip) {
  const int y0 = std::max(disc.top, clip.y0);
  const int y1 = std::min(disc.top + disc.shape->height, clip.y1);
  if (y0 >= y1 || clip.x0 >= clip.x1) return;
  const int lanes = static_cast<int>(hn::Lanes(DiscTag()));
  const int x0 = std::clamp(disc.left, clip.x0, clip.x1 - 1);
  const int x1 = std::min(x0 + lanes, clip.x1) - 1;
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* row = target + static_cast<std::ptrdiff_t>(y) * pitch;
    hwy::Prefetch(row + static_cast<std::ptrdiff_t>(x0) * 4);
    hwy::Prefetch(row + static_cast<std::ptrdiff_t>(x1) * 4);
  }
}

// How many discs ahead of the one blended its rows are asked for.
constexpr int PREFETCH_AHEAD = 16;

void BlendDiscsVector(std::uint8_t* target, int pitch, const DiscAt* discs,
                      int count, std::uint32_t alphaMask, const Clip& clip) {
  for (int i = 0; i < count; ++i) {
    if (i + PREFETCH_AHEAD < count) {
      prefetchDisc(target, pitch, discs[i + PREFETCH_AHEAD], clip);
    }
    blendDisc(target, pitch, discs[i], alphaMask, clip);
  }
}

#endif  // HWY_TARGET == HWY_SCALAR

std::int64_t TargetVector() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace platform::pixels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace platform::pixels {

HWY_EXPORT(BlendRowsVector);
HWY_EXPORT(BlendDiscsVector);
HWY_EXPORT(TargetVector);

const char* simdTarget() {
  return hwy::TargetName(HWY_DYNAMIC_DISPATCH(TargetVector)());
}

bool forceSimdTarget(const char* name) {
  for (std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    if (std::strcmp(hwy::TargetName(target), name) == 0) {
      hwy::SetSupportedTargetsForTest(target);
      return true;
    }
  }
  return false;
}

void blendRows(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
               int dstPitch, int w, int h, RowBlend kind,
               const Modulation& mod) {
  HWY_DYNAMIC_DISPATCH(BlendRowsVector)
  (src, srcPitch, dst, dstPitch, w, h, kind, mod);
}

void blendDiscs(std::uint8_t* target, int pitch, const DiscAt* discs, int count,
                std::uint32_t alphaMask, const Clip& clip) {
  HWY_DYNAMIC_DISPATCH(BlendDiscsVector)
  (target, pitch, discs, count, alphaMask, clip);
}

DiscRunLevels numberDiscLevels(DiscRun* runs, int runCount) {
  DiscRunLevels levels;
  for (DiscRun* run = runs; run != runs + runCount; ++run) {
    std::fill(std::begin(run->level), std::end(run->level), 0);
    for (int i = 0; i < run->count; ++i) {
      const std::uint8_t cover = run->cover[i];
      if (cover == 0) continue;
      std::uint32_t* end = levels.cover + 1 + levels.count;
      const std::uint32_t* known =
          std::find(levels.cover + 1, end, std::uint32_t{cover});
      if (known == end) {
        if (levels.count == MAX_LEVELS) return {};
        levels.cover[++levels.count] = cover;
      }
      run->level[i] = static_cast<std::uint8_t>(known - levels.cover);
    }
  }
  return levels;
}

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

// One copy blended into the target with the integer formulas of SDL's
// blitter for added or modulated copies, a pixel at a time.
template <bool kAdd, bool kKeepAlpha, bool kWhite>
void blendRowsOf(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
                 int dstPitch, int w, int h, const Modulation& mod) {
  const std::uint32_t modR = mod.red, modG = mod.green, modB = mod.blue,
                      modA = mod.alpha;
  const std::uint64_t modColour =
      (std::uint64_t{modR} << 32) | (std::uint64_t{modG} << 16) | modB;
  for (int y = 0; y < h; ++y, src += srcPitch, dst += dstPitch) {
    const std::uint8_t* s = src;
    auto* d = reinterpret_cast<std::uint32_t*>(dst);
    for (int x = 0; x < w; ++x, s += 4) {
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

// A white source pixel of coverage cover, blended with mod: the pixel
// added to the target and the keep (as DiscLevels holds them).
inline void whiteLevel(std::uint32_t cover, const Modulation& mod,
                       std::uint32_t& source, std::uint32_t& keep) {
  // The same integer steps blendRows takes for every pixel of a white
  // copy. No channel of a blended pixel can pass 255, so the packed sums
  // carry nothing between channels.
  const std::uint32_t srcA = div255(cover * mod.alpha);
  std::uint32_t r = mod.red, g = mod.green, b = mod.blue;
  if (srcA < 255) {
    r = div255(r * srcA);
    g = div255(g * srcA);
    b = div255(b * srcA);
  }
  source = (srcA << 24) | (r << 16) | (g << 8) | b;
  keep = srcA == 0 ? 256 : 255 - srcA;  // 256: the pixel stays
}
}  // namespace

void blendRowsScalar(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
                     int dstPitch, int w, int h, RowBlend kind,
                     const Modulation& mod) {
  withKind(kind, [&](auto add, auto keepAlpha, auto white) {
    blendRowsOf<add, keepAlpha, white>(src, srcPitch, dst, dstPitch, w, h, mod);
  });
}

void discLevels(const std::uint8_t* levels, int count, const Modulation& mod,
                DiscLevels& out) {
  for (int i = 0; i < count; ++i) {
    whiteLevel(levels[i], mod, out.source[i], out.keep[i]);
  }
}

void blendDiscsScalar(std::uint8_t* target, int pitch, const DiscAt* discs,
                      int count, std::uint32_t alphaMask, const Clip& clip) {
  for (const DiscAt* disc = discs; disc != discs + count; ++disc) {
    const Modulation mod = Modulation::fromRgba(disc->rgba);
    const DiscRun* runs = disc->shape->runs;
    for (const DiscRun* run = runs; run != runs + disc->shape->runCount;
         ++run) {
      const int row = disc->top + run->dy;
      if (row < clip.y0 || row >= clip.y1) continue;
      auto* d = reinterpret_cast<std::uint32_t*>(
          target + static_cast<std::ptrdiff_t>(row) * pitch);
      for (int i = 0; i < run->count; ++i) {
        const int x = disc->left + run->dx + i;
        if (x < clip.x0 || x >= clip.x1) continue;
        std::uint32_t source, keep;
        whiteLevel(run->cover[i], mod, source, keep);
        blendDiscPixel(d + x, source, keep, alphaMask);
      }
    }
  }
}

}  // namespace platform::pixels
#endif  // HWY_ONCE
