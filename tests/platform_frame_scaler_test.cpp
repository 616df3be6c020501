// The frame scaled to the window: bilinear between pixel centres, the edge
// pixels repeated beyond them, every byte of a pixel alike; the fast path
// gives exactly the pixels of the one-pixel-at-a-time arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "SimdTargets.h"
#include "platform/FrameScaler.h"

namespace {

using platform::FrameScaler;

std::vector<std::uint32_t> scale(const std::vector<std::uint32_t>& source,
                                 int sw, int sh, int tw, int th,
                                 bool plain = false) {
  FrameScaler scaler;
  scaler.setSizes(sw, sh, tw, th);
  std::vector<std::uint32_t> target(static_cast<std::size_t>(tw) * th);
  std::vector<std::uint32_t> scratch;
  const auto* from = reinterpret_cast<const std::uint8_t*>(source.data());
  auto* to = reinterpret_cast<std::uint8_t*>(target.data());
  if (plain) {
    scaler.scaleRowsPlain(from, sw * 4, to, tw * 4, 0, th, scratch);
  } else {
    scaler.scaleRows(from, sw * 4, to, tw * 4, 0, th, scratch);
  }
  return target;
}

struct LineCase {
  const char* name;
  std::vector<std::uint32_t> source;
  int targetWidth;
  std::vector<std::uint32_t> expected;
};

TEST(FrameScaler, FiltersBetweenPixelCentresAndRepeatsTheEdges) {
  // One row, one byte per pixel varying (the others 0): the weights are
  // in 1/128, rounded.
  const LineCase cases[] = {
      {"doubled: a quarter and three quarters between the centres",
       {0, 255},
       4,
       {0, 64, 191, 255}},
      {"halved: halfway between each pair", {0, 100, 200, 255}, 2, {50, 228}},
      {"same size: unchanged", {7, 0, 255, 31}, 4, {7, 0, 255, 31}},
      {"one pixel: its colour everywhere", {99}, 3, {99, 99, 99}},
      {"to one pixel: halfway between the middle pair",
       {0, 40, 80, 120},
       1,
       {60}},
  };
  for (const LineCase& c : cases) {
    const int sw = static_cast<int>(c.source.size());
    for (int shift : {0, 8, 16, 24}) {
      std::vector<std::uint32_t> source;
      for (std::uint32_t v : c.source) source.push_back(v << shift);
      for (bool plain : {false, true}) {
        const auto got = scale(source, sw, 1, c.targetWidth, 1, plain);
        for (int x = 0; x < c.targetWidth; ++x) {
          EXPECT_EQ(got[x], c.expected[x] << shift)
              << c.name << ", byte " << shift / 8 << ", x " << x
              << (plain ? " (plain)" : "");
        }
      }
    }
  }
}

TEST(FrameScaler, ColumnsAndRowsAreFilteredAlike) {
  // A picture scaled and its transpose scaled give transposed results.
  std::mt19937 random(5);
  const int sw = 23, sh = 37, tw = 17, th = 51;
  std::vector<std::uint32_t> source(sw * sh), transposed(sw * sh);
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < sw; ++x) {
      source[y * sw + x] = random();
      transposed[x * sh + y] = source[y * sw + x];
    }
  }
  const auto a = scale(source, sw, sh, tw, th);
  const auto b = scale(transposed, sh, sw, th, tw);
  // Rows first then columns, or the other way round: the two roundings may
  // differ by one in a byte.
  for (int y = 0; y < th; ++y) {
    for (int x = 0; x < tw; ++x) {
      const std::uint32_t p = a[y * tw + x], q = b[x * th + y];
      for (int shift = 0; shift < 32; shift += 8) {
        const int pa = static_cast<int>((p >> shift) & 0xFF);
        const int qa = static_cast<int>((q >> shift) & 0xFF);
        ASSERT_LE(std::abs(pa - qa), 1) << x << ", " << y;
      }
    }
  }
}

TEST(FrameScaler, FastPathGivesThePixelsOfThePlainArithmetic) {
  // The game's frame into the sizes players see it at: windows scaled
  // down, fullscreen scaled up, odd widths (the fast path's leftovers) and
  // a HiDPI doubling.
  const int sw = 512, sh = 800;
  std::mt19937 random(11);
  std::vector<std::uint32_t> source(sw * sh);
  for (auto& p : source) p = random();
  const int sizes[][2] = {{448, 700}, {465, 728},   {422, 660}, {691, 1080},
                          {511, 799}, {1024, 1600}, {3, 5},     {513, 801}};
  const auto targets = forEachSimdTarget([&](const std::string& target) {
    for (const auto& size : sizes) {
      const auto fast = scale(source, sw, sh, size[0], size[1]);
      const auto plain = scale(source, sw, sh, size[0], size[1], true);
      int differences = 0;
      for (std::size_t i = 0; i < fast.size(); ++i)
        differences += fast[i] != plain[i];
      EXPECT_EQ(differences, 0)
          << target << ": " << size[0] << " x " << size[1];
    }
  });
  EXPECT_FALSE(targets.empty());
  std::string list;
  for (const auto& name : targets) list += " " + name;
  RecordProperty("simd_targets", list);
  std::printf("scaled on:%s\n", list.c_str());
}

TEST(FrameScaler, BandsOfRowsGiveTheWholeFrame) {
  // Scaled in two bands (as two threads do), the frame is the same.
  const int sw = 512, sh = 800, tw = 691, th = 1080;
  std::mt19937 random(13);
  std::vector<std::uint32_t> source(sw * sh);
  for (auto& p : source) p = random();
  const auto whole = scale(source, sw, sh, tw, th);
  FrameScaler scaler;
  scaler.setSizes(sw, sh, tw, th);
  std::vector<std::uint32_t> banded(static_cast<std::size_t>(tw) * th);
  std::vector<std::uint32_t> scratch[2];
  const auto* from = reinterpret_cast<const std::uint8_t*>(source.data());
  auto* to = reinterpret_cast<std::uint8_t*>(banded.data());
  scaler.scaleRows(from, sw * 4, to, tw * 4, 333, th, scratch[1]);
  scaler.scaleRows(from, sw * 4, to, tw * 4, 0, 333, scratch[0]);
  EXPECT_EQ(banded, whole);
}

}  // namespace
