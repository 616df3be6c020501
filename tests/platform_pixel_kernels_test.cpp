// Every pixel kernel, its scalar form and its vector form on every
// instruction set this processor can run, must give the pixels SDL's own
// blitter gives for the same copy: the drawing paths that use them are
// compared with SDL on that promise.
#include <SDL.h>
#include <gtest/gtest.h>
#include <hwy/targets.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "SimdTargets.h"
#include "platform/pixels/PixelKernels.h"

namespace {

using platform::pixels::Clip;
using platform::pixels::DiscAt;
using platform::pixels::DiscLevels;
using platform::pixels::DiscRun;
using platform::pixels::DiscShape;
using platform::pixels::Modulation;
using platform::pixels::RowBlend;

constexpr int TARGET_W = 48;
constexpr int TARGET_H = 8;

// Calls check(name, kernel) with the scalar kernel and then with the
// dispatched one forced to each instruction set Highway built and this
// processor runs; the sets met are printed once.
template <class Fn>
void forEachKernel(const char* test, Fn scalar, Fn dispatched,
                   const std::function<void(const char*, Fn)>& check) {
  check("scalar", scalar);
  std::string met = "scalar";
  for (const std::string& name :
       forEachSimdTarget([&](const std::string& target) {
         EXPECT_EQ(platform::pixels::simdTarget(), target);
         check(target.c_str(), dispatched);
       })) {
    met += " " + name;
  }
  ::testing::Test::RecordProperty("targets", met);
  static std::set<std::string> printed;
  if (printed.insert(test).second) {
    std::cout << test << " ran on: " << met << "\n";
  }
}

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

// Colour and alpha modulations: none, faded, coloured, both, the faintest
// and nothing at all.
const Modulation MODULATIONS[] = {
    {255, 255, 255, 255}, {255, 255, 255, 128}, {40, 200, 7, 255},
    {40, 200, 7, 77},     {0, 0, 0, 1},         {255, 128, 0, 0},
};
// Every width up to a few vectors of the widest target, and longer rows.
const int WIDTHS[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                      12, 13, 14, 15, 16, 17, 23, 31, 33, 40};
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
            forEachKernel<platform::pixels::BlendRowsFn>(
                "RowBlendsMatchSdlBlit", platform::pixels::blendRowsScalar,
                platform::pixels::blendRows,
                [&](const char* name, platform::pixels::BlendRowsFn blend) {
                  std::vector<std::uint32_t> actual = target;
                  blend(&src[(from.y * srcW + from.x) * 4], srcW * 4,
                        reinterpret_cast<std::uint8_t*>(
                            &actual[toY * TARGET_W + toX]),
                        TARGET_W * 4, w, h, kind, mod);
                  ASSERT_EQ(actual, expected)
                      << name << " w " << w << " add " << add << " white "
                      << white << " mod " << mod.red << "," << mod.green << ","
                      << mod.blue << "," << mod.alpha << " "
                      << SDL_GetPixelFormatName(format) << ", first difference "
                      << firstDifference(expected, actual);
                });
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// A disc's shape as its runs' lengths, row by row (each row centred).
struct RunLengths {
  std::vector<int> counts;
};
const RunLengths SHAPES[] = {
    {{1}},                // one pixel
    {{3, 5, 3}},          // odd lengths
    {{4, 4}},             // one vector of the narrowest target
    {{2, 6, 6, 2}},       // a small particle
    {{7, 8, 9}},          // about one vector of eight
    {{12, 15, 13}},       // vectors and a part
    {{5, 16, 16, 9, 1}},  // the widest run a disc keeps
};

// The part of the target blended, relative to the disc's top-left corner
// at (LEFT, TOP): everything, or the disc cut at each edge and at several.
constexpr int LEFT = 2, TOP = 1;
const Clip CLIPS[] = {
    {0, 0, TARGET_W, TARGET_H},               // nothing cut
    {0, TOP + 2, TARGET_W, TARGET_H},         // the top
    {0, 0, TARGET_W, TOP + 3},                // the bottom
    {0, TOP + 2, TARGET_W, TOP + 4},          // a band inside
    {LEFT + 3, 0, TARGET_W, TARGET_H},        // the left
    {0, 0, LEFT + 5, TARGET_H},               // the right
    {LEFT + 1, 0, LEFT + 4, TARGET_H},        // both sides
    {LEFT + 2, TOP + 1, LEFT + 11, TOP + 3},  // every edge
    {LEFT + 40, 0, TARGET_W, TARGET_H},       // all of it
};

// The coverages a disc's pixels take: any of 256 (so more levels than a
// kernel numbers), three (a particle's disc: every target looks them up)
// or seven (only targets of eight lanes look them up), each with
// uncovered pixels among them.
const int LEVEL_COUNTS[] = {256, 3, 7};

// The per-pixel blend used for discs that have no runs, over the same runs.
void blendRunsByLevels(std::uint8_t* target, int pitch, const DiscAt* discs,
                       int count, std::uint32_t alphaMask, const Clip& clip) {
  std::vector<std::uint8_t> covers(256);
  for (int i = 0; i < 256; ++i) covers[i] = static_cast<std::uint8_t>(i);
  for (const DiscAt* disc = discs; disc != discs + count; ++disc) {
    const Modulation mod = Modulation::fromRgba(disc->rgba);
    DiscLevels levels;
    platform::pixels::discLevels(covers.data(), 256, mod, levels);
    const DiscRun* runs = disc->shape->runs;
    for (int r = 0; r < disc->shape->runCount; ++r) {
      const int y = disc->top + runs[r].dy;
      for (int i = 0; i < runs[r].count; ++i) {
        const int x = disc->left + runs[r].dx + i;
        if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1) {
          continue;
        }
        const std::uint8_t cover = runs[r].cover[i];
        platform::pixels::blendDiscPixel(
            reinterpret_cast<std::uint32_t*>(target + y * pitch) + x,
            levels.source[cover], levels.keep[cover], alphaMask);
      }
    }
  }
}

TEST(PixelKernels, DiscRunsMatchSdlBlit) {
  std::mt19937 random(16);
  for (const RunLengths& lengths : SHAPES) {
    for (int levelCount : LEVEL_COUNTS) {
      std::vector<std::uint8_t> choices{0};
      while (static_cast<int>(choices.size()) <= levelCount) {
        choices.push_back(static_cast<std::uint8_t>(
            levelCount == 256 ? choices.size() : 1 + random() % 255));
      }
      for (const Modulation& mod : MODULATIONS) {
        // Queued discs are always faded or coloured.
        if ((mod.red & mod.green & mod.blue & mod.alpha) == 255) continue;
        for (const Clip& clip : CLIPS) {
          for (Uint32 format : FORMATS) {
            const int rows = static_cast<int>(lengths.counts.size());
            const int width =
                *std::max_element(lengths.counts.begin(), lengths.counts.end());
            std::vector<DiscRun> runs;
            std::vector<std::uint8_t> picture(width * rows * 4, 0);
            for (int dy = 0; dy < rows; ++dy) {
              DiscRun run{dy,
                          (width - lengths.counts[dy]) / 2,
                          lengths.counts[dy],
                          {},
                          {}};
              for (int i = 0; i < run.count; ++i) {
                run.cover[i] = choices[random() % choices.size()];
                std::uint8_t* p = &picture[(dy * width + run.dx + i) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = run.cover[i];
              }
              runs.push_back(run);
            }
            const platform::pixels::DiscRunLevels levels =
                platform::pixels::numberDiscLevels(
                    runs.data(), static_cast<int>(runs.size()));
            const DiscShape shape{runs.data(), rows, width, rows, levels};
            const DiscAt disc{LEFT, TOP, mod.rgba(), &shape};
            const std::vector<std::uint32_t> target =
                randomTarget(random, format);
            const SDL_Rect clipRect{clip.x0, clip.y0, clip.x1 - clip.x0,
                                    clip.y1 - clip.y0};
            const std::vector<std::uint32_t> expected = sdlBlit(
                picture, width, rows, SDL_Rect{0, 0, width, rows}, target,
                format, LEFT, TOP, SDL_BLENDMODE_BLEND, mod, &clipRect);
            const std::uint32_t alphaMask =
                format == SDL_PIXELFORMAT_ARGB8888 ? 0xFFFFFFFFu : 0x00FFFFFFu;
            const auto check = [&](const char* name,
                                   platform::pixels::BlendDiscsFn blend) {
              std::vector<std::uint32_t> actual = target;
              blend(reinterpret_cast<std::uint8_t*>(actual.data()),
                    TARGET_W * 4, &disc, 1, alphaMask, clip);
              ASSERT_EQ(actual, expected)
                  << name << " width " << width << " mod " << mod.red << ","
                  << mod.green << "," << mod.blue << "," << mod.alpha
                  << " clip " << clip.x0 << "," << clip.y0 << ".." << clip.x1
                  << "," << clip.y1 << " " << levels.count << " levels "
                  << SDL_GetPixelFormatName(format) << ", first difference "
                  << firstDifference(expected, actual);
            };
            check("levels", blendRunsByLevels);
            forEachKernel<platform::pixels::BlendDiscsFn>(
                "DiscRunsMatchSdlBlit", platform::pixels::blendDiscsScalar,
                platform::pixels::blendDiscs, check);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// Many discs in a row, overlapping one another and the clip's edges, as a
// frame's particles come: the vector kernels blend them in their order,
// reading ahead, and give the pixels the scalar one gives disc by disc.
TEST(PixelKernels, DiscsBlendInTheirOrder) {
  constexpr int W = 40, H = 30;
  const Clip clip{3, 2, W - 5, H - 4};
  std::mt19937 random(17);
  // A particle's disc: rows of 4, 6, 6, 6, 6 and 4 pixels, three coverages.
  const std::uint8_t covers[6][6] = {
      {0, 143, 239, 239, 143, 0},     {143, 255, 255, 255, 255, 143},
      {239, 255, 255, 255, 255, 239}, {239, 255, 255, 255, 255, 239},
      {143, 255, 255, 255, 255, 143}, {0, 143, 239, 239, 143, 0}};
  std::vector<DiscRun> runs;
  for (int dy = 0; dy < 6; ++dy) {
    const int dx = covers[dy][0] == 0 ? 1 : 0;
    DiscRun run{dy, dx, 6 - 2 * dx, {}, {}};
    for (int i = 0; i < run.count; ++i) run.cover[i] = covers[dy][dx + i];
    runs.push_back(run);
  }
  const platform::pixels::DiscRunLevels levels =
      platform::pixels::numberDiscLevels(runs.data(), 6);
  ASSERT_EQ(levels.count, 3);
  const DiscShape shape{runs.data(), 6, 6, 6, levels};
  std::vector<DiscAt> discs;
  for (int i = 0; i < 300; ++i) {
    discs.push_back({static_cast<int>(random() % (W + 6)) - 6,
                     static_cast<int>(random() % (H + 6)) - 6,
                     static_cast<std::uint32_t>(random()), &shape});
  }
  for (Uint32 format : FORMATS) {
    const std::uint32_t alphaMask =
        format == SDL_PIXELFORMAT_ARGB8888 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    std::vector<std::uint32_t> start(W * H);
    for (std::uint32_t& p : start) {
      p = static_cast<std::uint32_t>(random()) & alphaMask;
    }
    std::vector<std::uint32_t> expected = start;
    platform::pixels::blendDiscsScalar(
        reinterpret_cast<std::uint8_t*>(expected.data()), W * 4, discs.data(),
        static_cast<int>(discs.size()), alphaMask, clip);
    ASSERT_NE(expected, start);
    forEachSimdTarget([&](const std::string& target) {
      std::vector<std::uint32_t> actual = start;
      platform::pixels::blendDiscs(
          reinterpret_cast<std::uint8_t*>(actual.data()), W * 4, discs.data(),
          static_cast<int>(discs.size()), alphaMask, clip);
      EXPECT_EQ(actual, expected)
          << target << " " << SDL_GetPixelFormatName(format);
    });
  }
}

// Pixels that end right where an inaccessible page begins, so that a
// store past their last byte stops the process.
class GuardedPixels {
 public:
  explicit GuardedPixels(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t usable = (bytes + page - 1) / page * page;
    size_ = usable + page;
    void* area = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return;
    area_ = static_cast<std::uint8_t*>(area);
    if (mprotect(area_ + usable, page, PROT_NONE) != 0) return;
    pixels_ = area_ + usable - bytes;
  }
  ~GuardedPixels() {
    if (area_) munmap(area_, size_);
  }
  GuardedPixels(const GuardedPixels&) = delete;
  GuardedPixels& operator=(const GuardedPixels&) = delete;
  // Null when the guard could not be set up.
  std::uint8_t* pixels() const { return pixels_; }

 private:
  std::uint8_t* area_ = nullptr;
  std::uint8_t* pixels_ = nullptr;
  std::size_t size_ = 0;
};

// Discs wholly inside the clip take their rows as whole vectors; those
// vectors must not reach past the clip's right edge. The memory here ends
// with the clip's last pixel, so a store past it stops the blend (in a
// child process, so that the target it happened on is named).
struct GuardCase {
  const char* name;
  int pitchPixels;
  Clip clip;
};
const GuardCase GUARD_CASES[] = {
    {"clip_is_the_frame", 24, {0, 0, 24, 8}},
    {"clip_narrower_than_the_rows", 29, {3, 1, 19, 7}},
};

TEST(PixelKernelsDeathTest, DiscsInsideTheClipStoreNothingPastIt) {
  std::mt19937 random(18);
  for (const GuardCase& c : GUARD_CASES) {
    const int pitch = c.pitchPixels * 4;
    const auto bytes =
        static_cast<std::size_t>((c.clip.y1 - 1) * pitch + c.clip.x1 * 4);
    // Every shape at the bottom of the clip, from flush with its right edge
    // to a whole vector and more away from it.
    std::vector<std::vector<DiscRun>> runs;
    runs.reserve(std::size(SHAPES));
    std::vector<DiscShape> shapes;
    shapes.reserve(std::size(SHAPES));
    for (const RunLengths& lengths : SHAPES) {
      const int rows = static_cast<int>(lengths.counts.size());
      const int width =
          *std::max_element(lengths.counts.begin(), lengths.counts.end());
      std::vector<DiscRun>& shapeRuns = runs.emplace_back();
      for (int dy = 0; dy < rows; ++dy) {
        DiscRun run{
            dy, (width - lengths.counts[dy]) / 2, lengths.counts[dy], {}, {}};
        for (int i = 0; i < run.count; ++i) {
          run.cover[i] = static_cast<std::uint8_t>(255 - 40 * (i % 3));
        }
        shapeRuns.push_back(run);
      }
      shapes.push_back(
          {shapeRuns.data(), rows, width, rows,
           platform::pixels::numberDiscLevels(shapeRuns.data(), rows)});
    }
    std::vector<DiscAt> discs;
    for (const DiscShape& shape : shapes) {
      for (int gap = 0; gap <= 9; ++gap) {
        discs.push_back({c.clip.x1 - shape.width - gap,
                         c.clip.y1 - shape.height,
                         static_cast<std::uint32_t>(random()), &shape});
      }
    }
    std::vector<std::uint8_t> start(bytes);
    for (std::uint8_t& b : start) b = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> expected = start;
    platform::pixels::blendDiscsScalar(expected.data(), pitch, discs.data(),
                                       static_cast<int>(discs.size()),
                                       0xFFFFFFFFu, c.clip);
    ASSERT_NE(expected, start);
    const GuardedPixels frame(bytes);
    ASSERT_NE(frame.pixels(), nullptr) << std::strerror(errno);
    // Exits 0 when the blend gave the scalar kernel's pixels.
    const auto blendAndCompare = [&] {
      std::memcpy(frame.pixels(), start.data(), bytes);
      platform::pixels::blendDiscs(frame.pixels(), pitch, discs.data(),
                                   static_cast<int>(discs.size()), 0xFFFFFFFFu,
                                   c.clip);
      const auto differs =
          std::mismatch(expected.begin(), expected.end(), frame.pixels()).first;
      if (differs == expected.end()) std::_Exit(0);
      std::fprintf(stderr, "byte %td differs\n", differs - expected.begin());
      std::_Exit(1);
    };
    forEachSimdTarget([&](const std::string& target) {
      EXPECT_EXIT(blendAndCompare(), testing::ExitedWithCode(0), "")
          << target << " " << c.name;
    });
  }
}

}  // namespace
