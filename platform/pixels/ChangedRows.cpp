/*
 * Finds changed rows by comparing their bytes with a tightly packed copy of the earlier frame, and
 * overwrites a kept row as soon as it differs. The returned flags belong to the object and are
 * rewritten by the next compare().
 */
#include "platform/pixels/ChangedRows.h"

#include <cstring>

namespace platform {

const std::vector<char>& ChangedRows::compare(
    const std::uint8_t* pixels, int pitch, int rowBytes, int height,
    const std::vector<char>* candidates) {
  const auto size = static_cast<std::size_t>(rowBytes);
  // After forget() the kept rowBytes_ is 0, which no real frame matches.
  const bool all = rowBytes != rowBytes_ || height != height_;
  if (all) {
    rowBytes_ = rowBytes;
    height_ = height;
    shown_.resize(size * static_cast<std::size_t>(height));
    changed_.assign(static_cast<std::size_t>(height), 1);
  }
  anyChanged_ = all;
  if (candidates && candidates->size() != static_cast<std::size_t>(height)) {
    candidates = nullptr;
  }
  for (int y = 0; y < height; ++y) {
    // The kept row stays as it was, so a change missed here is still found when the row is next
    // compared.
    if (!all && candidates && !(*candidates)[static_cast<std::size_t>(y)]) {
      changed_[static_cast<std::size_t>(y)] = 0;
      continue;
    }
    const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    std::uint8_t* kept = shown_.data() + size * static_cast<std::size_t>(y);
    // A row that changed usually differs early, so the comparison costs
    // little where the copy is needed.
    const bool differs = all || std::memcmp(row, kept, size) != 0;
    if (differs) {
      std::memcpy(kept, row, size);
      anyChanged_ = true;
    }
    changed_[static_cast<std::size_t>(y)] = differs ? 1 : 0;
  }
  return changed_;
}

}  // namespace platform
