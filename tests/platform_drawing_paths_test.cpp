// The usual drawing path (discs queued and blended straight into the frame,
// kept turned and scaled pictures) must give exactly the pixels of the
// straightforward one, where every disc and copy goes through SDL.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/Graphics.h"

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
