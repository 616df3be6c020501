#pragma once
// Which rows of the frame changed since it was last shown. A scaled frame
// is scaled and sent to the display again only where it changed: most
// screens keep most of their pixels from one frame to the next (the menu
// changes only its fading greeting), and scaling is most of a scaled
// frame's cost.
#include <cstdint>
#include <vector>

namespace platform {

class ChangedRows {
 public:
  // Compares each row of the frame (height rows of rowBytes bytes, pitch
  // bytes apart) with the copy kept of it and keeps the changed ones.
  // Returns one flag per row. The first frame, a frame of another size and
  // the frame after forget() have every row changed.
  // candidates, when given, flags the rows that may have changed (one flag
  // per row); the others are taken as unchanged without a look.
  const std::vector<char>& compare(
      const std::uint8_t* pixels, int pitch, int rowBytes, int height,
      const std::vector<char>* candidates = nullptr);
  // The next frame counts as changed everywhere.
  void forget() { rowBytes_ = 0; }
  bool anyChanged() const { return anyChanged_; }

 private:
  std::vector<std::uint8_t> shown_;
  std::vector<char> changed_;
  int rowBytes_ = 0, height_ = 0;
  bool anyChanged_ = false;
};

}  // namespace platform
