// The usual drawing path (discs queued and blended straight into the frame,
// kept turned and scaled pictures) must give exactly the pixels of the
// straightforward one, where every disc and copy goes through SDL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/drawing/Graphics.h"
#include "platform/files/PngImage.h"

namespace {

using platform::BlendMode;
using platform::Graphics;

struct Difference {
  int count = 0;
  int firstX = -1, firstY = -1;
  std::uint32_t expected = 0, actual = 0;
};

Difference compare(const std::vector<std::uint32_t>& expected,
                   const std::vector<std::uint32_t>& actual, int width) {
  Difference d;
  for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    if (d.count++ == 0) {
      d.firstX = static_cast<int>(i) % width;
      d.firstY = static_cast<int>(i) / width;
      d.expected = expected[i];
      d.actual = actual[i];
    }
  }
  return d;
}

// Particles as the game draws them (6-pixel discs, faded, coloured), many
// overlapping, some cut by every edge, between other drawing so that the
// order of queued discs and SDL's own drawing matters.
void drawScene(Graphics& g, bool straightforward) {
  g.setStraightforward(straightforward);
  g.clear();
  g.setAlpha(1.0f);
  g.setBlend(BlendMode::ALPHA);
  std::mt19937 random(7);
  auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  g.setColor(40, 60, 200);
  g.fillRect(100, 100, 200, 300);
  for (int i = 0; i < 6000; ++i) {
    g.setColor(uniform(0, 255), uniform(0, 255), uniform(0, 255));
    g.setAlpha(static_cast<float>(uniform(1, 19)) * 0.05f);
    // A cluster in the middle (heavy overlap) and a spread reaching past
    // every edge of the frame.
    const bool cluster = i % 3 == 0;
    const float x = cluster ? 200.0f + uniform(0, 400) / 10.0f
                            : static_cast<float>(uniform(-80, 5200)) / 10.0f;
    const float y = cluster ? 300.0f + uniform(0, 400) / 10.0f
                            : static_cast<float>(uniform(-80, 8120)) / 10.0f;
    g.fillOval(x - 3.0f, y - 3.0f, 6.0f, 6.0f);
    if (i % 1000 == 999) {
      // Other drawing in between: the discs before it land first.
      g.setAlpha(0.5f);
      g.setColor(255, 255, 0);
      g.fillRect(static_cast<float>(uniform(0, 400)),
                 static_cast<float>(uniform(0, 700)), 60, 40);
    }
  }
  // Odd sizes, additive light and full opacity take the copy instead.
  g.setAlpha(1.0f);
  g.setColor(200, 100, 50);
  g.fillOval(300.5f, 500.25f, 9.0f, 7.0f);
  g.fillOval(320.0f, 520.0f, 5.5f, 5.5f);
  g.setBlend(BlendMode::ADDITIVE);
  g.setAlpha(0.3f);
  g.fillOval(310.0f, 510.0f, 6.0f, 6.0f);
  g.setBlend(BlendMode::ALPHA);
  g.setColor(255, 255, 255);
  g.fillOval(330.0f, 530.0f, 6.0f, 6.0f);
  g.present();
}

TEST(DrawingPaths, QueuedDiscsGiveTheSamePixelsAsCopiesThroughSdl) {
  std::unique_ptr<Graphics> g = Graphics::createOffscreen(512, 800);
  ASSERT_NE(g, nullptr);
  drawScene(*g, true);
  const std::vector<std::uint32_t> expected = g->readPixels();
  drawScene(*g, false);
  const std::vector<std::uint32_t> actual = g->readPixels();
  ASSERT_EQ(expected.size(), 512u * 800u);
  ASSERT_EQ(actual.size(), expected.size());

  int lit = 0;
  for (std::uint32_t p : expected) lit += p != 0;
  EXPECT_GT(lit, 100000) << "the scene covers much of the frame";

  const Difference d = compare(expected, actual, 512);
  EXPECT_EQ(d.count, 0) << "first at (" << d.firstX << ", " << d.firstY
                        << "): expected " << std::hex << d.expected << ", got "
                        << d.actual;
}

// The busiest frames: many thousand discs in one go, with a band of the
// frame's rows blended on a second thread. Each band keeps the discs'
// order, so the pixels are SDL's, on targets with and without alpha.
TEST(DrawingPaths, DiscsSharedWithTheHelperThreadGiveTheSamePixels) {
  const auto draw = [](Graphics& g, bool straightforward) {
    g.setStraightforward(straightforward);
    g.clear();
    g.setBlend(BlendMode::ALPHA);
    g.setAlpha(1.0f);
    g.setColor(20, 30, 90);
    g.fillRect(0, 0, 512, 800);
    std::mt19937 random(17);
    auto uniform = [&random](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    for (int i = 0; i < 20000; ++i) {
      g.setColor(uniform(0, 255), uniform(0, 255), uniform(0, 255));
      g.setAlpha(static_cast<float>(uniform(1, 19)) * 0.05f);
      // Crowded across the band boundaries the helper's split may pick;
      // on half pixels, where every disc takes the blended path.
      const float x = static_cast<float>(uniform(-16, 1040)) / 2.0f;
      const float y = i % 2
                          ? 380.0f + static_cast<float>(uniform(0, 120)) / 2.0f
                          : static_cast<float>(uniform(-16, 1616)) / 2.0f;
      g.fillOval(x - 3.0f, y - 3.0f, 6.0f, 6.0f);
    }
    g.present();
  };
  for (bool withAlpha : {true, false}) {
    SCOPED_TRACE(withAlpha ? "ARGB target" : "RGB target");
    std::unique_ptr<Graphics> g =
        Graphics::createOffscreen(512, 800, withAlpha);
    ASSERT_NE(g, nullptr);
    draw(*g, true);
    const std::vector<std::uint32_t> expected = g->readPixels();
    g->setHelperThread(true);
    draw(*g, false);
    const std::vector<std::uint32_t> actual = g->readPixels();
    g->setHelperThread(false);
    ASSERT_EQ(actual.size(), expected.size());
    const Difference d = compare(expected, actual, 512);
    EXPECT_EQ(d.count, 0) << "first at (" << d.firstX << ", " << d.firstY
                          << "): expected " << std::hex << d.expected
                          << ", got " << d.actual;
  }
}

// Texts are white pictures coloured and faded as they are drawn; blended
// four pixels at a time, they must still be exactly SDL's pixels, on
// targets with and without an alpha channel.
TEST(DrawingPaths, ColouredWhitePicturesGiveTheSamePixelsAsSdl) {
  const std::string file = ::testing::TempDir() + "glyph.png";
  platform::RgbaImage glyph;
  glyph.width = 13;
  glyph.height = 9;
  for (int y = 0; y < glyph.height; ++y) {
    for (int x = 0; x < glyph.width; ++x) {
      // Clear, partly covered and fully covered pixels, as a glyph has.
      const int alpha = std::clamp((x * 37 + y * 53) % 300 - 30, 0, 255);
      glyph.pixels.insert(glyph.pixels.end(),
                          {255, 255, 255, static_cast<std::uint8_t>(alpha)});
    }
  }
  std::string error;
  ASSERT_TRUE(platform::encodePng(file, glyph, true, error)) << error;

  for (bool withAlpha : {true, false}) {
    SCOPED_TRACE(withAlpha ? "ARGB target" : "RGB target");
    std::unique_ptr<Graphics> g =
        Graphics::createOffscreen(200, 120, withAlpha);
    ASSERT_NE(g, nullptr);
    const platform::ImageId id = g->loadImage(file, 0, 0, error);
    ASSERT_GE(id, 0) << error;
    std::vector<std::uint32_t> frames[2];
    for (bool straightforward : {true, false}) {
      g->setStraightforward(straightforward);
      g->clear();
      std::mt19937 random(3);
      auto uniform = [&random](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
      };
      g->setAlpha(1.0f);
      g->setColor(30, 90, 160);
      g->fillRect(20, 20, 120, 60);
      for (int i = 0; i < 400; ++i) {
        g->setColor(uniform(0, 255), uniform(0, 255), uniform(0, 255));
        g->setAlpha(static_cast<float>(uniform(1, 20)) * 0.05f);
        // Whole-pixel places (as texts are drawn), some past the edges.
        g->drawImage(id, 0, static_cast<float>(uniform(-8, 208)),
                     static_cast<float>(uniform(-6, 126)));
      }
      g->present();
      frames[straightforward ? 0 : 1] = g->readPixels();
    }
    ASSERT_EQ(frames[0].size(), 200u * 120u);
    const Difference d = compare(frames[0], frames[1], 200);
    EXPECT_EQ(d.count, 0) << "first at (" << d.firstX << ", " << d.firstY
                          << "): expected " << std::hex << d.expected
                          << ", got " << d.actual;
  }
}

// Turned and mirrored pictures made ahead on the preparing thread (with a
// software renderer of its own) are exactly the ones the frame would have
// made itself: SDL's pixels, for see-through and opaque pictures, on
// targets with and without alpha.
TEST(DrawingPaths, PicturesPreparedInTheBackgroundGiveSdlsPixels) {
  std::string error;
  const std::string seeThrough = ::testing::TempDir() + "prepared-rgba.png";
  const std::string opaque = ::testing::TempDir() + "prepared-opaque.png";
  platform::RgbaImage picture;
  picture.width = 61;
  picture.height = 43;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const auto alpha = static_cast<std::uint8_t>(
          std::clamp((x * 29 + y * 17) % 320 - 40, 0, 255));
      picture.pixels.insert(
          picture.pixels.end(),
          {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 6),
           static_cast<std::uint8_t>(200 - x), alpha});
    }
  }
  ASSERT_TRUE(platform::encodePng(seeThrough, picture, true, error)) << error;
  for (std::size_t i = 3; i < picture.pixels.size(); i += 4) {
    picture.pixels[i] = 255;
  }
  ASSERT_TRUE(platform::encodePng(opaque, picture, true, error)) << error;

  // Turned about odd centres, mirrored, and both (as the result screen's
  // background and planet are drawn).
  struct Copy {
    int image;
    float x, y, scale, rotation;
  };
  const Copy copies[] = {{0, 100.0f, 60.0f, 1.0f, -45.0f},
                         {0, 40.5f, 30.25f, -1.0f, 0.0f},
                         {1, 150.0f, 70.0f, -1.0f, 0.0f},
                         {1, 60.0f, 90.0f, 1.0f, 33.0f},
                         {0, 170.0f, 20.0f, -1.0f, 10.0f}};
  for (bool withAlpha : {true, false}) {
    SCOPED_TRACE(withAlpha ? "ARGB target" : "RGB target");
    std::vector<std::uint32_t> frames[2];
    for (bool straightforward : {true, false}) {
      std::unique_ptr<Graphics> g =
          Graphics::createOffscreen(200, 120, withAlpha);
      ASSERT_NE(g, nullptr);
      const platform::ImageId ids[2] = {g->loadImage(seeThrough, 0, 0, error),
                                        g->loadImage(opaque, 0, 0, error)};
      ASSERT_GE(ids[0], 0) << error;
      ASSERT_GE(ids[1], 0) << error;
      const auto draw = [&] {
        for (const Copy& c : copies) {
          g->setScale(c.scale, c.scale);
          g->setRotation(c.rotation);
          g->drawImage(ids[c.image], 0, c.x, c.y);
        }
      };
      g->setStraightforward(straightforward);
      // Ordered first; the frame then takes what the thread made.
      g->prepare(draw);
      g->clear();
      g->setColor(30, 90, 160);
      g->fillRect(20, 20, 120, 60);
      g->setColor(255, 255, 255);
      draw();
      g->present();
      frames[straightforward ? 0 : 1] = g->readPixels();
    }
    const Difference d = compare(frames[0], frames[1], 200);
    EXPECT_EQ(d.count, 0) << "first at (" << d.firstX << ", " << d.firstY
                          << "): expected " << std::hex << d.expected
                          << ", got " << d.actual;
  }
}

// Accelerated renderers get the discs as one batch of triangles; SDL
// samples those a little differently from copies, so the batch is held to
// a small tolerance: the same places, colours, alphas and order.
TEST(DrawingPaths, BatchedDiscsMatchCopiesWithinRounding) {
  std::unique_ptr<Graphics> g = Graphics::createOffscreen(512, 800);
  ASSERT_NE(g, nullptr);
  drawScene(*g, true);
  const std::vector<std::uint32_t> expected = g->readPixels();
  g->setDiscBatching(true);
  drawScene(*g, false);
  const std::vector<std::uint32_t> actual = g->readPixels();
  ASSERT_EQ(actual.size(), expected.size());

  auto channel = [](std::uint32_t p, int shift) {
    return static_cast<int>((p >> shift) & 0xFF);
  };
  int worst = 0, off = 0;
  long long total = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const int d =
          std::abs(channel(expected[i], shift) - channel(actual[i], shift));
      worst = std::max(worst, d);
      total += d;
      off += d > 8;
    }
  }
  std::printf(
      "batched discs: worst channel difference %d, mean %.4f, %d "
      "channels off by more than 8\n",
      worst, static_cast<double>(total) / (3.0 * expected.size()), off);
  EXPECT_LT(static_cast<double>(total) / (3.0 * expected.size()), 0.5);
  EXPECT_LT(off, static_cast<int>(expected.size() / 200));
}

// The clear is left out only when the frame's first drawing is an opaque
// picture over the whole target; anything else finds the frame black.
TEST(DrawingPaths, ClearIsLeftOutOnlyUnderAFullOpaquePicture) {
  std::unique_ptr<Graphics> g = Graphics::createOffscreen(8, 8);
  ASSERT_NE(g, nullptr);
  const std::string dir = ::testing::TempDir();
  auto picture = [&](const std::string& name, int w, int h, std::uint8_t r) {
    platform::RgbaImage image;
    image.width = w;
    image.height = h;
    for (int i = 0; i < w * h; ++i) {
      image.pixels.insert(image.pixels.end(), {r, 20, 30, 255});
    }
    std::string error;
    EXPECT_TRUE(platform::encodePng(dir + name, image, true, error)) << error;
    const platform::ImageId id = g->loadImage(dir + name, 0, 0, error);
    EXPECT_GE(id, 0) << error;
    return id;
  };
  const platform::ImageId full = picture("full.png", 8, 8, 200);
  const platform::ImageId small = picture("small.png", 2, 2, 100);
  struct Case {
    const char* what;
    platform::ImageId image;
    float x, y, alpha;
    std::uint32_t corner;  // pixel (0, 0) afterwards
  };
  const Case cases[] = {
      {"full picture over everything", full, 4, 4, 1.0f, 0xC8141Eu},
      {"full picture shifted by a pixel", full, 5, 5, 1.0f, 0x000000u},
      {"full picture faded", full, 4, 4, 0.5f, 0x640A0Fu},
      {"small picture", small, 5, 5, 1.0f, 0x000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A frame that leaves every pixel lit, then the case's frame.
    g->clear();
    g->setAlpha(1.0f);
    g->setColor(255, 255, 255);
    g->fillRect(0, 0, 8, 8);
    g->present();
    g->clear();
    g->setAlpha(c.alpha);
    g->drawImage(c.image, 0, c.x, c.y);
    g->present();
    EXPECT_EQ(g->readPixel(0, 0), c.corner);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        ASSERT_NE(g->readPixel(x, y), 0xFFFFFFu)
            << "a pixel of the last frame left at " << x << ", " << y;
      }
    }
  }
}

TEST(DrawingPaths, DrawingSwitchedOffLeavesTheFrameAlone) {
  std::unique_ptr<Graphics> g = Graphics::createOffscreen(64, 64);
  ASSERT_NE(g, nullptr);
  g->clear();
  g->setColor(255, 0, 0);
  g->fillRect(0, 0, 64, 64);
  g->setDrawingEnabled(false);
  g->clear();
  g->setColor(0, 255, 0);
  g->setAlpha(0.5f);
  g->fillOval(10, 10, 6, 6);
  g->fillRect(20, 20, 10, 10);
  g->present();
  g->setDrawingEnabled(true);
  EXPECT_EQ(g->readPixel(12, 12), 0xFF0000u);
  EXPECT_EQ(g->readPixel(25, 25), 0xFF0000u);
  // The drawing state was still kept.
  EXPECT_EQ(g->state().green, 255);
  EXPECT_FLOAT_EQ(g->state().alpha, 0.5f);
}

}  // namespace
