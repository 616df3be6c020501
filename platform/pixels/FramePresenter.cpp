/*
 * Brings the window's pixels up to date with a frame and collects the rectangles that were
 * touched. Each present() first decides whether the whole target must be drawn, then gets per-row
 * flags from ChangedRows, and last copies or scales bands of neighbouring rows inside the
 * letterbox. The returned list is a member, cleared and refilled by the next call.
 */
#include "platform/pixels/FramePresenter.h"

#include <cstring>

namespace platform {

// An empty run keeps all scaling on the calling thread. Otherwise run must return only when both
// parts are done, since the work it gets refers to locals of scale().
void FramePresenter::shareScaling(RunInTwo run, int minPixels) {
  runInTwo_ = std::move(run);
  shareFrom_ = minPixels;
}

const std::vector<PixelRect>& FramePresenter::present(
    const std::uint8_t* frame, int framePitch, Size frameSize,
    const PixelBuffer& target, const std::vector<char>* changedRows) {
  rects_.clear();
  // A new or resized window surface holds nothing of the last frame.
  if (target.pixels != lastTarget_.pixels ||
      target.width != lastTarget_.width ||
      target.height != lastTarget_.height ||
      target.pitch != lastTarget_.pitch) {
    redrawAll_ = true;
    lastTarget_ = target;
  }
  const Letterbox box = fitLetterbox({target.width, target.height}, frameSize);
  // Leaves before redrawAll_ is cleared, so the full redraw stays pending until the picture has
  // some room.
  if (box.width <= 0 || box.height <= 0) return rects_;
  const bool whole = redrawAll_;
  // Drawn whole, the copy kept of the frame is brought up to date whole.
  const std::vector<char>& changed =
      changedRows_.compare(frame, framePitch, frameSize.width * 4,
                           frameSize.height, whole ? nullptr : changedRows);
  redrawAll_ = false;
  if (whole) {
    for (int y = 0; y < target.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(
          target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch);
      for (int x = 0; x < target.width; ++x) row[x] = black_;
    }
  }
  std::uint8_t* picture = target.pixels +
                          static_cast<std::ptrdiff_t>(box.y) * target.pitch +
                          static_cast<std::ptrdiff_t>(box.x) * 4;
  if (box.width == frameSize.width && box.height == frameSize.height) {
    // At its own size: the changed rows copied, in bands of neighbours.
    const auto rowBytes = static_cast<std::size_t>(frameSize.width) * 4;
    int y = 0;
    while (y < frameSize.height) {
      if (!whole && !changed[static_cast<std::size_t>(y)]) {
        ++y;
        continue;
      }
      // With only rows 3, 4 and 7 changed, this yields a band of height 2 at row 3 and one of
      // height 1 at row 7.
      const int first = y;
      while (y < frameSize.height &&
             (whole || changed[static_cast<std::size_t>(y)])) {
        std::memcpy(picture + static_cast<std::ptrdiff_t>(y) * target.pitch,
                    frame + static_cast<std::ptrdiff_t>(y) * framePitch,
                    rowBytes);
        ++y;
      }
      rects_.push_back({box.x, box.y + first, box.width, y - first});
    }
  } else {
    // Scaled: again only the window rows that read a changed frame row.
    scaler_.setSizes(frameSize.width, frameSize.height, box.width, box.height);
    if (whole) {
      bands_.assign(1, {0, box.height});
    } else {
      scaler_.bandsReading(changed, bands_);
    }
    for (const FrameScaler::Band& band : bands_) {
      scale(frame, framePitch, picture, target.pitch, box.width, band.first,
            band.end);
      rects_.push_back(
          {box.x, box.y + band.first, box.width, band.end - band.first});
    }
  }
  // The bars were painted too, so one rectangle for the full target replaces those of the picture.
  if (whole) rects_.assign(1, {0, 0, target.width, target.height});
  return rects_;
}

void FramePresenter::scale(const std::uint8_t* frame, int framePitch,
                           std::uint8_t* picture, int pitch, int width,
                           int first, int end) {
  if (runInTwo_ && width * (end - first) >= shareFrom_) {
    // Rows 10 to 21 (end not included) split at 15: part 0 does 10 to 14, part 1 does 15 to 20.
    // The parts write separate target rows, and each needs its own scratch because scaleRows fills
    // it anew for every row.
    const int middle = (first + end) / 2;
    runInTwo_([&](int part) {
      scaler_.scaleRows(frame, framePitch, picture, pitch,
                        part == 0 ? first : middle, part == 0 ? middle : end,
                        scratch_[part]);
    });
    return;
  }
  scaler_.scaleRows(frame, framePitch, picture, pitch, first, end, scratch_[0]);
}

}  // namespace platform
