#pragma once
// The drawing layer's pixel arithmetic: pure functions on rows of 32-bit
// target pixels (ARGB8888, or RGB888 with the top byte cleared), giving
// exactly the integers SDL's blitter gives for the same copy. Each kernel
// has a scalar form, the reference, and a vector form written once and
// dispatched at run time to the best instruction set the processor has.
#include <cstdint>

namespace platform::pixels {

// The instruction set the vector kernels dispatch to now ("AVX2", "NEON").
const char* simdTarget();
// Makes the vector kernels run on the named instruction set (for comparing
// figures); false when it is not one this build and processor can run.
bool forceSimdTarget(const char* name);

// x / 255 for 0 <= x <= 255 * 255, as the integer division.
inline std::uint32_t div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// A copy's colour and alpha modulation, each 0..255.
struct Modulation {
  std::uint32_t red = 255, green = 255, blue = 255, alpha = 255;
  // Packed a byte each, red on top and alpha last (as queued discs hold it).
  std::uint32_t rgba() const {
    return red << 24 | green << 16 | blue << 8 | alpha;
  }
  static Modulation fromRgba(std::uint32_t rgba) {
    return {rgba >> 24, (rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF, rgba & 0xFF};
  }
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
// SDL and is not covered.
using BlendRowsFn = void (*)(const std::uint8_t* src, int srcPitch,
                             std::uint8_t* dst, int dstPitch, int w, int h,
                             RowBlend kind, const Modulation& mod);
void blendRowsScalar(const std::uint8_t* src, int srcPitch, std::uint8_t* dst,
                     int dstPitch, int w, int h, RowBlend kind,
                     const Modulation& mod);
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

// A disc's covered pixels in one row: count (at most MAX_RUN) contiguous
// pixels from dx, each with its coverage (the white picture's alpha) and
// the number of that coverage among the disc's levels (below; 0 where
// nothing is covered). Past count both stay 0, so whole vectors can be
// read.
constexpr int MAX_RUN = 16;
struct DiscRun {
  int dy, dx, count;
  std::uint8_t cover[2 * MAX_RUN];
  std::uint8_t level[2 * MAX_RUN];
};

// The distinct coverages of a disc's runs, when there are at most
// MAX_LEVELS: a run's level[i] indexes its cover[i] here (cover[0] is 0,
// the uncovered pixels'). A small disc has few (a particle's: 3), so a
// kernel can blend each level's colour once per disc instead of once per
// pixel. count 0: too many, the kernels work from the coverages alone.
constexpr int MAX_LEVELS = 7;
struct DiscRunLevels {
  std::uint32_t cover[MAX_LEVELS + 1] = {};  // a vector's lanes, as read
  int count = 0;
};
// Numbers the runs' coverages (fills each run's level).
DiscRunLevels numberDiscLevels(DiscRun* runs, int runCount);

// The part of the target a blend may change: columns x0 to before x1,
// rows y0 to before y1.
struct Clip {
  int x0, y0, x1, y1;
};

// A white disc's shape: its runs, row by row, with the levels
// numberDiscLevels gave them, and the box they lie in.
struct DiscShape {
  const DiscRun* runs = nullptr;
  int runCount = 0;
  int width = 0, height = 0;
  DiscRunLevels levels;
};

// A disc to blend: its shape's top-left corner at (left, top), and the
// copy's colour and alpha modulation, a byte each (red on top, alpha last).
struct DiscAt {
  int left, top;
  std::uint32_t rgba;
  const DiscShape* shape;
};

// The discs blended in their order inside clip only, with the integer
// steps of SDL's blitter for a faded or coloured white copy. Pitch in
// bytes; alphaMask as for blendDiscPixel.
using BlendDiscsFn = void (*)(std::uint8_t* target, int pitch,
                              const DiscAt* discs, int count,
                              std::uint32_t alphaMask, const Clip& clip);
void blendDiscsScalar(std::uint8_t* target, int pitch, const DiscAt* discs,
                      int count, std::uint32_t alphaMask, const Clip& clip);
void blendDiscs(std::uint8_t* target, int pitch, const DiscAt* discs, int count,
                std::uint32_t alphaMask, const Clip& clip);

}  // namespace platform::pixels
