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
#include "platform/pixels/ChangedRows.h"
#include "platform/pixels/FrameScaler.h"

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

namespace {

using platform::ChangedRows;

std::vector<std::uint32_t> randomFrame(std::mt19937& random, int w, int h) {
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(w) * h);
  for (std::uint32_t& p : frame) p = static_cast<std::uint32_t>(random());
  return frame;
}

TEST(ChangedRows, FindsTheRowsThatDifferFromTheLastFrame) {
  const int w = 5, h = 6;
  std::mt19937 random(3);
  const std::vector<std::uint32_t> a = randomFrame(random, w, h);
  ChangedRows rows;
  const auto compare = [&](const std::vector<std::uint32_t>& frame, int width,
                           int height) {
    return rows.compare(reinterpret_cast<const std::uint8_t*>(frame.data()),
                        width * 4, width * 4, height);
  };
  EXPECT_EQ(compare(a, w, h), std::vector<char>(h, 1)) << "the first frame";
  EXPECT_EQ(compare(a, w, h), std::vector<char>(h, 0)) << "the same again";
  EXPECT_FALSE(rows.anyChanged());
  std::vector<std::uint32_t> b = a;
  b[2 * w + 4] ^= 0x100;  // the last pixel of row 2
  b[5 * w] ^= 1;          // the first of row 5
  EXPECT_EQ(compare(b, w, h), (std::vector<char>{0, 0, 1, 0, 0, 1}));
  EXPECT_TRUE(rows.anyChanged());
  EXPECT_EQ(compare(b, w, h), std::vector<char>(h, 0)) << "b was kept";
  rows.forget();
  EXPECT_EQ(compare(b, w, h), std::vector<char>(h, 1)) << "after forget()";
  EXPECT_EQ(compare(b, w, h - 1), std::vector<char>(h - 1, 1))
      << "another size";
}

// A scaled frame kept from the last one and scaled again only in the bands
// that read a changed row is exactly the new frame scaled whole.
TEST(FrameScaler, BandsOfChangedRowsMakeTheWholeNewFrame) {
  struct Case {
    const char* name;
    std::vector<int> changedRows;
  };
  const Case cases[] = {
      {"nothing", {}},         {"the first row", {0}},
      {"the last row", {79}},  {"one row inside", {37}},
      {"two apart", {10, 60}}, {"neighbours", {20, 21, 22}},
  };
  const int sw = 48, sh = 80;
  const int sizes[][2] = {{65, 108}, {47, 77}, {42, 70}, {30, 50}, {48, 80}};
  std::mt19937 random(4);
  for (const auto& size : sizes) {
    const int tw = size[0], th = size[1];
    for (const Case& c : cases) {
      const std::vector<std::uint32_t> before = randomFrame(random, sw, sh);
      std::vector<std::uint32_t> after = before;
      for (int row : c.changedRows) {
        after[static_cast<std::size_t>(row) * sw + random() % sw] ^= 0x10101;
      }
      ChangedRows rows;
      const auto* from = reinterpret_cast<const std::uint8_t*>(before.data());
      rows.compare(from, sw * 4, sw * 4, sh);
      const std::vector<char>& changed =
          rows.compare(reinterpret_cast<const std::uint8_t*>(after.data()),
                       sw * 4, sw * 4, sh);
      FrameScaler scaler;
      scaler.setSizes(sw, sh, tw, th);
      std::vector<FrameScaler::Band> bands;
      scaler.bandsReading(changed, bands);
      std::vector<std::uint32_t> shown = scale(before, sw, sh, tw, th);
      std::vector<std::uint32_t> scratch;
      int scaledRows = 0;
      for (const FrameScaler::Band& band : bands) {
        scaler.scaleRows(reinterpret_cast<const std::uint8_t*>(after.data()),
                         sw * 4, reinterpret_cast<std::uint8_t*>(shown.data()),
                         tw * 4, band.first, band.end, scratch);
        scaledRows += band.end - band.first;
      }
      EXPECT_EQ(shown, scale(after, sw, sh, tw, th))
          << c.name << " at " << tw << " x " << th;
      // Each changed row is read by the target rows within a source row of
      // it, and no others are scaled again.
      const int perRow = 2 * (th + sh - 1) / sh + 1;
      EXPECT_LE(scaledRows, perRow * static_cast<int>(c.changedRows.size()))
          << c.name << " at " << tw << " x " << th;
    }
  }
}

}  // namespace
