// Every pixel kernel, its SSE2 and its scalar form alike, must give the
// pixels SDL's own blitter gives for the same copy: the drawing paths that
// use them are compared with SDL on that promise.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/PixelKernels.h"

namespace {

using platform::pixels::DiscLevels;
using platform::pixels::DiscRun;
using platform::pixels::Modulation;
using platform::pixels::RowBlend;

constexpr int TARGET_W = 24;
constexpr int TARGET_H = 8;

// A target of random pixels in the layout of format (an RGB888 pixel's top
// byte is clear, as in SDL's surfaces).
std::vector<std::uint32_t> randomTarget(std::mt19937& random, Uint32 format) {
  std::vector<std::uint32_t> pixels(TARGET_W * TARGET_H);
  for (std::uint32_t& p : pixels) {
    p = static_cast<std::uint32_t>(random());
    if (format == SDL_PIXELFORMAT_RGB888) p &= 0x00FFFFFFu;
  }
  return pixels;
}

// Source alphas mix the ends (nothing covered, fully covered) with
// everything between.
std::uint8_t randomAlpha(std::mt19937& random) {
  switch (random() % 4) {
    case 0:
      return 0;
    case 1:
      return 255;
    default:
      return static_cast<std::uint8_t>(random());
  }
}

// The blit SDL makes of src (RGBA32, srcW pixels a row) onto target.
std::vector<std::uint32_t> sdlBlit(std::vector<std::uint8_t> src, int srcW,
                                   int srcH, const SDL_Rect& from,
                                   std::vector<std::uint32_t> target,
                                   Uint32 format, int toX, int toY,
                                   SDL_BlendMode blend, const Modulation& mod,
                                   const SDL_Rect* clip = nullptr) {
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      src.data(), srcW, srcH, 32, srcW * 4, SDL_PIXELFORMAT_RGBA32);
  SDL_Surface* dest = SDL_CreateRGBSurfaceWithFormatFrom(
      target.data(), TARGET_W, TARGET_H, 32, TARGET_W * 4, format);
  EXPECT_TRUE(source && dest) << SDL_GetError();
  if (!source || !dest) return {};
  SDL_SetSurfaceColorMod(source, static_cast<Uint8>(mod.red),
                         static_cast<Uint8>(mod.green),
                         static_cast<Uint8>(mod.blue));
  SDL_SetSurfaceAlphaMod(source, static_cast<Uint8>(mod.alpha));
  SDL_SetSurfaceBlendMode(source, blend);
  SDL_SetClipRect(dest, clip);
  SDL_Rect fromRect = from;
  SDL_Rect to{toX, toY, from.w, from.h};
  EXPECT_EQ(SDL_BlitSurface(source, &fromRect, dest, &to), 0) << SDL_GetError();
  SDL_FreeSurface(source);
  SDL_FreeSurface(dest);
  return target;
}

// The first differing pixel, for the failure message.
std::string firstDifference(const std::vector<std::uint32_t>& expected,
                            const std::vector<std::uint32_t>& actual) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    char text[96];
    std::snprintf(text, sizeof text, "(%d, %d): SDL %08X, kernel %08X",
                  static_cast<int>(i) % TARGET_W,
                  static_cast<int>(i) / TARGET_W, expected[i], actual[i]);
    return text;
  }
  return "none";
}

struct NamedRows {
  const char* name;
  platform::pixels::BlendRowsFn blend;
};

std::vector<NamedRows> rowKernels() {
  std::vector<NamedRows> kernels{{"scalar", platform::pixels::blendRowsScalar},
                                 {"dispatched", platform::pixels::blendRows}};
#if defined(__SSE2__)
  kernels.push_back({"sse2", platform::pixels::blendRowsSse2});
#endif
  return kernels;
}

// Colour and alpha modulations: none, faded, coloured, both, the faintest
// and nothing at all.
const Modulation MODULATIONS[] = {
    {255, 255, 255, 255}, {255, 255, 255, 128}, {40, 200, 7, 255},
    {40, 200, 7, 77},     {0, 0, 0, 1},         {255, 128, 0, 0},
};
const int WIDTHS[] = {1, 3, 4, 5, 17};
const Uint32 FORMATS[] = {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888};

TEST(PixelKernels, RowBlendsMatchSdlBlit) {
  std::mt19937 random(15);
  for (int w : WIDTHS) {
    for (const Modulation& mod : MODULATIONS) {
      for (bool add : {false, true}) {
        // Unmodified alpha blends take another routine in SDL.
        if (!add && (mod.red & mod.green & mod.blue & mod.alpha) == 255) {
          continue;
        }
        for (bool white : {false, true}) {
          for (Uint32 format : FORMATS) {
            // A part of a larger source, placed inside the target near its
            // right edge, so that pitches and edges matter.
            const int h = 3, srcW = w + 3, srcH = h + 2;
            std::vector<std::uint8_t> src(srcW * srcH * 4);
            for (std::size_t i = 0; i < src.size(); i += 4) {
              for (int c = 0; c < 3; ++c) {
                src[i + c] = white ? 255 : static_cast<std::uint8_t>(random());
              }
              src[i + 3] = randomAlpha(random);
            }
            const SDL_Rect from{2, 1, w, h};
            const int toX = TARGET_W - w - 1, toY = 2;
            const std::vector<std::uint32_t> target =
                randomTarget(random, format);
            const std::vector<std::uint32_t> expected =
                sdlBlit(src, srcW, srcH, from, target, format, toX, toY,
                        add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND, mod);
            const RowBlend kind{add, format == SDL_PIXELFORMAT_ARGB8888, white};
            for (const NamedRows& kernel : rowKernels()) {
              std::vector<std::uint32_t> actual = target;
              kernel.blend(&src[(from.y * srcW + from.x) * 4], srcW * 4,
                           reinterpret_cast<std::uint8_t*>(
                               &actual[toY * TARGET_W + toX]),
                           TARGET_W * 4, w, h, kind, mod);
              ASSERT_EQ(actual, expected)
                  << kernel.name << " w " << w << " add " << add << " white "
                  << white << " mod " << mod.red << "," << mod.green << ","
                  << mod.blue << "," << mod.alpha << " "
                  << SDL_GetPixelFormatName(format) << ", first difference "
                  << firstDifference(expected, actual);
            }
          }
        }
      }
    }
  }
}

struct NamedRuns {
  const char* name;
  platform::pixels::BlendDiscRunsFn blend;
};

std::vector<NamedRuns> runKernels() {
  std::vector<NamedRuns> kernels{
      {"scalar", platform::pixels::blendDiscRunsScalar}};
#if defined(__SSE2__)
  kernels.push_back({"sse2", platform::pixels::blendDiscRunsSse2});
#endif
  return kernels;
}

// A disc's shape as its runs' lengths, row by row (each row centred).
struct DiscShape {
  std::vector<int> counts;
};
const DiscShape SHAPES[] = {
    {{1}},                // one pixel
    {{3, 5, 3}},          // odd lengths, a pair and a single left over
    {{4, 4}},             // whole groups of four
    {{2, 6, 6, 2}},       // a small particle
    {{5, 16, 16, 9, 1}},  // the widest run a disc keeps
};

// Rows of the target the band lets through: all, the disc's top cut, its
// bottom cut, both.
struct Band {
  int firstRow, endRow;
};
const Band BANDS[] = {{0, TARGET_H}, {3, TARGET_H}, {0, 4}, {3, 5}};

TEST(PixelKernels, DiscRunsMatchSdlBlit) {
  std::mt19937 random(16);
  // Coverage levels: full, the faintest, and between.
  const std::vector<std::uint8_t> levelValues{255, 1, 128, 17, 240};
  for (const DiscShape& shape : SHAPES) {
    for (const Modulation& mod : MODULATIONS) {
      // Queued discs are always faded or coloured.
      if ((mod.red & mod.green & mod.blue & mod.alpha) == 255) continue;
      for (const Band& band : BANDS) {
        for (Uint32 format : FORMATS) {
          const int rows = static_cast<int>(shape.counts.size());
          const int width =
              *std::max_element(shape.counts.begin(), shape.counts.end());
          std::vector<DiscRun> runs;
          std::vector<std::uint8_t> picture(width * rows * 4, 0);
          for (int dy = 0; dy < rows; ++dy) {
            DiscRun run{
                dy, (width - shape.counts[dy]) / 2, shape.counts[dy], {}};
            for (int i = 0; i < run.count; ++i) {
              run.level[i] =
                  static_cast<std::uint8_t>(random() % levelValues.size());
              std::uint8_t* p = &picture[(dy * width + run.dx + i) * 4];
              p[0] = p[1] = p[2] = 255;
              p[3] = levelValues[run.level[i]];
            }
            runs.push_back(run);
          }
          const int left = 2, top = 1;
          const std::vector<std::uint32_t> target =
              randomTarget(random, format);
          const SDL_Rect clip{0, band.firstRow, TARGET_W,
                              band.endRow - band.firstRow};
          const std::vector<std::uint32_t> expected =
              sdlBlit(picture, width, rows, SDL_Rect{0, 0, width, rows}, target,
                      format, left, top, SDL_BLENDMODE_BLEND, mod, &clip);
          DiscLevels levels;
          platform::pixels::discLevels(levelValues.data(),
                                       static_cast<int>(levelValues.size()),
                                       mod, levels);
          const std::uint32_t alphaMask =
              format == SDL_PIXELFORMAT_ARGB8888 ? 0xFFFFFFFFu : 0x00FFFFFFu;
          for (const NamedRuns& kernel : runKernels()) {
            std::vector<std::uint32_t> actual = target;
            kernel.blend(reinterpret_cast<std::uint8_t*>(actual.data()),
                         TARGET_W * 4, left, top, runs.data(),
                         static_cast<int>(runs.size()),
                         static_cast<int>(levelValues.size()), levels,
                         alphaMask, band.firstRow, band.endRow);
            ASSERT_EQ(actual, expected)
                << kernel.name << " width " << width << " mod " << mod.red
                << "," << mod.green << "," << mod.blue << "," << mod.alpha
                << " band " << band.firstRow << ".." << band.endRow << " "
                << SDL_GetPixelFormatName(format) << ", first difference "
                << firstDifference(expected, actual);
          }
        }
      }
    }
  }
}

}  // namespace
