#include "platform/pixels/FrameScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The vector rows are written once for every instruction set Highway
// compiles this file for (SSSE3 to AVX-512 on x86, NEON on ARM); the best
// one the processor has is chosen when the program runs.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixels/FrameScaler.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace platform {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// a + (((b - a) * w + 64) >> 7) in every 16-bit lane: |(b - a) * w| is
// at most 255 * 128, so nothing overflows.
template <class D, class V>
HWY_INLINE V Lerp(D d, V a, V b, V weight) {
  return hn::Add(a, hn::ShiftRight<7>(hn::Add(hn::Mul(hn::Sub(b, a), weight),
                                              hn::Set(d, 64))));
}

// Bytes [0, n) of two rows mixed with one weight; returns how many it did
// (the rest is the caller's).
int LerpBytes(const std::uint8_t* HWY_RESTRICT first,
              const std::uint8_t* HWY_RESTRICT second, int weight, int n,
              std::uint8_t* HWY_RESTRICT out) {
  const hn::ScalableTag<std::int16_t> d16;
  const hn::Rebind<std::uint8_t, decltype(d16)> d8;
  const int lanes = static_cast<int>(hn::Lanes(d16));
  const auto w = hn::Set(d16, static_cast<std::int16_t>(weight));
  int i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto a = hn::PromoteTo(d16, hn::LoadU(d8, first + i));
    const auto b = hn::PromoteTo(d16, hn::LoadU(d8, second + i));
    hn::StoreU(hn::DemoteTo(d8, Lerp(d16, a, b, w)), d8, out + i);
  }
  return i;
}

// Target pixels [0, n): each from the pixels index[x] and index[x] + 1 of
// line, mixed with its own weight (four copies, one per byte). Returns how
// many it did. Each target pixel's two source pixels are loaded together;
// vector gathers are slow on many processors, and the pairs sit anywhere.
int LerpColumns(const std::uint32_t* HWY_RESTRICT line,
                const std::int32_t* HWY_RESTRICT index,
                const std::int16_t* HWY_RESTRICT weights, int n,
                std::uint32_t* HWY_RESTRICT out) {
#if HWY_TARGET == HWY_SCALAR
  (void)line, (void)index, (void)weights, (void)n, (void)out;
  return 0;
#else
  const hn::Full128<std::int16_t> d16;  // two pixels
  const hn::Full64<std::uint8_t> d8;    // one pair, or two results
  const hn::Full128<std::uint64_t> d64;
  const hn::Full128<std::uint8_t> d8Full;
  // Both source pixels of target pixel x, as 16-bit values (a low, b high).
  const auto pair = [&](int x) {
    return hn::BitCast(
        d64,
        hn::PromoteTo(d16, hn::LoadU(d8, reinterpret_cast<const std::uint8_t*>(
                                             line + index[x]))));
  };
  // Two target pixels from x on.
  const auto two = [&](int x) {
    const auto p = pair(x), q = pair(x + 1);
    const auto a = hn::BitCast(d16, hn::InterleaveLower(d64, p, q));
    const auto b = hn::BitCast(d16, hn::InterleaveUpper(d64, p, q));
    return Lerp(d16, a, b,
                hn::LoadU(d16, weights + static_cast<std::ptrdiff_t>(x) * 4));
  };
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const auto low = hn::DemoteTo(d8, two(x));
    const auto high = hn::DemoteTo(d8, two(x + 2));
    hn::StoreU(hn::Combine(d8Full, high, low), d8Full,
               reinterpret_cast<std::uint8_t*>(out + x));
  }
  return x;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace platform
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace platform {

HWY_EXPORT(LerpBytes);
HWY_EXPORT(LerpColumns);

namespace {
inline int lerp(int a, int b, int weight) {
  return a + (((b - a) * weight + 64) >> 7);
}

// The same for each of a pixel's four bytes.
inline std::uint32_t lerpPixel(std::uint32_t a, std::uint32_t b, int weight) {
  std::uint32_t pixel = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    pixel |= static_cast<std::uint32_t>(
                 lerp(static_cast<int>((a >> shift) & 0xFF),
                      static_cast<int>((b >> shift) & 0xFF), weight))
             << shift;
  }
  return pixel;
}

// One row of pixels from two source rows, into scratch (one pixel longer
// than the row: the last pixel repeated, so every column reads two).
void blendRows(const std::uint32_t* first, const std::uint32_t* second,
               int weight, int width, std::uint32_t* out, bool plain) {
  if (weight == 0) {
    std::memcpy(out, first, static_cast<std::size_t>(width) * 4);
  } else {
    int x = 0;
    if (!plain) {
      x = HWY_DYNAMIC_DISPATCH(LerpBytes)(
              reinterpret_cast<const std::uint8_t*>(first),
              reinterpret_cast<const std::uint8_t*>(second), weight, width * 4,
              reinterpret_cast<std::uint8_t*>(out)) /
          4;
    }
    for (; x < width; ++x) out[x] = lerpPixel(first[x], second[x], weight);
  }
  out[width] = out[width - 1];
}
}  // namespace

std::vector<FrameScaler::Tap> FrameScaler::taps(int sourceSize,
                                                int targetSize) {
  // Pixel centres map onto pixel centres; beyond the outermost centres
  // the edge pixel is repeated.
  std::vector<Tap> result(static_cast<std::size_t>(targetSize));
  const double step = static_cast<double>(sourceSize) / targetSize;
  for (int i = 0; i < targetSize; ++i) {
    double at = (i + 0.5) * step - 0.5;
    at = std::clamp(at, 0.0, static_cast<double>(sourceSize - 1));
    int index = static_cast<int>(std::floor(at));
    int weight = static_cast<int>(std::lround((at - index) * WEIGHT_ONE));
    if (weight == WEIGHT_ONE) {
      ++index;
      weight = 0;
    }
    if (index >= sourceSize - 1) {
      index = sourceSize - 1;
      weight = 0;
    }
    result[static_cast<std::size_t>(i)] = {index, weight};
  }
  return result;
}

void FrameScaler::setSizes(int sourceWidth, int sourceHeight, int targetWidth,
                           int targetHeight) {
  if (sourceWidth == sourceWidth_ && sourceHeight == sourceHeight_ &&
      targetWidth == targetWidth_ && targetHeight == targetHeight_) {
    return;
  }
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  targetWidth_ = targetWidth;
  targetHeight_ = targetHeight;
  columns_ = taps(sourceWidth, targetWidth);
  rows_ = taps(sourceHeight, targetHeight);
  columnWeights_.assign(static_cast<std::size_t>(targetWidth) * 4, 0);
  columnIndex_.resize(static_cast<std::size_t>(targetWidth));
  for (int x = 0; x < targetWidth; ++x) {
    columnIndex_[static_cast<std::size_t>(x)] =
        columns_[static_cast<std::size_t>(x)].index;
    for (int c = 0; c < 4; ++c) {
      columnWeights_[static_cast<std::size_t>(x) * 4 + c] =
          static_cast<std::int16_t>(
              columns_[static_cast<std::size_t>(x)].weight);
    }
  }
}

void FrameScaler::scaleRows(const std::uint8_t* source, int sourcePitch,
                            std::uint8_t* target, int targetPitch, int firstRow,
                            int endRow,
                            std::vector<std::uint32_t>& scratch) const {
  scratch.resize(static_cast<std::size_t>(sourceWidth_) + 1);
  for (int y = firstRow; y < endRow; ++y) {
    const Tap row = rows_[static_cast<std::size_t>(y)];
    const auto* first = reinterpret_cast<const std::uint32_t*>(
        source + static_cast<std::ptrdiff_t>(row.index) * sourcePitch);
    const auto* second =
        row.weight == 0
            ? first
            : reinterpret_cast<const std::uint32_t*>(
                  source +
                  static_cast<std::ptrdiff_t>(row.index + 1) * sourcePitch);
    blendRows(first, second, row.weight, sourceWidth_, scratch.data(), false);
    const std::uint32_t* line = scratch.data();
    auto* out = reinterpret_cast<std::uint32_t*>(
        target + static_cast<std::ptrdiff_t>(y) * targetPitch);
    int x = HWY_DYNAMIC_DISPATCH(LerpColumns)(
        line, columnIndex_.data(), columnWeights_.data(), targetWidth_, out);
    for (; x < targetWidth_; ++x) {
      const Tap column = columns_[static_cast<std::size_t>(x)];
      out[x] =
          lerpPixel(line[column.index], line[column.index + 1], column.weight);
    }
  }
}

void FrameScaler::bandsReading(const std::vector<char>& changedSource,
                               std::vector<Band>& bands) const {
  bands.clear();
  for (int y = 0; y < targetHeight_; ++y) {
    const Tap row = rows_[static_cast<std::size_t>(y)];
    const auto first = static_cast<std::size_t>(row.index);
    if (!changedSource[first] &&
        (row.weight == 0 || !changedSource[first + 1])) {
      continue;
    }
    if (!bands.empty() && bands.back().end == y) {
      bands.back().end = y + 1;
    } else {
      bands.push_back({y, y + 1});
    }
  }
}

void FrameScaler::scaleRowsPlain(const std::uint8_t* source, int sourcePitch,
                                 std::uint8_t* target, int targetPitch,
                                 int firstRow, int endRow,
                                 std::vector<std::uint32_t>& scratch) const {
  scratch.resize(static_cast<std::size_t>(sourceWidth_) + 1);
  for (int y = firstRow; y < endRow; ++y) {
    const Tap row = rows_[static_cast<std::size_t>(y)];
    const auto* first = reinterpret_cast<const std::uint32_t*>(
        source + static_cast<std::ptrdiff_t>(row.index) * sourcePitch);
    const auto* second =
        row.weight == 0
            ? first
            : reinterpret_cast<const std::uint32_t*>(
                  source +
                  static_cast<std::ptrdiff_t>(row.index + 1) * sourcePitch);
    blendRows(first, second, row.weight, sourceWidth_, scratch.data(), true);
    auto* out = reinterpret_cast<std::uint32_t*>(
        target + static_cast<std::ptrdiff_t>(y) * targetPitch);
    for (int x = 0; x < targetWidth_; ++x) {
      const Tap column = columns_[static_cast<std::size_t>(x)];
      out[x] = lerpPixel(scratch[column.index], scratch[column.index + 1],
                         column.weight);
    }
  }
}

}  // namespace platform
#endif  // HWY_ONCE
