#pragma once
// Inside of Graphics: an SDL renderer, either on a window or on a software
// surface. Only platform/ sees this header.
#include <SDL.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/FontFace.h"
#include "platform/Graphics.h"

namespace platform {

struct Graphics::Impl {
  struct Image {
    std::vector<SDL_Texture*> frames;
    int frameWidth = 0;
    int frameHeight = 0;
  };
  struct GlyphTexture {
    SDL_Texture* texture = nullptr;  // null for blank glyphs
    int width = 0, height = 0, left = 0, top = 0;
    float advance = 0;
  };

  SDL_Renderer* renderer = nullptr;
  SDL_Surface* surface = nullptr;  // offscreen target, owned
  int width = 0;
  int height = 0;
  DrawState state;
  std::vector<Image> images;
  std::unique_ptr<FontFace> font;
  std::unordered_map<char32_t, GlyphTexture> glyphs;
  std::map<std::pair<int, int>, SDL_Texture*> discs;
  SDL_Texture* white = nullptr;  // 1 x 1, for rotated rectangles

  Impl(SDL_Renderer* renderer, SDL_Surface* surface, int width, int height);
  ~Impl();

  SDL_Texture* makeTexture(const std::uint8_t* rgba, int w, int h);
  SDL_Texture* disc(int w, int h);
  const GlyphTexture& glyph(char32_t c);
  void prepare(SDL_Texture* texture);
  // Draws w x h pixels of texture whose top-left lies at (localX, localY)
  // before scale and rotation about the pivot.
  void drawTexture(SDL_Texture* texture, float pivotX, float pivotY,
                   float localX, float localY, float w, float h);
  void setDrawColor();
};

}  // namespace platform
