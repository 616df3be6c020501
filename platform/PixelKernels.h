#pragma once
// The drawing layer's pixel arithmetic: pure functions on rows of 32-bit
// target pixels (ARGB8888, or RGB888 with the top byte cleared), giving
// exactly the integers SDL's blitter gives for the same copy. Each SSE2
// kernel has a scalar twin of the same signature; the unsuffixed entry
// takes the SSE2 one where the processor has it.
#include <cstdint>

namespace platform::pixels {

#if defined(__SSE2__)
inline constexpr bool HAS_SSE2 = true;
#else
inline constexpr bool HAS_SSE2 = false;
#endif

// x / 255 for 0 <= x <= 255 * 255, as the integer division.
inline std::uint32_t div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// A copy's colour and alpha modulation, each 0..255.
struct Modulation {
  std::uint32_t red = 255, green = 255, blue = 255, alpha = 255;
};

// Which of SDL's modulated blits a copy takes. add: additive (light) rather
// than alpha-blended; keepAlpha: the target has an alpha byte (ARGB8888)
// rather than none (RGB888); white: every source pixel's colour is white
// (glyphs, discs), so only its alpha is read.
struct RowBlend {
  bool add = false, keepAlpha = true, white = false;
};

// Blends h rows of w RGBA32 source pixels into the target, rows srcPitch
// and dstPitch bytes apart, as SDL blits an added, or coloured or faded,
// copy. A modulation of all 255 with alpha blending rounds another way in
// SDL and is not covered. Only white alpha blends have an SSE2 path; the
// other kinds take the scalar one under either name.
using BlendRowsFn = void (*)(const std::uint8_t* src, int srcPitch,
                             std::uint8_t* dst, int dstPitch, int w, int h,
                             RowBlend kind, const Modulation& mod);
void blendRowsScalar(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
                     int dstPitch, int w, int h, RowBlend kind,
                     const Modulation& mod);
#if defined(__SSE2__)
void blendRowsSse2(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
                   int dstPitch, int w, int h, RowBlend kind,
                   const Modulation& mod);
#endif
void blendRows(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
               int dstPitch, int w, int h, RowBlend kind,
               const Modulation& mod);

// A white disc blended with one modulation: each coverage level (a
// source alpha 1..255) gives the pixel added to the target, premultiplied
// and packed as the target's pixel with its alpha on top, and the keep
// each target channel is scaled by (255 - alpha; 256: the pixel stays).
struct DiscLevels {
  std::uint32_t source[256];
  std::uint32_t keep[256];
};
void discLevels(const std::uint8_t* levels, int count, const Modulation& mod,
                DiscLevels& out);

// One target pixel blended with level entries of DiscLevels; alphaMask
// clears the alpha byte of an RGB888 target (0x00FFFFFF, else all ones).
inline void blendDiscPixel(std::uint32_t* d, std::uint32_t source,
                           std::uint32_t keep, std::uint32_t alphaMask) {
  if (keep == 256) return;
  const std::uint32_t pixel = *d;
  // Two channels per 32-bit product: each 16-bit lane holds
  // channel * keep <= 255 * 255, and x / 255 rounds as div255 does.
  std::uint32_t rb = (pixel & 0x00FF00FFu) * keep;
  std::uint32_t ag = ((pixel >> 8) & 0x00FF00FFu) * keep;
  rb = ((rb + 0x00010001u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  ag = ((ag + 0x00010001u + ((ag >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  *d = (source + (rb | (ag << 8))) & alphaMask;
}

// A disc's covered pixels in one row: count contiguous pixels from dx,
// each with its coverage as an index into the disc's levels.
struct DiscRun {
  int dy, dx, count;
  std::uint8_t level[16];
};

// The runs of a disc whose top-left lies at (left, top) of the target
// (every run inside the target's width), blended for the rows firstRow to
// before endRow only. Pitch in bytes.
using BlendDiscRunsFn = void (*)(std::uint8_t* target, int pitch, int left,
                                 int top, const DiscRun* runs, int runCount,
                                 int levelCount, const DiscLevels& levels,
                                 std::uint32_t alphaMask, int firstRow,
                                 int endRow);
void blendDiscRunsScalar(std::uint8_t* target, int pitch, int left, int top,
                         const DiscRun* runs, int runCount, int levelCount,
                         const DiscLevels& levels, std::uint32_t alphaMask,
                         int firstRow, int endRow);
#if defined(__SSE2__)
void blendDiscRunsSse2(std::uint8_t* target, int pitch, int left, int top,
                       const DiscRun* runs, int runCount, int levelCount,
                       const DiscLevels& levels, std::uint32_t alphaMask,
                       int firstRow, int endRow);
#endif

}  // namespace platform::pixels
