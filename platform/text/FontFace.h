#pragma once
// The game's one font: FreeType at 24 px where a TrueType file is found,
// otherwise a built-in bitmap font drawn in code, so text never depends on
// a font file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/Utf8.h"

namespace platform {

struct Glyph {
  int width = 0;  // bitmap size in pixels
  int height = 0;
  int left = 0;  // bitmap's left edge relative to the pen position
  int top = 0;   // bitmap's top edge relative to the top of the line (down)
  float advance = 0;
  std::vector<std::uint8_t> coverage;  // width * height, 0..255, row-major
};

class FontFace {
 public:
  virtual ~FontFace() = default;
  // Cached; stays valid for the face's lifetime. A code point the face
  // lacks gives a replacement glyph of non-zero advance.
  virtual const Glyph& glyph(char32_t codePoint) = 0;
  virtual float lineHeight() const = 0;
  virtual bool isBuiltin() const = 0;
  virtual std::string description() const = 0;  // file path, or "built-in"

  // Sum of the glyph advances of a UTF-8 text.
  float textWidth(std::string_view utf8);

  static std::unique_ptr<FontFace> openFile(const std::string& path,
                                            int pixelSize, std::string& error);
  static std::unique_ptr<FontFace> builtin(int pixelSize);
  // "<windir>\fonts\Arial.ttf" (backslashes read as "/") when it exists,
  // else fontconfig's match for Arial if it is Arial or metric-compatible,
  // else "".
  static std::string findFontFile();
  // The search above, falling back to the built-in face.
  static std::unique_ptr<FontFace> loadGameFont(int pixelSize = 24);
};

}  // namespace platform
