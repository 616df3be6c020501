// Noise, distance functions, colours, images and PNG files for the pictures.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "tools/assets/Maths.h"

namespace assets {

// ---------------------------------------------------------------- noise

inline std::uint32_t hash3(int x, int y, int z, std::uint32_t seed) {
  std::uint32_t h = seed ^ (static_cast<std::uint32_t>(x) * 0x8DA6B343u) ^
                    (static_cast<std::uint32_t>(y) * 0xD8163841u) ^
                    (static_cast<std::uint32_t>(z) * 0xCB1AB31Fu);
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

inline float lattice(int x, int y, int z, std::uint32_t seed) {
  return static_cast<float>(hash3(x, y, z, seed) >> 8) * (1.0f / 16777216.0f);
}

// Fractal sum of noise octaves, normalised back to [0, 1].
float fbm(float x, float y, float z, int octaves, std::uint32_t seed);

// ---------------------------------------------------------------- shapes

// Signed distance to a closed polygon, negative inside.
float sdPolygon(const std::vector<Vec2> &v, Vec2 p);

// Completes a left-right symmetric outline from its right half, given top
// to bottom; points on the axis are not doubled.
std::vector<Vec2> mirrored(float axis, const std::vector<Vec2> &rightHalf);

inline float sdCircle(Vec2 p, Vec2 c, float r) { return length(p - c) - r; }

inline float sdEllipse(Vec2 p, Vec2 c, float rx, float ry) {
  // Scaled-circle approximation; good enough for a few pixels.
  const float k = std::sqrt(sq((p.x - c.x) / rx) + sq((p.y - c.y) / ry));
  return (k - 1) * std::min(rx, ry);
}

inline float sdSegment(Vec2 p, Vec2 a, Vec2 b, float r) {
  const Vec2 pa = p - a, ba = b - a;
  const float h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0f, 1.0f);
  return length(pa - ba * h) - r;
}

inline float sdBox(Vec2 p, float x0, float y0, float x1, float y1) {
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const float dx = std::fabs(p.x - cx) - (x1 - x0) / 2;
  const float dy = std::fabs(p.y - cy) - (y1 - y0) / 2;
  const float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
  return outside + std::min(std::max(dx, dy), 0.0f);
}

// ---------------------------------------------------------------- images

struct Color {  // premultiplied alpha, linear 0..1
  float r = 0, g = 0, b = 0, a = 0;
};

inline Color rgba(float r, float g, float b, float a = 1) {
  return {r * a, g * a, b * a, a};
}
inline Color over(Color top, Color under) {
  const float k = 1 - top.a;
  return {top.r + under.r * k, top.g + under.g * k, top.b + under.b * k,
          top.a + under.a * k};
}
inline Color brighten(Color c, float s) {
  return {c.r * s, c.g * s, c.b * s, c.a};
}
inline Color fade(Color c, float s) {
  return {c.r * s, c.g * s, c.b * s, c.a * s};
}

// Paints a shape given by its signed distance: fill inside, a darker
// line along the edge so small sprites keep a crisp silhouette.
inline Color paint(Color under, float d, Color fill, Color edge,
                   float edgeWidth) {
  if (d >= 0) return under;
  return over(d > -edgeWidth ? edge : fill, under);
}

struct Image {
  Image(int w, int h) : width(w), height(h), px(w * h) {}
  int width, height;
  std::vector<Color> px;
  Color &at(int x, int y) { return px[y * width + x]; }
  const Color &at(int x, int y) const { return px[y * width + x]; }
};

// Colour at a point of a cell, in cell coordinates (pixel centres at +0.5).
using Shader = std::function<Color(float x, float y)>;

// Renders cell `cell` of a strip with ss x ss samples per pixel; the
// supersampling is what anti-aliases all the hard-edged shapes.
void renderCell(Image &img, int cell, int cellWidth, int ss,
                const Shader &shade);

inline std::uint8_t toByte(float v) {
  return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f));
}

// Encodes to memory. Only IHDR, IDAT and IEND are written: no time or
// text chunks, so the bytes depend on the pixels alone.
bool encodePng(const Image &img, bool withAlpha,
               std::vector<std::uint8_t> &out);

bool writeFile(const std::filesystem::path &path,
               const std::vector<std::uint8_t> &bytes);

}  // namespace assets
