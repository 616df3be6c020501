// FreeType faces, the font file search and UTF-8 decoding.
#include "platform/text/FontFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>

#include "platform/text/BuiltinFont.h"

namespace platform {
namespace {

// 26.6 fixed point to whole pixels, rounding to nearest.
int roundedPixels(FT_Pos value) { return int((value + 32) >> 6); }

// The error_code overload does not throw: a path that cannot be examined, or an empty one, simply
// counts as no file.
bool isRegularFile(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

class FreeTypeFace final : public FontFace {
 public:
  // Takes over both handles. The pixel size must be set on the face beforehand, because the line
  // metrics are read from it here.
  FreeTypeFace(FT_Library library, FT_Face face, std::string path)
      : library_(library), face_(face), path_(std::move(path)) {
    ascender_ = roundedPixels(face_->size->metrics.ascender);
    lineHeight_ = roundedPixels(face_->size->metrics.height);
  }
  ~FreeTypeFace() override {
    // The face goes first, since it belongs to the library.
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  // A copy would release the same FreeType handles twice.
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  const Glyph& glyph(char32_t codePoint) override {
    // unordered_map leaves its elements in place when it grows, so references handed out earlier
    // stay valid as long as nothing is erased.
    auto found = cache_.find(codePoint);
    if (found != cache_.end()) return found->second;
    FT_UInt index = FT_Get_Char_Index(face_, codePoint);
    // Index 0 means the font lacks the character. Leaving '?' out of the test ends the recursion:
    // a font without '?' renders its own missing-glyph shape instead. The replacement is cached
    // under the missing code point, so the detour happens once for each.
    if (index == 0 && codePoint != U'?') {
      Glyph replacement = glyph(U'?');  // copied: emplace may rehash
      return cache_.emplace(codePoint, std::move(replacement)).first->second;
    }
    return cache_.emplace(codePoint, render(index)).first->second;
  }
  float lineHeight() const override { return float(lineHeight_); }
  bool isBuiltin() const override { return false; }
  std::string description() const override { return path_; }

 private:
  Glyph render(FT_UInt index) {
    Glyph glyph;
    // Embedded bitmaps would be 1-bit; the outlines give real coverage.
    if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) {
      // A broken glyph still takes room, so a line of text keeps its shape.
      glyph.advance = float(std::max(1, lineHeight_ / 4));
      return glyph;
    }
    FT_GlyphSlot slot = face_->glyph;
    // Advances become whole pixels: 544 in 26.6 units is 8.5 pixels and gives 9.
    glyph.advance = float(roundedPixels(slot->advance.x));
    // If rendering fails, the bitmap stays empty but the advance set above still moves the pen.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return glyph;
    copyBitmap(slot->bitmap, glyph);
    glyph.left = slot->bitmap_left;
    // FreeType counts bitmap_top upwards from the baseline, while Glyph::top counts down from the
    // top of the line. With an ascender of 22 and a bitmap_top of 17 the bitmap starts 5 pixels
    // down.
    glyph.top = ascender_ - slot->bitmap_top;
    return glyph;
  }

  void copyBitmap(const FT_Bitmap& source, Glyph& glyph) {
    const FT_Bitmap* gray = &source;
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    // Other pixel modes are converted to one byte per pixel, which the copy loop below relies on.
    if (source.pixel_mode != FT_PIXEL_MODE_GRAY) {
      if (FT_Bitmap_Convert(library_, &source, &converted, 1) != 0) return;
      gray = &converted;
    }
    // Coverage is stretched to 0..255: with 2 levels a 1 becomes 255, with 256 levels values stay
    // as they are. The minimum of 2 keeps the divisor from being zero.
    const int levels = std::max(2, int(gray->num_grays));
    glyph.width = int(gray->width);
    glyph.height = int(gray->rows);
    glyph.coverage.resize(size_t(glyph.width) * glyph.height);
    const int pitch = gray->pitch;
    // A negative pitch stores the rows bottom-up from the buffer start.
    const unsigned char* top =
        pitch >= 0 ? gray->buffer
                   : gray->buffer + size_t(-pitch) * (gray->rows - 1);
    for (int y = 0; y < glyph.height; ++y) {
      // With a pitch of -8 and 3 rows, top is buffer + 16 and the rows are read at offsets 16, 8
      // and 0. The signed cast keeps the step negative.
      const unsigned char* row = top + std::ptrdiff_t(y) * pitch;
      for (int x = 0; x < glyph.width; ++x) {
        glyph.coverage[size_t(y) * glyph.width + x] =
            std::uint8_t(row[x] * 255 / (levels - 1));
      }
    }
    // Also reached when nothing was converted; the bitmap is then still the empty one from
    // FT_Bitmap_Init.
    FT_Bitmap_Done(library_, &converted);
  }

  FT_Library library_;
  FT_Face face_;
  std::string path_;
  int ascender_ = 0;
  int lineHeight_ = 0;
  std::unordered_map<char32_t, Glyph> cache_;
};

std::string fromWindowsFolder() {
  const char* windir = std::getenv("windir");
  if (windir == nullptr || *windir == '\0') return "";
  std::string path = std::string(windir) + "\\fonts\\Arial.ttf";
  // Outside Windows a backslash is an ordinary character in a file name, so "C:\WINDOWS" has to
  // become "C:/WINDOWS/fonts/Arial.ttf".
  std::replace(path.begin(), path.end(), '\\', '/');
  return isRegularFile(path) ? path : "";
}

// fontconfig always matches something; only Arial or a font with Arial's
// metrics keeps the game's text layout as drawn.
std::string fromFontconfig() {
  // fontconfig keeps its configuration for the whole run; give it back at
  // exit so that the leak checker sees nothing left over.
  static const bool releaseAtExit = [] { return std::atexit(FcFini) == 0; }();
  (void)releaseAtExit;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return "";
  FcPatternAddString(pattern, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>("Arial"));
  // FcFontMatch expects both substitutions to have been applied to the pattern first.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return "";

  bool compatible = false;
  FcChar8* family = nullptr;
  // A font can list several family names, one per index; the loop ends at the first accepted name
  // or when the names run out.
  for (int i = 0; !compatible && FcPatternGetString(match, FC_FAMILY, i,
                                                    &family) == FcResultMatch;
       ++i) {
    const std::string_view name(reinterpret_cast<const char*>(family));
    compatible =
        name == "Arial" || name == "Liberation Sans" || name == "Arimo";
  }
  std::string path;
  FcChar8* file = nullptr;
  if (compatible &&
      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    // Copied into path because file points into match, which is destroyed next.
    path = reinterpret_cast<const char*>(file);
  }
  FcPatternDestroy(match);
  return isRegularFile(path) ? path : "";
}

}  // namespace

float FontFace::textWidth(std::string_view utf8) {
  float width = 0;
  // Plain advances are added without kerning. glyph() may render and cache here, so measuring a
  // text also prepares it for drawing.
  for (char32_t codePoint : decodeUtf8(utf8)) width += glyph(codePoint).advance;
  return width;
}

// Each failure releases what was acquired so far, sets error and returns null. On success the new
// face owns library and face, and error is left untouched.
std::unique_ptr<FontFace> FontFace::openFile(const std::string& path,
                                             int pixelSize,
                                             std::string& error) {
  if (!isRegularFile(path)) {
    error = path + ": font file not found";
    return nullptr;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    error = path + ": FreeType could not start";
    return nullptr;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    FT_Done_FreeType(library);
    error = path + ": not a readable font file";
    return nullptr;
  }
  // A width of 0 tells FreeType to use the height for both. Sizes below 1 are raised to 1.
  if (!FT_IS_SCALABLE(face) ||
      FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(1, pixelSize))) != 0) {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    error = path + ": font has no scalable outlines";
    return nullptr;
  }
  return std::make_unique<FreeTypeFace>(library, face, path);
}

std::unique_ptr<FontFace> FontFace::builtin(int pixelSize) {
  return makeBuiltinFace(pixelSize);
}

std::string FontFace::findFontFile() {
  std::string path = fromWindowsFolder();
  if (path.empty()) path = fromFontconfig();
  return path;
}

std::unique_ptr<FontFace> FontFace::loadGameFont(int pixelSize) {
  const std::string path = findFontFile();
  if (!path.empty()) {
    std::string error;
    // A file that was found but cannot be opened falls through to the built-in face, and its error
    // text is dropped.
    if (auto face = openFile(path, pixelSize, error)) return face;
  }
  return builtin(pixelSize);
}

}  // namespace platform
