/*
 * Resizes frames of 32-bit pixels by blending neighbouring source pixels in both directions.
 * setSizes turns the sizes into one Tap per target column and per target row, a source index and a
 * weight in 128ths, and has to run before any rows are scaled. scaleRows then blends two source
 * rows into scratch and picks each target pixel from two neighbouring scratch pixels;
 * scaleRowsPlain takes the same integer steps one pixel at a time. Both are const and write only
 * to the target rows and the scratch they are given, so separate ranges of rows do not depend on
 * each other.
 */
#include "platform/FrameScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {
// Adding 64, half of 128, before the shift rounds to the nearest value: lerp(10, 20, 64) is 10 +
// (704 >> 7) = 15. A falling step relies on the shift rounding down: lerp(20, 10, 64) is 20 +
// (-576 >> 7) = 20 - 5 = 15.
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
  // With weight 0 the second row is not read at all, and callers pass the first row twice in that
  // case.
  if (weight == 0) {
    std::memcpy(out, first, static_cast<std::size_t>(width) * 4);
  } else {
    int x = 0;
#if defined(__SSE2__)
    if (!plain) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
      const __m128i half = _mm_set1_epi16(64);
      // The products fit signed 16-bit lanes: at most 255 * 127 + 64 = 32449, since taps never
      // hands out a full weight.
      for (; x + 4 <= width; x += 4) {
        const __m128i a =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + x));
        const __m128i b =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + x));
        const auto mix = [&](__m128i lowA, __m128i lowB) {
          const __m128i step = _mm_srai_epi16(
              _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(lowB, lowA), w),
                            half),
              7);
          return _mm_add_epi16(lowA, step);
        };
        const __m128i low =
            mix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high =
            mix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        // Every lane already lies between its two inputs, so the saturating pack only narrows the
        // values and never clips one.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(low, high));
      }
    }
#endif
    for (; x < width; ++x) out[x] = lerpPixel(first[x], second[x], weight);
  }
  // Needs a width of at least one and room for width + 1 pixels in out. A column at the last
  // source pixel has weight 0 but still reads its right neighbour.
  out[width] = out[width - 1];
}
}  // namespace

// Works out which source pixel each target pixel starts from and how far it leans to the next. For
// 2 source and 4 target pixels the step is 0.5 and the positions are -0.25, 0.25, 0.75 and 1.25;
// after clamping they give index 0 with weights 0, 32 and 96, then index 1 with weight 0.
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
    // Rounding can reach the full weight, which means the next pixel alone; stored that way, every
    // weight stays below WEIGHT_ONE.
    if (weight == WEIGHT_ONE) {
      ++index;
      weight = 0;
    }
    // The last source pixel has no successor. Weight 0 here is what keeps the row loops from
    // touching a row below the source.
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
  // Unchanged sizes keep the tables, so calling this before every frame costs only the comparison.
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
  // Padded to an even count for the pairs the fast loop takes.
  columnWeights_.assign(static_cast<std::size_t>(targetWidth + 1) * 4, 0);
  // Each weight is stored four times, once per colour channel, so that one load of eight values
  // serves two whole pixels.
  for (int x = 0; x < targetWidth; ++x) {
    for (int c = 0; c < 4; ++c) {
      columnWeights_[static_cast<std::size_t>(x) * 4 + c] =
          static_cast<std::int16_t>(
              columns_[static_cast<std::size_t>(x)].weight);
    }
  }
}

// Fills the target rows from firstRow up to, but not including, endRow. Both pointers are to the
// start of the whole pictures, as row offsets are added here. The scratch row belongs to the
// caller, and calls running at the same time each need their own.
void FrameScaler::scaleRows(const std::uint8_t* source, int sourcePitch,
                            std::uint8_t* target, int targetPitch, int firstRow,
                            int endRow,
                            std::vector<std::uint32_t>& scratch) const {
#if defined(__SSE2__)
  scratch.resize(static_cast<std::size_t>(sourceWidth_) + 1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(64);
  for (int y = firstRow; y < endRow; ++y) {
    const Tap row = rows_[static_cast<std::size_t>(y)];
    const auto* first = reinterpret_cast<const std::uint32_t*>(
        source + static_cast<std::ptrdiff_t>(row.index) * sourcePitch);
    // The row below is addressed only when it has a share in the result, because on the last
    // source row it does not exist.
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
    // Two target pixels per register: both source pixels of each, as
    // 16-bit values, then a + ((b - a) * w + 64) >> 7.
    const auto pair = [&](int x) {
      // Eight bytes are the pixel at the index and its right neighbour; for the last index the
      // second one is the repeated pixel at the end of scratch.
      const __m128i p = _mm_unpacklo_epi8(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(
              line + columns_[static_cast<std::size_t>(x)].index)),
          zero);
      const __m128i q = _mm_unpacklo_epi8(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(
              line + columns_[static_cast<std::size_t>(x) + 1].index)),
          zero);
      // Regrouped so that a holds the left source pixel of both targets and b the right one.
      const __m128i a = _mm_unpacklo_epi64(p, q);
      const __m128i b = _mm_unpackhi_epi64(p, q);
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
          &columnWeights_[static_cast<std::size_t>(x) * 4]));
      return _mm_add_epi16(
          a,
          _mm_srai_epi16(
              _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), w), half), 7));
    };
    int x = 0;
    // Each pass writes four target pixels, two from each call of pair; what is left over, up to
    // three, goes through lerpPixel with the same result.
    for (; x + 4 <= targetWidth_; x += 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                       _mm_packus_epi16(pair(x), pair(x + 2)));
    }
    for (; x < targetWidth_; ++x) {
      const Tap column = columns_[static_cast<std::size_t>(x)];
      out[x] =
          lerpPixel(line[column.index], line[column.index + 1], column.weight);
    }
  }
#else
  scaleRowsPlain(source, sourcePitch, target, targetPitch, firstRow, endRow,
                 scratch);
#endif
}

// The portable version of scaleRows, which hands its work here when SSE2 is not compiled in. It
// asks blendRows for the plain loop as well, so no vector code takes part.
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
