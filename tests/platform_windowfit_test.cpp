// The drawing area in windows of any size: the size a window opens at, the
// letterbox, and pointer positions mapped back to game pixels.
#include <gtest/gtest.h>

#include "platform/pixels/WindowFit.h"

namespace {

using platform::fitLetterbox;
using platform::initialWindowSize;
using platform::Size;
using platform::windowToGame;

constexpr Size GAME{512, 800};

struct OpeningCase {
  const char* name;
  Size usable;
  Size expected;
};

TEST(WindowFit, OpensAtFullSizeOrScaledDownToTheUsableArea) {
  const OpeningCase cases[] = {
      {"large screen", {1920, 1040}, {512, 800}},
      {"exactly enough room", {552, 840}, {512, 800}},
      {"one pixel short in height", {1920, 839}, {511, 799}},
      {"laptop 1366x768 with a panel", {1366, 740}, {448, 700}},
      {"1024x700 without a panel", {1024, 700}, {422, 660}},
      {"narrow portrait screen", {400, 1200}, {360, 562}},
      {"unknown usable area", {0, 0}, {512, 800}},
      {"nonsense usable area", {30, 30}, {512, 800}},
  };
  for (const auto& c : cases) {
    const Size s = initialWindowSize(GAME, c.usable, 40);
    EXPECT_EQ(s.width, c.expected.width) << c.name;
    EXPECT_EQ(s.height, c.expected.height) << c.name;
    if (c.usable.width > 40 && c.usable.height > 40) {
      // Whatever it opens at fits and keeps the aspect within a pixel.
      EXPECT_LE(s.width, c.usable.width) << c.name;
      EXPECT_LE(s.height, c.usable.height) << c.name;
      EXPECT_NEAR(s.width * 800.0 / 512.0, s.height, 1.6) << c.name;
    }
  }
}

struct BoxCase {
  const char* name;
  Size output;
  int x, y, width, height;
  float scale;
};

TEST(WindowFit, LetterboxKeepsTheAspectAndCentres) {
  const BoxCase cases[] = {
      {"native size", {512, 800}, 0, 0, 512, 800, 1.0f},
      {"half size", {256, 400}, 0, 0, 256, 400, 0.5f},
      {"HiDPI factor 2", {1024, 1600}, 0, 0, 1024, 1600, 2.0f},
      {"wide window: bars left and right", {1000, 800}, 244, 0, 512, 800, 1.0f},
      {"tall window: bars above and below",
       {512, 1000},
       0,
       100,
       512,
       800,
       1.0f},
      {"odd sizes", {421, 661}, 0, 2, 421, 657, 421.0f / 512.0f},
      {"odd, bars left and right",
       {777, 659},
       178,
       0,
       421,
       659,
       659.0f / 800.0f},
  };
  for (const auto& c : cases) {
    const auto box = fitLetterbox(c.output, GAME);
    EXPECT_EQ(box.x, c.x) << c.name;
    EXPECT_EQ(box.y, c.y) << c.name;
    EXPECT_EQ(box.width, c.width) << c.name;
    EXPECT_EQ(box.height, c.height) << c.name;
    EXPECT_FLOAT_EQ(box.scale, c.scale) << c.name;
    // Inside the output, with at most one pixel more bar on one side.
    EXPECT_LE(box.x + box.width, c.output.width) << c.name;
    EXPECT_LE(box.y + box.height, c.output.height) << c.name;
    EXPECT_LE(c.output.width - box.width - 2 * box.x, 1) << c.name;
    EXPECT_LE(c.output.height - box.height - 2 * box.y, 1) << c.name;
  }
}

struct PointCase {
  const char* name;
  Size window, output;
  int windowX, windowY;
  int gameX, gameY;
};

TEST(WindowFit, PointerPositionsMapBackToGamePixels) {
  const PointCase cases[] = {
      {"native: corner", {512, 800}, {512, 800}, 0, 0, 0, 0},
      {"native: last pixel", {512, 800}, {512, 800}, 511, 799, 511, 799},
      {"half size: centre", {256, 400}, {256, 400}, 128, 200, 257, 401},
      {"half size: last pixel", {256, 400}, {256, 400}, 255, 399, 511, 799},
      {"1024x700 screen: ENDE", {422, 660}, {422, 660}, 211, 495, 256, 601},
      {"fullscreen 1920x1080: ENDE",
       {1920, 1080},
       {1920, 1080},
       960,
       810,
       256,
       600},
      {"fullscreen 1920x1080: the bar left of the picture",
       {1920, 1080},
       {1920, 1080},
       600,
       10,
       -10,
       7},
      {"fullscreen on a HiDPI display: ENDE",
       {1920, 1080},
       {3840, 2160},
       960,
       810,
       256,
       600},
      {"HiDPI: window coordinates are half the pixels",
       {512, 800},
       {1024, 1600},
       10,
       20,
       10,
       20},
      {"HiDPI scaled down: the middle of the point",
       {256, 400},
       {512, 800},
       100,
       300,
       201,
       601},
      {"left bar", {1000, 800}, {1000, 800}, 100, 400, -144, 400},
      {"last bar pixel before the picture",
       {1000, 800},
       {1000, 800},
       243,
       5,
       -1,
       5},
      {"first picture pixel", {1000, 800}, {1000, 800}, 244, 5, 0, 5},
      {"right bar", {1000, 800}, {1000, 800}, 756, 5, 512, 5},
      {"bar above", {512, 1000}, {512, 1000}, 10, 50, 10, -50},
      {"bar below", {512, 1000}, {512, 1000}, 10, 950, 10, 850},
      {"HiDPI, left bar", {500, 400}, {1000, 800}, 121, 0, -1, 1},
      {"HiDPI, first point past the bar, last row",
       {500, 400},
       {1000, 800},
       122,
       399,
       1,
       799},
  };
  for (const auto& c : cases) {
    const auto p = windowToGame(c.windowX, c.windowY, c.window, c.output, GAME);
    EXPECT_EQ(p.x, c.gameX) << c.name;
    EXPECT_EQ(p.y, c.gameY) << c.name;
  }
}

TEST(WindowFit, EveryGamePixelIsReachableInALargerWindow) {
  // Scaled up by 1.5, each game column is hit by one or two window columns
  // and none is skipped.
  const Size window{768, 1200};
  int expected = 0;
  for (int x = 0; x < window.width; ++x) {
    const int gx = windowToGame(x, 0, window, window, GAME).x;
    ASSERT_TRUE(gx == expected || gx == expected + 1) << "window x " << x;
    expected = gx;
  }
  EXPECT_EQ(expected, 511);
}

}  // namespace

// Once the window manager's frame is known, the window with its title bar
// fits into the usable area (beside a panel) and sits centred in it.
TEST(WindowFit, FramedWindowFitsAndIsCentredInTheUsableArea) {
  struct Case {
    const char* name;
    platform::Area usable;
    Size opening;
    platform::Borders frame;
    Size size;
    platform::Position at;
  };
  const Case cases[] = {
      // openbox on a 1366 x 768 screen with a 30-pixel panel at the bottom.
      {"laptop with a panel",
       {0, 0, 1366, 738},
       {446, 698},
       {20, 1, 5, 1},
       {446, 698},
       {460, 27}},
      {"panel at the top",
       {0, 30, 1366, 738},
       {446, 698},
       {20, 1, 5, 1},
       {446, 698},
       {460, 57}},
      {"no window manager",
       {0, 0, 1024, 1024},
       {512, 800},
       {0, 0, 0, 0},
       {512, 800},
       {256, 112}},
      // A title bar taller than the margin left for it: scaled down.
      {"tall title bar",
       {0, 0, 1366, 738},
       {446, 698},
       {40, 4, 10, 4},
       {440, 688},
       {463, 40}},
      // A size the player left, frame and all exactly as tall or as wide
      // as the usable area: it still fits and keeps its shape.
      {"remembered size exactly as tall as the room",
       {0, 0, 1366, 738},
       {900, 713},
       {20, 1, 5, 1},
       {900, 713},
       {233, 20}},
      {"remembered size exactly as wide as the room",
       {0, 0, 1366, 738},
       {1364, 600},
       {20, 1, 5, 1},
       {1364, 600},
       {1, 76}},
      {"second screen to the right",
       {1920, 0, 1280, 1024},
       {512, 800},
       {24, 2, 2, 2},
       {512, 800},
       {2304, 123}},
      {"unknown usable area",
       {0, 0, 0, 0},
       {512, 800},
       {20, 1, 5, 1},
       {512, 800},
       {1, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Size size =
        platform::fitWithFrame(GAME, c.opening, c.usable, c.frame);
    EXPECT_EQ(size.width, c.size.width);
    EXPECT_EQ(size.height, c.size.height);
    const platform::Position at =
        platform::placeWindow(c.usable, size, c.frame);
    EXPECT_EQ(at.x, c.at.x);
    EXPECT_EQ(at.y, c.at.y);
    if (c.usable.width > 0) {
      // Frame and all inside the usable area.
      EXPECT_GE(at.x - c.frame.left, c.usable.x);
      EXPECT_GE(at.y - c.frame.top, c.usable.y);
      EXPECT_LE(at.x + size.width + c.frame.right, c.usable.x + c.usable.width);
      EXPECT_LE(at.y + size.height + c.frame.bottom,
                c.usable.y + c.usable.height);
    }
  }
}
