#pragma once
// The finished frame scaled to the size it is shown at, once per frame:
// bilinear filtering, as the game's pictures are filtered when scaled.
// Pixels are four bytes of any layout; every byte is filtered alike.
#include <cstdint>
#include <vector>

namespace platform {

class FrameScaler {
 public:
  // The weights for one pair of sizes (all at least 1).
  void setSizes(int sourceWidth, int sourceHeight, int targetWidth,
                int targetHeight);
  int targetHeight() const { return targetHeight_; }

  // Rows [firstRow, endRow) of the target. Disjoint row ranges may be
  // scaled at the same time on different threads, each with its own
  // scratch row. Pitches are in bytes.
  void scaleRows(const std::uint8_t* source, int sourcePitch,
                 std::uint8_t* target, int targetPitch, int firstRow,
                 int endRow, std::vector<std::uint32_t>& scratch) const;

  // Target rows [first, end).
  struct Band {
    int first, end;
  };
  // The bands of target rows that read any source row marked in
  // changedSource (a flag per source row), in order: only these change
  // when those source rows do.
  void bandsReading(const std::vector<char>& changedSource,
                    std::vector<Band>& bands) const;

  // The same arithmetic one pixel at a time (for the tests).
  void scaleRowsPlain(const std::uint8_t* source, int sourcePitch,
                      std::uint8_t* target, int targetPitch, int firstRow,
                      int endRow, std::vector<std::uint32_t>& scratch) const;

  // Weights are in 1/128: a + (((b - a) * w + 64) >> 7) per byte.
  static constexpr int WEIGHT_ONE = 128;

 private:
  struct Tap {
    int index;   // the first of the two source pixels or rows
    int weight;  // of the second, 0..WEIGHT_ONE
  };
  static std::vector<Tap> taps(int sourceSize, int targetSize);

  int sourceWidth_ = 0, sourceHeight_ = 0;
  int targetWidth_ = 0, targetHeight_ = 0;
  std::vector<Tap> columns_, rows_;
  // For the vector rows: each column's first source pixel, and its weight
  // four times over, one per byte of its pixel.
  std::vector<std::int32_t> columnIndex_;
  std::vector<std::int16_t> columnWeights_;
};

}  // namespace platform
