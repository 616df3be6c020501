// Pictures as the renderer holds them: made from RGBA pixels (with an
// opaque copy where that suits the target), the disc pictures, the glyphs
// of the font, and the images the game loads.
#include <cstring>
#include <string>
#include <utility>

#include "platform/drawing/GraphicsImpl.h"
#include "platform/files/PngImage.h"

namespace platform {

// Either texture may be missing. Both must go before the renderer does, because
// SDL_DestroyRenderer frees the textures that are left.
Graphics::Impl::Texture::~Texture() {
  if (sdl) SDL_DestroyTexture(sdl);
  if (opaqueCopy) SDL_DestroyTexture(opaqueCopy);
}

// Returns null only when the main texture cannot be made; without an opaque copy the picture is
// still returned. The pixels are read during the call only. Everything after the main texture is
// for the software renderer.
Graphics::Impl::TexturePtr Graphics::Impl::makeTexture(const std::uint8_t* rgba,
                                                       int w, int h, int pitch,
                                                       bool keepPixels,
                                                       Uint32 format) {
  // Zero stands for rows without gaps: a picture 10 wide has 40 bytes a row.
  if (pitch == 0) pitch = w * 4;
  SDL_Texture* sdl =
      SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!sdl) return nullptr;
  if (format == SDL_PIXELFORMAT_RGBA32) {
    SDL_UpdateTexture(sdl, nullptr, rgba, pitch);
  } else {
    // The converted rows are w * 4 bytes apart, so format has to be one of four bytes a pixel.
    std::vector<std::uint8_t> converted(static_cast<std::size_t>(w) * h * 4);
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, rgba, pitch, format,
                      converted.data(), w * 4);
    SDL_UpdateTexture(sdl, nullptr, converted.data(), w * 4);
  }
  SDL_SetTextureScaleMode(sdl, SDL_ScaleModeLinear);
  SDL_SetTextureBlendMode(sdl, SDL_BLENDMODE_BLEND);
  auto texture = std::make_unique<Texture>();
  texture->sdl = sdl;
  texture->width = w;
  texture->height = h;
  if (!software) return texture;
  const auto row = [rgba, pitch](int y) {
    return rgba + static_cast<std::ptrdiff_t>(y) * pitch;
  };
  if (keepPixels) {
    // The kept pixels are packed without gaps, whatever the pitch of the source, so they are
    // copied row by row.
    texture->rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      std::memcpy(&texture->rgba[static_cast<std::size_t>(y) * w * 4], row(y),
                  static_cast<std::size_t>(w) * 4);
    }
    texture->white = true;
    for (std::size_t i = 0; texture->white && i < texture->rgba.size();
         i += 4) {
      // The three colours joined by "and" give 255 only when each is 255: 255, 255 and 254 give
      // 254. Alpha is left out, so a white shape with soft edges still counts as white.
      texture->white = (texture->rgba[i] & texture->rgba[i + 1] &
                        texture->rgba[i + 2]) == 255;
    }
  }
  bool opaque = opaqueCopies;
  // The first pixel with an alpha below 255 ends both loops, and the picture gets no opaque copy.
  for (int y = 0; opaque && y < h; ++y) {
    for (int x = 0; opaque && x < w; ++x) opaque = row(y)[x * 4 + 3] == 255;
  }
  if (!opaque) return texture;
  // Blending an opaque pixel at full alpha replaces the target's pixel: a
  // plain copy gives the same result without the per-pixel blend.
  SDL_Texture* copy = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STATIC, w, h);
  if (!copy) return texture;
  std::vector<Uint32> argb(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = row(y);
    Uint32* out = &argb[static_cast<std::size_t>(y) * w];
    for (int x = 0; x < w; ++x, p += 4) {
      // Red 0x12, green 0x34 and blue 0x56 become 0xFF123456.
      out[x] = 0xFF000000u | (Uint32{p[0]} << 16) | (Uint32{p[1]} << 8) |
               Uint32{p[2]};
    }
  }
  SDL_UpdateTexture(copy, nullptr, argb.data(), w * 4);
  SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
  texture->opaqueCopy = copy;
  return texture;
}

// Makes each size once and keeps it in discs; the size asked for last is answered without a
// search. lastDisc points at a texture that discs owns, so whoever empties discs must reset it as
// well. A disc that could not be made is stored as null and not tried again.
Graphics::Impl::Texture* Graphics::Impl::disc(int w, int h) {
  if (lastDisc && lastDiscW == w && lastDiscH == h) return lastDisc;
  auto key = std::make_pair(w, h);
  auto it = discs.find(key);
  if (it == discs.end()) {
    // Anti-aliased edge from 4 x 4 samples per pixel.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 255);
    const double rx = w / 2.0, ry = h / 2.0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int inside = 0;
        for (int sy = 0; sy < 4; ++sy) {
          for (int sx = 0; sx < 4; ++sx) {
            // The samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel. Dividing by the radii turns
            // the ellipse into a circle of radius 1, so one test serves every shape.
            double dx = (x + (sx + 0.5) / 4.0 - rx) / rx;
            double dy = (y + (sy + 0.5) / 4.0 - ry) / ry;
            if (dx * dx + dy * dy <= 1.0) ++inside;
          }
        }
        // Only alpha changes, the colour stays white: 8 of 16 samples inside give 8 * 255 / 16 =
        // 127, all 16 give 255.
        rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3] =
            static_cast<std::uint8_t>(inside * 255 / 16);
      }
    }
    it = discs.emplace(key, makeTexture(rgba.data(), w, h)).first;
  }
  lastDisc = it->second.get();
  lastDiscW = w;
  lastDiscH = h;
  return lastDisc;
}

// Needs a font, which is read without a check when the character is new. The cache is keyed by
// character alone, so setFont has to empty it.
const Graphics::Impl::GlyphTexture& Graphics::Impl::glyph(char32_t c) {
  if (auto it = glyphs.find(c); it != glyphs.end()) return it->second;
  const Glyph& g = font->glyph(c);
  GlyphTexture entry;
  entry.width = g.width;
  entry.height = g.height;
  entry.left = g.left;
  entry.top = g.top;
  entry.advance = g.advance;
  // A glyph without a picture, such as a blank, is still stored with its advance; its texture
  // stays null.
  if (g.width > 0 && g.height > 0) {
    // One byte of coverage becomes one white pixel with that alpha.
    std::vector<std::uint8_t> rgba(g.coverage.size() * 4, 255);
    for (std::size_t i = 0; i < g.coverage.size(); ++i) {
      rgba[i * 4 + 3] = g.coverage[i];
    }
    entry.texture = makeTexture(rgba.data(), g.width, g.height);
  }
  return glyphs.emplace(c, std::move(entry)).first->second;
}

// Fills only opaqueCopy and leaves sdl null, so a caller that needs blending must go through
// ensureBlendable first. The pitch is in bytes, not pixels.
Graphics::Impl::TexturePtr Graphics::Impl::makeOpaqueTexture(const Uint32* argb,
                                                             int w, int h,
                                                             int pitch) {
  SDL_Texture* copy = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STATIC, w, h);
  if (!copy) return nullptr;
  SDL_UpdateTexture(copy, nullptr, argb, pitch);
  SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
  auto texture = std::make_unique<Texture>();
  texture->opaqueCopy = copy;
  texture->width = w;
  texture->height = h;
  return texture;
}

// Does its work once: a texture that already has sdl returns at once. On failure the texture is
// left unchanged.
bool Graphics::Impl::ensureBlendable(Texture& texture) {
  if (texture.sdl) return true;
  // Made from the opaque copy by the renderer itself: an exact copy.
  SDL_Texture* sdl = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                       SDL_TEXTUREACCESS_TARGET, texture.width,
                                       texture.height);
  if (!sdl) return false;
  // The caller may be drawing into a texture of its own, so its target is noted here and put back
  // whether the copy succeeds or not.
  SDL_Texture* previous = SDL_GetRenderTarget(renderer);
  bool ok = SDL_SetRenderTarget(renderer, sdl) == 0;
  // The opaque copy has blending off and covers the whole target, so the new texture needs no
  // clearing first.
  ok =
      ok && SDL_RenderCopy(renderer, texture.opaqueCopy, nullptr, nullptr) == 0;
  SDL_SetRenderTarget(renderer, previous);
  if (!ok) {
    SDL_DestroyTexture(sdl);
    return false;
  }
  SDL_SetTextureScaleMode(sdl, SDL_ScaleModeLinear);
  SDL_SetTextureBlendMode(sdl, SDL_BLENDMODE_BLEND);
  texture.sdl = sdl;
  // A new SDL texture starts with full colour and alpha, and the fields must say the same.
  texture.red = texture.green = texture.blue = texture.alpha = 255;
  texture.blend = SDL_BLENDMODE_BLEND;
  return true;
}

float Graphics::textWidth(std::string_view utf8) {
  return impl_->font ? impl_->font->textWidth(utf8) : 0.0f;
}

// The text is not looked at: every string has the height of one line, and without a font it is 0.
float Graphics::textHeight(std::string_view) {
  return impl_->font ? impl_->font->lineHeight() : 0.0f;
}

void Graphics::setFont(std::unique_ptr<FontFace> font) {
  // Pictures made from the old glyphs go with them.
  impl_->turned.clear();
  impl_->scaled.clear();
  impl_->derivedBytes = 0;
  impl_->glyphs.clear();
  impl_->font = std::move(font);
}

// A font must have been set; there is no check for null here.
const FontFace& Graphics::font() const { return *impl_->font; }

// Cuts the picture into cells and makes a texture of each. The image joins the list only when all
// its frames exist, so a failure returns -1 and leaves the list as it was.
ImageId Graphics::loadImage(const std::string& path, int cellW, int cellH,
                            std::string& error) {
  RgbaImage picture;
  if (!decodePng(path, picture, error)) return -1;
  std::vector<RgbaImage> cells = sliceFrames(picture, cellW, cellH);
  if (cells.empty()) {
    error = path + ": the picture is smaller than one " +
            std::to_string(cellW) + " x " + std::to_string(cellH) + " cell";
    return -1;
  }
  Impl::Image image;
  image.frameWidth = cells.front().width;
  image.frameHeight = cells.front().height;
  for (const RgbaImage& cell : cells) {
    Impl::TexturePtr texture =
        impl_->makeTexture(cell.pixels.data(), cell.width, cell.height);
    if (!texture) {
      error = path + ": " + SDL_GetError();
      // The frames made so far are freed with the local image.
      return -1;
    }
    image.frames.push_back(std::move(texture));
  }
  impl_->images.push_back(std::move(image));
  // The id is the place in the list, 0 for the first image, so removing or reordering images would
  // break ids already given out.
  return static_cast<ImageId>(impl_->images.size() - 1);
}

// An id out of range, such as the -1 of a failed load, counts as an image without frames.
int Graphics::frameCount(ImageId image) const {
  if (image < 0 || image >= static_cast<int>(impl_->images.size())) return 0;
  return static_cast<int>(impl_->images[image].frames.size());
}
// Taken from the first frame; 0 for an id out of range.
int Graphics::frameWidth(ImageId image) const {
  if (image < 0 || image >= static_cast<int>(impl_->images.size())) return 0;
  return impl_->images[image].frameWidth;
}
int Graphics::frameHeight(ImageId image) const {
  if (image < 0 || image >= static_cast<int>(impl_->images.size())) return 0;
  return impl_->images[image].frameHeight;
}

}  // namespace platform
