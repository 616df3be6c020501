#pragma once
// Puts the finished frame into the window's pixels: letterboxed between
// black bars, copied as it is at its own size or scaled to the window's.
// Only the rows that changed since the frame was last put there are copied
// or scaled again, and only they are named for the display: an idle screen
// (the menu's few moving stars) sends a few rows a frame, an unchanged
// frame nothing at all.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pixels/ChangedRows.h"
#include "platform/pixels/FrameScaler.h"
#include "platform/pixels/WindowFit.h"

namespace platform {

// Pixels of 4 bytes, rows pitch bytes apart.
struct PixelBuffer {
  std::uint8_t* pixels = nullptr;
  int pitch = 0;
  int width = 0, height = 0;
};

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

class FramePresenter {
 public:
  // Runs part 0 and part 1 of a piece of work, at once where it can.
  using RunInTwo = std::function<void(const std::function<void(int part)>&)>;
  // Scaling of at least minPixels target pixels is shared out through run.
  void shareScaling(RunInTwo run, int minPixels);
  // The pixel value of the bars, in the window's layout.
  void setBlack(std::uint32_t black) { black_ = black; }
  // The next present() draws the whole window: after a resize, or when the
  // desktop uncovered it or its pixels were drawn by someone else.
  void redrawAll() { redrawAll_ = true; }

  // Puts the frame (frameSize pixels, its rows framePitch bytes apart, in
  // the target's layout) into the target. Returns the rectangles of the
  // target that changed and must reach the display: none when nothing
  // changed, the whole target after redrawAll() or a change of the target.
  // changedRows, when given, flags the frame rows that may have changed
  // since the last present() (the drawing knows them): the others are
  // not even compared.
  const std::vector<PixelRect>& present(
      const std::uint8_t* frame, int framePitch, Size frameSize,
      const PixelBuffer& target,
      const std::vector<char>* changedRows = nullptr);

 private:
  void scale(const std::uint8_t* frame, int framePitch, std::uint8_t* picture,
             int pitch, int width, int first, int end);

  ChangedRows changedRows_;
  FrameScaler scaler_;
  std::vector<FrameScaler::Band> bands_;
  std::vector<std::uint32_t> scratch_[2];
  std::vector<PixelRect> rects_;
  RunInTwo runInTwo_;
  int shareFrom_ = 0;
  std::uint32_t black_ = 0;
  bool redrawAll_ = true;
  PixelBuffer lastTarget_;
};

}  // namespace platform
