// The frame put into a window that is given only the rows that changed:
// what reaches the display (the rectangles present() names, copied from
// the window's pixels) is at every frame exactly the frame put there whole,
// at the window sizes players have and on every instruction set.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "SimdTargets.h"
#include "platform/pixels/FramePresenter.h"
#include "platform/pixels/FrameScaler.h"
#include "platform/pixels/WindowFit.h"

namespace {

using platform::FramePresenter;
using platform::PixelBuffer;
using platform::PixelRect;
using platform::Size;

constexpr int FRAME_W = 512, FRAME_H = 800;
constexpr std::uint32_t BLACK = 0xFF000000u;

struct Window {
  int width, height;
  std::vector<std::uint32_t> pixels;   // the window's surface
  std::vector<std::uint32_t> display;  // what was sent to the display
  PixelBuffer buffer() {
    return {reinterpret_cast<std::uint8_t*>(pixels.data()), width * 4, width,
            height};
  }
  // The display takes the named rectangles of the surface, nothing else.
  void send(const std::vector<PixelRect>& rects) {
    for (const PixelRect& r : rects) {
      for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
          display[static_cast<std::size_t>(y) * width + x] =
              pixels[static_cast<std::size_t>(y) * width + x];
        }
      }
    }
  }
};

Window makeWindow(int width, int height) {
  const auto size = static_cast<std::size_t>(width) * height;
  // Garbage where nothing was drawn yet: the first present draws it all.
  return {width, height, std::vector<std::uint32_t>(size, 0x12345678u),
          std::vector<std::uint32_t>(size, 0x9ABCDEF0u)};
}

// The frame put whole into a window of that size, the plain way: black,
// and the frame copied into its letterbox, or scaled there whole.
std::vector<std::uint32_t> wholly(const std::vector<std::uint32_t>& frame,
                                  int width, int height) {
  std::vector<std::uint32_t> window(static_cast<std::size_t>(width) * height,
                                    BLACK);
  const platform::Letterbox box =
      platform::fitLetterbox({width, height}, {FRAME_W, FRAME_H});
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(box.width) *
                                     box.height);
  if (box.width == FRAME_W && box.height == FRAME_H) {
    picture = frame;
  } else {
    platform::FrameScaler scaler;
    scaler.setSizes(FRAME_W, FRAME_H, box.width, box.height);
    std::vector<std::uint32_t> scratch;
    scaler.scaleRowsPlain(reinterpret_cast<const std::uint8_t*>(frame.data()),
                          FRAME_W * 4,
                          reinterpret_cast<std::uint8_t*>(picture.data()),
                          box.width * 4, 0, box.height, scratch);
  }
  for (int y = 0; y < box.height; ++y) {
    for (int x = 0; x < box.width; ++x) {
      window[static_cast<std::size_t>(box.y + y) * width + box.x + x] =
          picture[static_cast<std::size_t>(y) * box.width + x];
    }
  }
  return window;
}

// Frames as screens change: a few rows (a fading line of text), a band
// (a moving ship), a single pixel at the edges, nothing at all, and all.
std::vector<std::vector<std::uint32_t>> frames(
    std::vector<std::vector<int>>& changedRows) {
  std::mt19937 random(5);
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(FRAME_W) * FRAME_H);
  for (auto& p : frame) p = random() | BLACK;
  std::vector<std::vector<std::uint32_t>> all{frame};
  changedRows.assign(1, {});
  const auto change = [&](std::vector<int> rows, bool edge) {
    for (int row : rows) {
      const int x = edge ? (row % 2 ? FRAME_W - 1 : 0) : random() % FRAME_W;
      frame[static_cast<std::size_t>(row) * FRAME_W + x] ^= 0x00010203u;
    }
    all.push_back(frame);
    changedRows.push_back(rows);
  };
  change({30, 31, 32, 33, 60, 61}, false);
  change({}, false);
  change({0}, true);
  change({799}, true);
  change({400}, true);
  std::vector<int> band;
  for (int y = 500; y < 540; ++y) band.push_back(y);
  change(band, false);
  change({}, false);
  std::vector<int> every;
  for (int y = 0; y < FRAME_H; ++y) every.push_back(y);
  change(every, false);
  change({1, 798}, false);
  return all;
}

TEST(FramePresenter, TheDisplayGetsEveryChangedRowAndOnlyWhatChanged) {
  // Native in its own size, native between bars, scaled down into a
  // 1366 x 768 screen, fullscreen up, and an odd size.
  const Size windows[] = {{512, 800},  {700, 800},   {465, 728},
                          {691, 1080}, {1024, 1600}, {333, 501}};
  std::vector<std::vector<int>> changedRows;
  const auto sequence = frames(changedRows);
  const auto targets = forEachSimdTarget([&](const std::string& target) {
    for (const Size& size : windows) {
      for (const bool hinted : {false, true}) {
        SCOPED_TRACE(target + " " + std::to_string(size.width) + " x " +
                     std::to_string(size.height) +
                     (hinted ? ", rows named by the drawing" : ""));
        Window window = makeWindow(size.width, size.height);
        FramePresenter presenter;
        presenter.setBlack(BLACK);
        for (std::size_t i = 0; i < sequence.size(); ++i) {
          std::vector<char> hint(FRAME_H, 0);
          for (int row : changedRows[i])
            hint[static_cast<std::size_t>(row)] = 1;
          const std::vector<PixelRect>& rects = presenter.present(
              reinterpret_cast<const std::uint8_t*>(sequence[i].data()),
              FRAME_W * 4, {FRAME_W, FRAME_H}, window.buffer(),
              hinted && i > 0 ? &hint : nullptr);
          if (i > 0 && changedRows[i].empty()) {
            EXPECT_TRUE(rects.empty()) << "frame " << i << " changed nothing";
          }
          int sentRows = 0;
          for (const PixelRect& r : rects) sentRows += r.height;
          if (i > 0 && changedRows[i].size() < 10) {
            // A scaled row reads two frame rows: a few window rows each.
            EXPECT_LE(sentRows, static_cast<int>(changedRows[i].size()) *
                                    (2 * size.height / FRAME_H + 3))
                << "frame " << i;
          }
          window.send(rects);
          ASSERT_EQ(window.display,
                    wholly(sequence[i], size.width, size.height))
              << "frame " << i;
        }
      }
    }
  });
  EXPECT_FALSE(targets.empty());
}

TEST(FramePresenter, RedrawsWholeAfterTheWindowAskedOrChanged) {
  std::vector<std::vector<int>> changedRows;
  const auto sequence = frames(changedRows);
  Window window = makeWindow(465, 728);
  FramePresenter presenter;
  presenter.setBlack(BLACK);
  const auto present = [&](const std::vector<std::uint32_t>& frame) {
    return presenter.present(
        reinterpret_cast<const std::uint8_t*>(frame.data()), FRAME_W * 4,
        {FRAME_W, FRAME_H}, window.buffer());
  };
  present(sequence[0]);
  EXPECT_TRUE(present(sequence[0]).empty());
  // The desktop drew over the window: redrawn whole, bars and all.
  std::fill(window.pixels.begin(), window.pixels.end(), 0xFFFFFFFFu);
  presenter.redrawAll();
  const std::vector<PixelRect> all = present(sequence[0]);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], (PixelRect{0, 0, 465, 728}));
  window.display.assign(window.display.size(), 0);
  window.send(all);
  EXPECT_EQ(window.display, wholly(sequence[0], 465, 728));
  // Another surface (a resize): the same without being asked.
  Window bigger = makeWindow(600, 900);
  const std::vector<PixelRect> resized = presenter.present(
      reinterpret_cast<const std::uint8_t*>(sequence[1].data()), FRAME_W * 4,
      {FRAME_W, FRAME_H}, bigger.buffer());
  ASSERT_EQ(resized.size(), 1u);
  EXPECT_EQ(resized[0], (PixelRect{0, 0, 600, 900}));
}

}  // namespace
