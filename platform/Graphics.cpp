#include "platform/Graphics.h"

#include <algorithm>
#include <cmath>

#include "platform/GraphicsImpl.h"
#include "platform/PngImage.h"

namespace platform {

namespace {
constexpr double PI = 3.14159265358979323846;

bool isMultipleOf180(float degrees) {
  return std::fmod(degrees, 180.0f) == 0.0f;
}

Uint8 alphaByte(float alpha) {
  return static_cast<Uint8>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
}
}  // namespace

Graphics::Impl::Impl(SDL_Renderer* r, SDL_Surface* s, int w, int h)
    : renderer(r), surface(s), width(w), height(h) {
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  const std::uint8_t pixel[4] = {255, 255, 255, 255};
  white = makeTexture(pixel, 1, 1);
}

Graphics::Impl::~Impl() {
  for (auto& image : images) {
    for (SDL_Texture* t : image.frames) SDL_DestroyTexture(t);
  }
  for (auto& entry : glyphs) {
    if (entry.second.texture) SDL_DestroyTexture(entry.second.texture);
  }
  for (auto& entry : discs) SDL_DestroyTexture(entry.second);
  if (white) SDL_DestroyTexture(white);
  SDL_DestroyRenderer(renderer);
  if (surface) SDL_FreeSurface(surface);
}

SDL_Texture* Graphics::Impl::makeTexture(const std::uint8_t* rgba, int w,
                                         int h) {
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                           SDL_TEXTUREACCESS_STATIC, w, h);
  if (!texture) return nullptr;
  SDL_UpdateTexture(texture, nullptr, rgba, w * 4);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  return texture;
}

SDL_Texture* Graphics::Impl::disc(int w, int h) {
  auto key = std::make_pair(w, h);
  if (auto it = discs.find(key); it != discs.end()) return it->second;
  // Anti-aliased edge from 4 x 4 samples per pixel.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 255);
  const double rx = w / 2.0, ry = h / 2.0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int inside = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          double dx = (x + (sx + 0.5) / 4.0 - rx) / rx;
          double dy = (y + (sy + 0.5) / 4.0 - ry) / ry;
          if (dx * dx + dy * dy <= 1.0) ++inside;
        }
      }
      rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3] =
          static_cast<std::uint8_t>(inside * 255 / 16);
    }
  }
  SDL_Texture* texture = makeTexture(rgba.data(), w, h);
  discs[key] = texture;
  return texture;
}

const Graphics::Impl::GlyphTexture& Graphics::Impl::glyph(char32_t c) {
  if (auto it = glyphs.find(c); it != glyphs.end()) return it->second;
  const Glyph& g = font->glyph(c);
  GlyphTexture entry;
  entry.width = g.width;
  entry.height = g.height;
  entry.left = g.left;
  entry.top = g.top;
  entry.advance = g.advance;
  if (g.width > 0 && g.height > 0) {
    std::vector<std::uint8_t> rgba(g.coverage.size() * 4, 255);
    for (std::size_t i = 0; i < g.coverage.size(); ++i) {
      rgba[i * 4 + 3] = g.coverage[i];
    }
    entry.texture = makeTexture(rgba.data(), g.width, g.height);
  }
  return glyphs.emplace(c, entry).first->second;
}

void Graphics::Impl::prepare(SDL_Texture* texture) {
  SDL_SetTextureColorMod(texture, static_cast<Uint8>(state.red),
                         static_cast<Uint8>(state.green),
                         static_cast<Uint8>(state.blue));
  SDL_SetTextureAlphaMod(texture, alphaByte(state.alpha));
  SDL_SetTextureBlendMode(texture, state.blend == BlendMode::ADDITIVE
                                       ? SDL_BLENDMODE_ADD
                                       : SDL_BLENDMODE_BLEND);
}

void Graphics::Impl::drawTexture(SDL_Texture* texture, float pivotX,
                                 float pivotY, float localX, float localY,
                                 float w, float h) {
  if (!texture) return;
  const float sx = state.scaleX, sy = state.scaleY;
  if (sx == 0.0f || sy == 0.0f) return;
  prepare(texture);
  // The rectangle after scaling, before rotation.
  float x0 = pivotX + sx * localX, x1 = pivotX + sx * (localX + w);
  float y0 = pivotY + sy * localY, y1 = pivotY + sy * (localY + h);
  SDL_FRect dst{std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0),
                std::fabs(y1 - y0)};
  int flip = SDL_FLIP_NONE;
  if (sx < 0) flip |= SDL_FLIP_HORIZONTAL;
  if (sy < 0) flip |= SDL_FLIP_VERTICAL;
  float rotation = state.rotation;
  if (rotation != 0.0f && isMultipleOf180(rotation)) {
    // Half turns are mirror images about the pivot: no resampling needed.
    if (std::fmod(std::fabs(rotation), 360.0f) == 180.0f) {
      flip ^= SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL;
      dst.x = 2 * pivotX - dst.x - dst.w;
      dst.y = 2 * pivotY - dst.y - dst.h;
    }
    rotation = 0.0f;
  }
  if (rotation == 0.0f && flip == SDL_FLIP_NONE) {
    SDL_RenderCopyF(renderer, texture, nullptr, &dst);
    return;
  }
  SDL_FPoint centre{pivotX - dst.x, pivotY - dst.y};
  SDL_RenderCopyExF(renderer, texture, nullptr, &dst, rotation, &centre,
                    static_cast<SDL_RendererFlip>(flip));
}

void Graphics::Impl::setDrawColor() {
  SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(state.red),
                         static_cast<Uint8>(state.green),
                         static_cast<Uint8>(state.blue),
                         alphaByte(state.alpha));
  SDL_SetRenderDrawBlendMode(renderer, state.blend == BlendMode::ADDITIVE
                                           ? SDL_BLENDMODE_ADD
                                           : SDL_BLENDMODE_BLEND);
}

Graphics::Graphics(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Graphics::~Graphics() = default;

std::unique_ptr<Graphics> Graphics::createOffscreen(int width, int height) {
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
      0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    SDL_FreeSurface(surface);
    return nullptr;
  }
  return std::make_unique<Graphics>(
      std::make_unique<Impl>(renderer, surface, width, height));
}

int Graphics::width() const { return impl_->width; }
int Graphics::height() const { return impl_->height; }

void Graphics::clear() {
  SDL_SetRenderDrawColor(impl_->renderer, 0, 0, 0, 255);
  SDL_RenderClear(impl_->renderer);
}

void Graphics::present() {
  if (!impl_->surface) SDL_RenderPresent(impl_->renderer);
  else SDL_RenderFlush(impl_->renderer);
}

void Graphics::setColor(int red, int green, int blue) {
  impl_->state.red = std::clamp(red, 0, 255);
  impl_->state.green = std::clamp(green, 0, 255);
  impl_->state.blue = std::clamp(blue, 0, 255);
}
void Graphics::setAlpha(float alpha) { impl_->state.alpha = alpha; }
void Graphics::setScale(float sx, float sy) {
  impl_->state.scaleX = sx;
  impl_->state.scaleY = sy;
}
void Graphics::setRotation(float degrees) { impl_->state.rotation = degrees; }
void Graphics::setBlend(BlendMode mode) { impl_->state.blend = mode; }
const DrawState& Graphics::state() const { return impl_->state; }

void Graphics::fillRect(float x, float y, float w, float h) {
  Impl& g = *impl_;
  if (g.state.rotation == 0.0f) {
    float x1 = x + g.state.scaleX * w, y1 = y + g.state.scaleY * h;
    SDL_FRect rect{std::min(x, x1), std::min(y, y1), std::fabs(x1 - x),
                   std::fabs(y1 - y)};
    if (rect.w <= 0 || rect.h <= 0) return;
    g.setDrawColor();
    SDL_RenderFillRectF(g.renderer, &rect);
    return;
  }
  g.drawTexture(g.white, x, y, 0, 0, w, h);
}

void Graphics::drawLine(float x1, float y1, float x2, float y2) {
  Impl& g = *impl_;
  // Scale and rotation about the first point.
  double dx = (x2 - x1) * g.state.scaleX, dy = (y2 - y1) * g.state.scaleY;
  if (g.state.rotation != 0.0f) {
    double a = g.state.rotation * PI / 180.0;
    double rx = dx * std::cos(a) - dy * std::sin(a);
    double ry = dx * std::sin(a) + dy * std::cos(a);
    dx = rx;
    dy = ry;
  }
  g.setDrawColor();
  SDL_RenderDrawLineF(g.renderer, x1, y1, static_cast<float>(x1 + dx),
                      static_cast<float>(y1 + dy));
}

void Graphics::fillOval(float x, float y, float w, float h) {
  int iw = static_cast<int>(std::ceil(w)), ih = static_cast<int>(std::ceil(h));
  if (iw <= 0 || ih <= 0) return;
  impl_->drawTexture(impl_->disc(iw, ih), x, y, 0, 0, w, h);
}

void Graphics::drawImage(ImageId image, int frame, float x, float y) {
  Impl& g = *impl_;
  if (image < 0 || image >= static_cast<int>(g.images.size())) return;
  const Impl::Image& img = g.images[image];
  if (frame < 0 || frame >= static_cast<int>(img.frames.size())) return;
  float w = static_cast<float>(img.frameWidth);
  float h = static_cast<float>(img.frameHeight);
  g.drawTexture(img.frames[frame], x, y, -w / 2, -h / 2, w, h);
}

void Graphics::drawText(std::string_view utf8, float x, float y) {
  Impl& g = *impl_;
  if (!g.font) return;
  float pen = 0;
  for (char32_t c : decodeUtf8(utf8)) {
    const Impl::GlyphTexture& glyph = g.glyph(c);
    if (glyph.texture) {
      g.drawTexture(glyph.texture, x, y, pen + static_cast<float>(glyph.left),
                    static_cast<float>(glyph.top),
                    static_cast<float>(glyph.width),
                    static_cast<float>(glyph.height));
    }
    pen += glyph.advance;
  }
}

float Graphics::textWidth(std::string_view utf8) {
  return impl_->font ? impl_->font->textWidth(utf8) : 0.0f;
}

float Graphics::textHeight(std::string_view) {
  return impl_->font ? impl_->font->lineHeight() : 0.0f;
}

void Graphics::setFont(std::unique_ptr<FontFace> font) {
  for (auto& entry : impl_->glyphs) {
    if (entry.second.texture) SDL_DestroyTexture(entry.second.texture);
  }
  impl_->glyphs.clear();
  impl_->font = std::move(font);
}

const FontFace& Graphics::font() const { return *impl_->font; }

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
    SDL_Texture* texture =
        impl_->makeTexture(cell.pixels.data(), cell.width, cell.height);
    if (!texture) {
      error = path + ": " + SDL_GetError();
      for (SDL_Texture* t : image.frames) SDL_DestroyTexture(t);
      return -1;
    }
    image.frames.push_back(texture);
  }
  impl_->images.push_back(std::move(image));
  return static_cast<ImageId>(impl_->images.size() - 1);
}

int Graphics::frameCount(ImageId image) const {
  if (image < 0 || image >= static_cast<int>(impl_->images.size())) return 0;
  return static_cast<int>(impl_->images[image].frames.size());
}
int Graphics::frameWidth(ImageId image) const {
  if (image < 0 || image >= static_cast<int>(impl_->images.size())) return 0;
  return impl_->images[image].frameWidth;
}
int Graphics::frameHeight(ImageId image) const {
  if (image < 0 || image >= static_cast<int>(impl_->images.size())) return 0;
  return impl_->images[image].frameHeight;
}

std::uint32_t Graphics::readPixel(int x, int y) {
  SDL_RenderFlush(impl_->renderer);
  SDL_Rect rect{x, y, 1, 1};
  Uint32 pixel = 0;
  if (SDL_RenderReadPixels(impl_->renderer, &rect, SDL_PIXELFORMAT_ARGB8888,
                           &pixel, 4) != 0) {
    return 0;
  }
  return pixel & 0xFFFFFF;
}

bool Graphics::savePng(const std::string& path) {
  SDL_RenderFlush(impl_->renderer);
  RgbaImage shot;
  shot.width = impl_->width;
  shot.height = impl_->height;
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height * 4);
  if (SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_RGBA32,
                           shot.pixels.data(), shot.width * 4) != 0) {
    return false;
  }
  std::string error;
  return encodePng(path, shot, false, error);
}

}  // namespace platform
