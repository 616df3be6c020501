#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA, row-major, width * height * 4
};

// Decodes any PNG to RGBA. In a picture without an alpha channel (and
// without a transparency chunk) pure black pixels become transparent.
// On failure returns false and sets error to a message naming the file.
bool decodePng(const std::string& path, RgbaImage& out, std::string& error);

// Starts decoding these files on a worker thread, so that the start-up's
// other work overlaps with it; decodePng of one of them then takes that
// result (the same pixels or the same error) instead of reading the file.
void prefetchPngs(std::vector<std::string> paths);

// Writes RGBA pixels as a PNG (screenshots, test fixtures).
bool encodePng(const std::string& path, const RgbaImage& image, bool withAlpha,
               std::string& error);

// Cuts a strip into equal cells, numbered row by row from the top-left.
// cellW == 0 gives the whole picture as one frame. Cells that do not fit
// completely are left out.
std::vector<RgbaImage> sliceFrames(const RgbaImage& image, int cellW,
                                   int cellH);

}  // namespace platform
