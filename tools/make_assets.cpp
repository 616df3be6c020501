// Writes the game's data folder: every picture and sound is drawn or
// synthesised here, so the folder can be rebuilt from source at any time.
// Output must be byte-identical on every run: fixed seeds, no timestamps,
// a fixed Ogg serial number.
//
// Usage: make_assets <outdir>
#include <png.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// ---------------------------------------------------------------- maths

struct Vec2 {
  float x = 0, y = 0;
};
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float length(Vec2 a) { return std::sqrt(dot(a, a)); }

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 normalize(Vec3 a) {
  const float l = std::sqrt(dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float mix(float a, float b, float t) { return a + (b - a) * t; }
float sq(float v) { return v * v; }
// Works for edge0 > edge1 too (a falling edge).
float smoothstep(float edge0, float edge1, float x) {
  const float t = clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

// SplitMix64: small, fast and fully determined by its seed.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  float uniform() {  // [0, 1)
    return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f);
  }
  float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

 private:
  std::uint64_t state_;
};

std::uint32_t hash3(int x, int y, int z, std::uint32_t seed) {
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

float lattice(int x, int y, int z, std::uint32_t seed) {
  return static_cast<float>(hash3(x, y, z, seed) >> 8) * (1.0f / 16777216.0f);
}

// Smooth value noise in [0, 1].
float valueNoise(float x, float y, float z, std::uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy),
            iz = static_cast<int>(fz);
  auto fade = [](float t) { return t * t * t * (t * (t * 6 - 15) + 10); };
  const float u = fade(x - fx), v = fade(y - fy), w = fade(z - fz);
  auto plane = [&](int dz) {
    const float a = mix(lattice(ix, iy, iz + dz, seed),
                        lattice(ix + 1, iy, iz + dz, seed), u);
    const float b = mix(lattice(ix, iy + 1, iz + dz, seed),
                        lattice(ix + 1, iy + 1, iz + dz, seed), u);
    return mix(a, b, v);
  };
  return mix(plane(0), plane(1), w);
}

// Fractal sum of noise octaves, normalised back to [0, 1].
float fbm(float x, float y, float z, int octaves, std::uint32_t seed) {
  float sum = 0, amp = 1, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * valueNoise(x, y, z, seed + 977u * static_cast<unsigned>(i));
    total += amp;
    amp *= 0.5f;
    x *= 2.03f;
    y *= 2.03f;
    z *= 2.03f;
  }
  return sum / total;
}

// Signed distance to a closed polygon, negative inside.
float sdPolygon(const std::vector<Vec2> &v, Vec2 p) {
  float d = dot(p - v[0], p - v[0]);
  float s = 1;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const Vec2 e = v[j] - v[i];
    const Vec2 w = p - v[i];
    const Vec2 b = w - e * std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
    d = std::min(d, dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// Completes a left-right symmetric outline from its right half, given top
// to bottom; points on the axis are not doubled.
std::vector<Vec2> mirrored(float axis, const std::vector<Vec2> &rightHalf) {
  std::vector<Vec2> all = rightHalf;
  for (auto it = rightHalf.rbegin(); it != rightHalf.rend(); ++it) {
    if (std::fabs(it->x - axis) > 1e-4f)
      all.push_back({2 * axis - it->x, it->y});
  }
  return all;
}

float sdCircle(Vec2 p, Vec2 c, float r) { return length(p - c) - r; }

float sdEllipse(Vec2 p, Vec2 c, float rx, float ry) {
  // Scaled-circle approximation; good enough for a few pixels.
  const float k = std::sqrt(sq((p.x - c.x) / rx) + sq((p.y - c.y) / ry));
  return (k - 1) * std::min(rx, ry);
}

float sdSegment(Vec2 p, Vec2 a, Vec2 b, float r) {
  const Vec2 pa = p - a, ba = b - a;
  const float h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0f, 1.0f);
  return length(pa - ba * h) - r;
}

float sdBox(Vec2 p, float x0, float y0, float x1, float y1) {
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

Color rgba(float r, float g, float b, float a = 1) {
  return {r * a, g * a, b * a, a};
}
Color over(Color top, Color under) {
  const float k = 1 - top.a;
  return {top.r + under.r * k, top.g + under.g * k, top.b + under.b * k,
          top.a + under.a * k};
}
Color brighten(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a}; }
Color fade(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }

// Paints a shape given by its signed distance: fill inside, a darker
// line along the edge so small sprites keep a crisp silhouette.
Color paint(Color under, float d, Color fill, Color edge, float edgeWidth) {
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
                const Shader &shade) {
  const float inv = 1.0f / static_cast<float>(ss * ss);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < cellWidth; ++x) {
      Color sum;
      for (int j = 0; j < ss; ++j) {
        for (int i = 0; i < ss; ++i) {
          const Color c = shade(x + (i + 0.5f) / ss, y + (j + 0.5f) / ss);
          sum.r += c.r;
          sum.g += c.g;
          sum.b += c.b;
          sum.a += c.a;
        }
      }
      img.at(cell * cellWidth + x, y) = fade(sum, inv);
    }
  }
}

std::uint8_t toByte(float v) {
  return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f));
}

void appendPngBytes(png_structp png, png_bytep data, png_size_t size) {
  auto *out = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void flushNothing(png_structp) {}

// The libpng part on its own: nothing in this frame may need a destructor,
// as libpng reports errors by longjmp.
bool writePngRows(png_bytepp rows, int width, int height, bool withAlpha,
                  std::vector<std::uint8_t> *out) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, appendPngBytes, flushNothing);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, width, height, 8,
               withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Encodes to memory. Only IHDR, IDAT and IEND are written: no time or
// text chunks, so the bytes depend on the pixels alone.
bool encodePng(const Image &img, bool withAlpha,
               std::vector<std::uint8_t> &out) {
  const int channels = withAlpha ? 4 : 3;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(img.width) *
                                img.height * channels);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const Color c = img.at(x, y);
      std::uint8_t *p =
          &raw[(static_cast<std::size_t>(y) * img.width + x) * channels];
      if (withAlpha) {
        p[3] = toByte(c.a);
        if (p[3] == 0) {
          p[0] = p[1] = p[2] = 0;
          continue;
        }
        p[0] = toByte(c.r / c.a);
        p[1] = toByte(c.g / c.a);
        p[2] = toByte(c.b / c.a);
      } else {
        p[0] = toByte(c.r);
        p[1] = toByte(c.g);
        p[2] = toByte(c.b);
      }
    }
  }
  std::vector<png_bytep> rows(img.height);
  for (int y = 0; y < img.height; ++y) {
    rows[y] = &raw[static_cast<std::size_t>(y) * img.width * channels];
  }
  out.clear();
  return writePngRows(rows.data(), img.width, img.height, withAlpha, &out);
}

// ---------------------------------------------------------------- BG.png

// Deep space: dark blue-black, faint nebula wisps, stars of many sizes.
// Nothing in it points anywhere, as some screens show it upside down.
Image makeBackground() {
  constexpr int kW = 512, kH = 800;
  std::vector<float> r(kW * kH), g(kW * kH), b(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float fx = x / 512.0f, fy = y / 512.0f;
      const float base = fbm(fx * 3, fy * 3, 0.3f, 4, 11);
      float cr = 0.010f + 0.010f * base;
      float cg = 0.013f + 0.012f * base;
      float cb = 0.035f + 0.025f * base;
      // Two clouds, each a soft mask crossed by ridged filaments.
      const float warp = fbm(fx * 4, fy * 4, 1.7f, 4, 23);
      const float cloudA =
          smoothstep(0.50f, 0.68f, fbm(fx * 2.2f, fy * 2.2f, 2.1f, 5, 31));
      const float cloudB =
          smoothstep(0.52f, 0.70f, fbm(fx * 1.8f + 5, fy * 1.8f, 4.4f, 5, 37));
      const float ridge =
          1 - std::fabs(2 * fbm(fx * 5 + warp * 1.5f, fy * 5, 0.9f, 5, 41) - 1);
      const float wisp = std::pow(ridge, 5.0f);
      const float a = cloudA * (0.35f + 0.65f * wisp);
      const float c = cloudB * (0.30f + 0.70f * std::pow(ridge, 3.0f));
      cr += a * 0.110f + c * 0.012f;
      cg += a * 0.036f + c * 0.060f;
      cb += a * 0.145f + c * 0.100f;
      r[y * kW + x] = cr;
      g[y * kW + x] = cg;
      b[y * kW + x] = cb;
    }
  }

  Rng rng(0xB6A11ull);
  struct Tint {
    float r, g, b;
  };
  const Tint tints[] = {
      {0.78f, 0.86f, 1.0f}, {1, 1, 1},         {1, 1, 1},
      {1, 0.95f, 0.82f},    {1, 0.82f, 0.64f}, {0.85f, 0.9f, 1}};
  auto splat = [&](float sx, float sy, float bright, float sigma, const Tint &t,
                   float spike) {
    const int reach = static_cast<int>(std::ceil(sigma * 3 + spike));
    for (int y = static_cast<int>(sy) - reach;
         y <= static_cast<int>(sy) + reach; ++y) {
      for (int x = static_cast<int>(sx) - reach;
           x <= static_cast<int>(sx) + reach; ++x) {
        if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
        const float dx = x + 0.5f - sx, dy = y + 0.5f - sy;
        float v = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
        if (spike > 0) {
          // Faint cross-shaped glints on the few brightest stars.
          v += 0.55f * std::exp(-dx * dx / 0.35f) *
               std::exp(-std::fabs(dy) / (spike * 0.35f));
          v += 0.55f * std::exp(-dy * dy / 0.35f) *
               std::exp(-std::fabs(dx) / (spike * 0.35f));
          v += 0.18f * std::exp(-(dx * dx + dy * dy) / (2 * sq(sigma * 3.5f)));
        }
        r[y * kW + x] += bright * v * t.r;
        g[y * kW + x] += bright * v * t.g;
        b[y * kW + x] += bright * v * t.b;
      }
    }
  };
  auto pickTint = [&]() -> const Tint & {
    return tints[rng.next() % std::size(tints)];
  };
  for (int i = 0; i < 900; ++i) {  // dust of faint stars
    const float x = rng.range(0, kW), y = rng.range(0, kH);
    const float bright = 0.08f + 0.45f * std::pow(rng.uniform(), 2.5f);
    splat(x, y, bright, rng.range(0.38f, 0.55f), pickTint(), 0);
  }
  for (int i = 0; i < 90; ++i) {  // clearly visible stars
    const float x = rng.range(0, kW), y = rng.range(0, kH);
    splat(x, y, rng.range(0.45f, 0.85f), rng.range(0.55f, 0.8f), pickTint(), 0);
  }
  for (int i = 0; i < 9; ++i) {  // a few bright ones with glints
    const float x = rng.range(8, kW - 8), y = rng.range(8, kH - 8);
    splat(x, y, rng.range(0.7f, 0.95f), rng.range(0.75f, 0.95f), pickTint(),
          rng.range(4, 8));
  }

  Image img(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // Half a step of fixed dither keeps the dark gradients from banding.
      const float d = (lattice(x, y, 0, 99) - 0.5f) / 255.0f;
      const int i = y * kW + x;
      img.at(x, y) = {r[i] + d, g[i] + d, b[i] + d, 1};
    }
  }
  return img;
}

// ---------------------------------------------------------------- P.png

struct Crater {
  Vec3 centre;
  float radius;  // radians on the unit sphere
  float depth;
  float cosReach;
};

// Mars, lit from the upper left, with craters, dark plains, a polar cap
// and a thin dusty atmosphere glowing at the rim.
Image makePlanet() {
  // Nearly as wide as the window where it rises from the bottom, yet
  // clear of the menu's lowest button, and hanging well into the result
  // screen from above.
  constexpr int kSize = 548;
  constexpr float kCentre = kSize / 2.0f;
  constexpr float kRadius = 262;
  const Vec3 light = normalize({-0.35f, -0.65f, 0.68f});
  const Vec3 pole = normalize({0.18f, -0.93f, 0.32f});

  Rng rng(0x3A125ull);
  std::vector<Crater> craters;
  for (int i = 0; i < 110; ++i) {
    const float z = rng.range(-1, 1), phi = rng.range(0, 2 * kPi);
    const float s = std::sqrt(1 - z * z);
    const float radius = 0.018f + 0.11f * std::pow(rng.uniform(), 3.0f);
    craters.push_back({{s * std::cos(phi), s * std::sin(phi), z},
                       radius,
                       radius * rng.range(0.15f, 0.25f),
                       std::cos(std::min(radius * 1.8f, kPi))});
  }

  // Surface point under a pixel; pixels past the rim use the rim.
  auto surfacePoint = [&](float px, float py) {
    float nx = (px - kCentre) / kRadius, ny = (py - kCentre) / kRadius;
    const float rr = nx * nx + ny * ny;
    if (rr > 0.998f) {
      const float k = std::sqrt(0.998f / rr);
      nx *= k;
      ny *= k;
    }
    return Vec3{nx, ny, std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny))};
  };
  // Height of the ground and how much craters lighten or darken it.
  auto ground = [&](Vec3 p, float &albedo) {
    float h = 0.004f * fbm(p.x * 40, p.y * 40, p.z * 40, 3, 501);
    albedo = 1;
    for (const Crater &c : craters) {
      const float cosA = dot(p, c.centre);
      if (cosA < c.cosReach) continue;
      const float t = std::acos(std::min(cosA, 1.0f)) / c.radius;
      if (t < 1) {
        h += c.depth * (t * t - 1);
        albedo *= 0.9f + 0.06f * t;
      }
      h += 0.3f * c.depth * std::exp(-sq((t - 1) / 0.22f));
      if (t >= 1) albedo *= 1 + 0.07f * std::exp(-sq((t - 1) / 0.4f));
    }
    return h;
  };

  std::vector<float> height(kSize * kSize), craterAlbedo(kSize * kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      height[y * kSize + x] =
          ground(surfacePoint(x + 0.5f, y + 0.5f), craterAlbedo[y * kSize + x]);
    }
  }

  Image img(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const float dist = std::hypot(px - kCentre, py - kCentre);
      const float cover = clamp01(kRadius - dist + 0.5f);
      const Vec3 n = surfacePoint(px, py);
      // Light on the limb decides how bright the atmosphere is there.
      const Vec3 limb = normalize({n.x, n.y, 0.0f});
      const float airLight = clamp01(dot(limb, light) * 0.9f + 0.35f);

      Color glow;
      if (dist > kRadius - 1) {
        const float out = dist - kRadius;
        const float a = 0.6f * std::exp(-std::max(out, 0.0f) / 3.0f) *
                        airLight * smoothstep(11, 6, out);
        glow = rgba(1.0f, 0.62f, 0.48f, a);
      }
      if (cover <= 0) {
        img.at(x, y) = glow;
        continue;
      }

      const int cx = std::clamp(x, 1, kSize - 2),
                cy = std::clamp(y, 1, kSize - 2);
      const float slopeX =
          (height[cy * kSize + cx + 1] - height[cy * kSize + cx - 1]) *
          kRadius / 2;
      const float slopeY =
          (height[(cy + 1) * kSize + cx] - height[(cy - 1) * kSize + cx]) *
          kRadius / 2;
      const Vec3 bumped = normalize({n.x - slopeX, n.y - slopeY, n.z});

      // Albedo: dusty orange plains, darker basalt regions, rust between.
      const float big = fbm(n.x * 1.8f + 3, n.y * 1.8f, n.z * 1.8f, 6, 601);
      const float mid = fbm(n.x * 7, n.y * 7, n.z * 7, 4, 701);
      float cr = 0.74f, cg = 0.34f, cb = 0.17f;
      const float dark = smoothstep(0.52f, 0.66f, big);
      const float dust = smoothstep(0.47f, 0.32f, big);
      cr = mix(cr, 0.36f, dark);
      cg = mix(cg, 0.16f, dark);
      cb = mix(cb, 0.10f, dark);
      cr = mix(cr, 0.90f, dust);
      cg = mix(cg, 0.56f, dust);
      cb = mix(cb, 0.33f, dust);
      const float grain = (0.88f + 0.24f * mid) * craterAlbedo[cy * kSize + cx];
      cr *= grain;
      cg *= grain;
      cb *= grain;
      const float capEdge =
          dot(n, pole) +
          0.05f * (fbm(n.x * 9, n.y * 9, n.z * 9, 4, 801) - 0.5f);
      const float cap = smoothstep(0.958f, 0.975f, capEdge);
      cr = mix(cr, 0.93f, cap);
      cg = mix(cg, 0.86f, cap);
      cb = mix(cb, 0.80f, cap);

      const float diffuse = dot(bumped, light);
      const float lit = 0.92f * clamp01(diffuse) +
                        0.10f * smoothstep(-0.3f, 0.15f, diffuse) + 0.03f;
      cr *= lit * 1.12f;
      cg *= lit * 1.12f;
      cb *= lit * 1.12f;
      const float rim = std::pow(1 - n.z, 2.5f) * 0.5f * airLight;
      cr += rim * 0.95f;
      cg += rim * 0.55f;
      cb += rim * 0.42f;

      const Color disc = rgba(cr, cg, cb, cover);
      img.at(x, y) = over(disc, fade(glow, 1 - cover));
    }
  }
  return img;
}

// ---------------------------------------------------------------- as.png

// Ships fly down the screen: engines at the top, nose at the bottom.

// Engine glows fade out before the top row, keeping the cell's
// transparent margin.
float topFade(float y) { return smoothstep(1.0f, 2.6f, y); }

// Violet and pale lilac: an alien scout, kept clear of the cool blue of
// the defender's shots.
Color scoutShip(float x, float y) {
  const Vec2 p{x, y};
  const Vec2 q{16 + std::fabs(x - 16), y};  // right-half mirror
  Color c;
  // Engine glow behind (above) the body.
  const float glow =
      std::exp(-sq(sdEllipse(p, {16, 3.8f}, 1.6f, 1.8f)) / 2.0f) * topFade(y);
  c = over(rgba(0.9f, 0.45f, 1.0f, 0.85f * glow), c);
  // Thin swept fins.
  const std::vector<Vec2> fin = {{17.5f, 11}, {23, 4.5f}, {24.5f, 5}, {19, 19}};
  c = paint(c, sdPolygon(fin, q), rgba(0.66f, 0.30f, 0.86f),
            rgba(0.30f, 0.10f, 0.42f), 0.7f);
  // Slender dart body.
  static const std::vector<Vec2> body =
      mirrored(16, {{16, 3.5f}, {18, 3.5f}, {19, 9}, {18.6f, 20}, {16, 29.5f}});
  const float shade = 1 - 0.45f * sq((x - 15.2f) / 3.2f);
  c = paint(c, sdPolygon(body, p), brighten(rgba(0.93f, 0.86f, 0.98f), shade),
            rgba(0.36f, 0.18f, 0.46f), 0.7f);
  // Cockpit glass, glowing an eerie green.
  c = paint(c, sdEllipse(p, {16, 19.5f}, 1.3f, 3.2f),
            y < 18.5f ? rgba(0.75f, 1, 0.7f) : rgba(0.15f, 0.6f, 0.25f),
            rgba(0.05f, 0.25f, 0.1f), 0.4f);
  // Nozzle.
  c = paint(c, sdBox(p, 14.5f, 3, 17.5f, 5), rgba(0.5f, 0.45f, 0.55f),
            rgba(0.22f, 0.2f, 0.25f), 0.5f);
  c = paint(c, sdEllipse(p, {16, 3.4f}, 1.1f, 0.8f), rgba(1, 0.85f, 1),
            rgba(0.9f, 0.6f, 1), 0.3f);
  return c;
}

Color asteroid(float x, float y) {
  const float dx = x - 16, dy = y - 15.5f;
  const float angle = std::atan2(dy, dx);
  const float edge = 12.2f + 1.1f * std::sin(3 * angle + 0.7f) +
                     0.7f * std::sin(5 * angle + 2.1f) +
                     0.45f * std::sin(9 * angle + 4.0f);
  const float r = std::hypot(dx, dy);
  if (r >= edge) return {};
  // Shade it as a lumpy ball lit from the upper left.
  const float k = r / edge;
  const float nz = std::sqrt(std::max(0.0f, 1 - k * k));
  const Vec3 n = normalize({dx / edge, dy / edge, nz + 0.15f});
  float lit = 0.22f + 0.95f * clamp01(dot(n, normalize({-0.55f, -0.6f, 0.6f})));
  const float rock = fbm(x / 4, y / 4, 0.5f, 4, 1201);
  lit *= 0.75f + 0.5f * rock;
  // A few craters: a dark bowl with a lit far lip.
  struct Pit {
    float x, y, r;
  };
  const Pit pits[] = {
      {12, 11, 3.2f}, {20.5f, 18, 2.6f}, {13, 21, 1.8f}, {21, 9.5f, 1.5f}};
  for (const Pit &pit : pits) {
    const float d = std::hypot(x - pit.x, y - pit.y) / pit.r;
    if (d < 1) {
      const float side =
          ((x - pit.x) + (y - pit.y)) / pit.r;  // towards lower right
      lit *= 0.6f + 0.5f * clamp01(side * 0.8f + 0.2f);
    } else if (d < 1.35f) {
      lit *= 1.12f;
    }
  }
  const float rim = smoothstep(edge - 1.0f, edge - 0.3f, r);
  lit *= 1 - 0.55f * rim;
  return rgba(0.58f * lit, 0.49f * lit, 0.40f * lit);
}

Color fighterShip(float x, float y) {
  const Vec2 p{x, y};
  const Vec2 q{16 + std::fabs(x - 16), y};
  Color c;
  const float glow =
      std::exp(-sq(sdEllipse(p, {16, 3.2f}, 1.8f, 1.5f)) / 2.0f) * topFade(y);
  c = over(rgba(1.0f, 0.6f, 0.2f, 0.9f * glow), c);
  // Wings swept back towards the top, guns forward at the tips.
  const std::vector<Vec2> wing = {
      {17, 11}, {26.5f, 4.5f}, {29.5f, 4}, {29, 8}, {17.5f, 22}};
  const float wingShade = 0.75f + 0.35f * clamp01((y - 4) / 18);
  c = paint(c, sdPolygon(wing, q),
            brighten(rgba(0.78f, 0.14f, 0.12f), wingShade),
            rgba(0.35f, 0.04f, 0.04f), 0.8f);
  c = paint(c, sdSegment(q, {23.5f, 10}, {27.5f, 6.2f}, 0.6f),
            rgba(1, 0.75f, 0.3f), rgba(1, 0.75f, 0.3f), 0);
  c = paint(c, sdBox(q, 26.6f, 6, 28.2f, 15), rgba(0.7f, 0.72f, 0.76f),
            rgba(0.25f, 0.26f, 0.3f), 0.5f);
  static const std::vector<Vec2> body = mirrored(
      16, {{16, 2.5f}, {18.3f, 2.5f}, {19, 10}, {18.5f, 22}, {16, 30}});
  const float shade = 1 - 0.5f * sq((x - 15.3f) / 3.4f);
  c = paint(c, sdPolygon(body, p), brighten(rgba(0.95f, 0.3f, 0.22f), shade),
            rgba(0.4f, 0.06f, 0.05f), 0.7f);
  // Dark canopy with a glint, so it reads against the red hull.
  c = paint(c, sdEllipse(p, {16, 19.5f}, 1.5f, 3.4f), rgba(0.12f, 0.1f, 0.16f),
            rgba(0.3f, 0.05f, 0.05f), 0.4f);
  c = paint(c, sdEllipse(p, {15.6f, 18.3f}, 0.5f, 1.3f), rgba(1, 0.9f, 0.6f),
            rgba(1, 0.9f, 0.6f), 0);
  c = paint(c, sdBox(p, 14.2f, 2.4f, 17.8f, 4.8f), rgba(0.5f, 0.5f, 0.55f),
            rgba(0.22f, 0.22f, 0.26f), 0.6f);
  c = paint(c, sdEllipse(p, {16, 3.0f}, 1.2f, 0.8f), rgba(1, 0.9f, 0.55f),
            rgba(1, 0.7f, 0.3f), 0.3f);
  return c;
}

Color cruiserShip(float x, float y) {
  const Vec2 p{x, y};
  const Vec2 q{16 + std::fabs(x - 16), y};
  Color c;
  // Two engines at the back (top), 6 pixels either side of the centre
  // line, where the game starts the two trails.
  const float glow =
      std::exp(-sq(sdEllipse(q, {22, 3.0f}, 2.2f, 1.5f)) / 2.0f) * topFade(y);
  c = over(rgba(0.55f, 1.0f, 0.6f, 0.9f * glow), c);
  static const std::vector<Vec2> hull = mirrored(16, {{16, 4},
                                                      {27, 4},
                                                      {29.5f, 7},
                                                      {29.5f, 14},
                                                      {27, 21},
                                                      {21, 27},
                                                      {16, 30.5f}});
  const float shade =
      0.8f + 0.3f * clamp01((30 - y) / 26) - 0.15f * sq((x - 16) / 13);
  c = paint(c, sdPolygon(hull, p), brighten(rgba(0.38f, 0.66f, 0.36f), shade),
            rgba(0.1f, 0.25f, 0.1f), 0.9f);
  // Armour plates along the flanks.
  const std::vector<Vec2> plate = {
      {21, 7}, {26.5f, 7}, {27.5f, 13}, {25, 19}, {21, 20}};
  c = paint(c, sdPolygon(plate, q), brighten(rgba(0.25f, 0.46f, 0.25f), shade),
            rgba(0.14f, 0.28f, 0.14f), 0.6f);
  // Central spine and bridge.
  c = paint(c, sdBox(p, 14, 6, 18, 25), rgba(0.55f, 0.6f, 0.5f),
            rgba(0.2f, 0.3f, 0.2f), 0.6f);
  c = paint(c, sdBox(p, 12.5f, 7, 19.5f, 11.5f), rgba(0.72f, 0.76f, 0.66f),
            rgba(0.25f, 0.3f, 0.22f), 0.6f);
  c = paint(c, sdBox(p, 13.5f, 9.8f, 18.5f, 10.8f), rgba(1, 0.85f, 0.3f),
            rgba(1, 0.85f, 0.3f), 0);
  // Gun turrets with barrels pointing forward (down).
  c = paint(c, sdSegment(q, {22.5f, 16}, {22.5f, 22.5f}, 0.6f),
            rgba(0.75f, 0.78f, 0.8f), rgba(0.3f, 0.32f, 0.35f), 0.3f);
  c = paint(c, sdCircle(q, {22.5f, 15.5f}, 2.2f), rgba(0.6f, 0.64f, 0.62f),
            rgba(0.2f, 0.24f, 0.2f), 0.6f);
  c = paint(c, sdSegment(p, {16, 25}, {16, 29}, 0.65f),
            rgba(0.75f, 0.78f, 0.8f), rgba(0.3f, 0.32f, 0.35f), 0.3f);
  // Engine blocks and nozzles.
  c = paint(c, sdBox(q, 19.5f, 2.6f, 24.5f, 6.5f), rgba(0.45f, 0.48f, 0.5f),
            rgba(0.18f, 0.2f, 0.22f), 0.7f);
  c = paint(c, sdEllipse(q, {22, 3.0f}, 1.6f, 0.9f), rgba(0.85f, 1, 0.85f),
            rgba(0.5f, 1, 0.6f), 0.35f);
  return c;
}

Image makeShips() {
  Image img(128, 32);
  renderCell(img, 0, 32, 8, scoutShip);
  renderCell(img, 1, 32, 8, asteroid);
  renderCell(img, 2, 32, 8, fighterShip);
  renderCell(img, 3, 32, 8, cruiserShip);
  return img;
}

// ---------------------------------------------------------------- ds.png

// The defender's twin-barrelled turret on its platform, pointing up.
Color turret(float x, float y) {
  const Vec2 p{x, y};
  Color c;
  // Platform: rounded trapezoid, brushed steel darker towards the bottom.
  static const std::vector<Vec2> base =
      mirrored(24, {{24, 31}, {36, 31}, {41, 40}, {24, 40}});
  const float baseShade = 1.05f - 0.035f * (y - 31);
  c = paint(c, sdPolygon(base, p) - 1.5f,
            brighten(rgba(0.5f, 0.56f, 0.66f), baseShade),
            rgba(0.2f, 0.23f, 0.3f), 0.9f);
  c = paint(c, sdBox(p, 9, 38.2f, 39, 39.2f), rgba(0.3f, 0.34f, 0.42f),
            rgba(0.3f, 0.34f, 0.42f), 0);
  for (float lx : {12.5f, 35.5f}) {
    c = paint(c, sdCircle(p, {lx, 35.5f}, 1.4f), rgba(0.45f, 0.95f, 1),
              rgba(0.2f, 0.6f, 0.8f), 0.4f);
  }
  // Barrels: cylinders shaded across their width, muzzle rings at the tip.
  for (float bx : {21, 27}) {
    const float across = (x - bx) / 1.6f;
    const float shine =
        0.55f + 0.5f * std::sqrt(clamp01(1 - across * across)) - 0.15f * across;
    c = paint(c, sdBox(p, bx - 1.6f, 6, bx + 1.6f, 26),
              brighten(rgba(0.7f, 0.74f, 0.8f), shine),
              rgba(0.22f, 0.25f, 0.3f), 0.6f);
    c = paint(c, sdBox(p, bx - 2.1f, 3.5f, bx + 2.1f, 7.5f),
              brighten(rgba(0.62f, 0.66f, 0.72f), shine),
              rgba(0.2f, 0.22f, 0.28f), 0.6f);
    c = paint(c, sdBox(p, bx - 0.9f, 3.2f, bx + 0.9f, 4.4f),
              rgba(0.08f, 0.1f, 0.14f), rgba(0.08f, 0.1f, 0.14f), 0);
  }
  // Dome: a shaded hemisphere with a highlight.
  const float dr = length(p - Vec2{24, 30}) / 10.5f;
  if (dr < 1 && y < 33) {
    const float nx = (x - 24) / 10.5f, ny = (y - 30) / 10.5f;
    const float nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
    const float lit =
        0.35f + 0.65f * clamp01(-0.45f * nx - 0.55f * ny + 0.7f * nz);
    const float specular =
        std::pow(clamp01(-0.45f * nx - 0.55f * ny + 0.7f * nz), 18.0f);
    const Color dome = rgba(0.52f * lit + specular, 0.58f * lit + specular,
                            0.68f * lit + specular);
    c = over(dr > 0.9f ? rgba(0.2f, 0.23f, 0.3f) : dome, c);
  }
  c = paint(c, sdBox(p, 14, 32, 34, 33.5f), rgba(0.22f, 0.25f, 0.32f),
            rgba(0.22f, 0.25f, 0.32f), 0);
  // Sight window on the dome.
  c = paint(c, sdBox(p, 21.5f, 26, 26.5f, 28), rgba(0.5f, 0.95f, 1),
            rgba(0.1f, 0.3f, 0.45f), 0.5f);
  return c;
}

Image makeDefender() {
  Image img(48, 48);
  renderCell(img, 0, 48, 8, turret);
  return img;
}

// ---------------------------------------------------------------- kh.png

// Tool icons, drawn for a white bar: bold dark strokes with a darker rim.
Color deleteIcon(float x, float y) {
  const Vec2 p{x, y};
  const float d = std::min(sdSegment(p, {9, 9}, {23, 23}, 3.3f),
                           sdSegment(p, {23, 9}, {9, 23}, 3.3f));
  return paint({}, d, rgba(0.72f, 0.06f, 0.06f), rgba(0.38f, 0.02f, 0.02f),
               1.0f);
}

Color doneIcon(float x, float y) {
  const Vec2 p{x, y};
  const float d = std::min(sdSegment(p, {7.5f, 17}, {13.5f, 23}, 3.3f),
                           sdSegment(p, {13.5f, 23}, {25, 9}, 3.3f));
  return paint({}, d, rgba(0.08f, 0.55f, 0.15f), rgba(0.02f, 0.28f, 0.06f),
               1.0f);
}

Image makeToolIcons() {
  Image img(64, 32);
  renderCell(img, 0, 32, 8, deleteIcon);
  renderCell(img, 1, 32, 8, doneIcon);
  return img;
}

// ---------------------------------------------------------------- S.png

// A glowing bolt pointing up: bright core, coloured body, soft halo.
// `head` and `tail` are the radii at the top and bottom ends.
Color bolt(float x, float y, float top, float bottom, float head, float tail,
           Color core, Color body, Color halo) {
  const float t = clamp01((y - top) / (bottom - top));
  const float radius = mix(head, tail, t);
  const float d = sdSegment({x, y}, {16, top}, {16, bottom}, 0) - radius;
  Color c = fade(halo, std::exp(-std::max(d, 0.0f) / 0.9f) * 0.8f);
  if (d < 0) c = over(body, c);
  if (d < -radius * 0.5f) c = over(core, c);
  return c;
}

Image makeShots() {
  Image img(64, 32);
  renderCell(img, 0, 32, 8, [](float x, float y) {
    return bolt(x, y, 9, 23, 2.6f, 0.6f, rgba(1, 0.97f, 0.75f),
                rgba(1, 0.55f, 0.12f), rgba(1, 0.3f, 0.05f));
  });
  renderCell(img, 1, 32, 8, [](float x, float y) {
    return bolt(x, y, 8, 24, 1.7f, 1.1f, rgba(0.9f, 1, 1), rgba(0.3f, 0.85f, 1),
                rgba(0.15f, 0.45f, 1));
  });
  return img;
}

// ---------------------------------------------------------------- lp.png

// A near-white gem: the game tints it by multiplication, so colour here
// would only muddy the tint.
Color pip(float x, float y) {
  const float nx = (x - 8) / 6.5f, ny = (y - 8) / 6.5f;
  const float rr = nx * nx + ny * ny;
  if (rr >= 1) return {};
  const float nz = std::sqrt(1 - rr);
  const float lambert = clamp01(-0.45f * nx - 0.55f * ny + 0.7f * nz);
  float v = 0.62f + 0.33f * lambert;
  v += 0.35f * std::pow(lambert, 20.0f);  // highlight
  if (rr > 0.8f) v *= 0.8f;               // a slightly darker rim
  return rgba(v, v, v);
}

Image makePip() {
  Image img(16, 16);
  renderCell(img, 0, 16, 8, pip);
  return img;
}

// ---------------------------------------------------------------- S6x32.png

// A shield bubble flaring round a ship. Drawn additively six times over,
// so the colours stay dim; frame 0 is never shown and stays empty.
Color shieldFlash(int frame, float x, float y) {
  if (frame == 0) return {};
  const float t = (frame - 1) / 4.0f;
  const float dx = x - 16, dy = y - 16;
  const float r = std::hypot(dx, dy);
  const float radius = 10 + 4.6f * t;
  const float width = 1.6f - 0.5f * t;
  const float ring = std::exp(-sq((r - radius) / width));
  // Noise on the unit circle (not on the angle) so there is no seam.
  const float ax = dx / std::max(r, 0.001f), ay = dy / std::max(r, 0.001f);
  const float shimmer = 0.3f + 0.7f * smoothstep(0.3f, 0.7f,
                                                 fbm(ax * 2.5f + 3, ay * 2.5f,
                                                     frame * 0.9f, 3, 1501));
  // As it fades the bubble tears into separate arcs.
  const float tear = fbm(ax * 1.7f, ay * 1.7f + 5, 2.0f, 3, 1601);
  const float breakup = mix(
      1, smoothstep(0.36f + 0.12f * t, 0.56f + 0.05f * t, tear), std::sqrt(t));
  const float inside =
      r < radius ? 0.3f * std::pow(r / radius, 2.5f) * (1 - t) : 0;
  const float strength = (ring * shimmer * breakup + inside) * (1 - 0.72f * t) *
                         smoothstep(15.9f, 14.8f, r);
  const float hot = clamp01(ring * shimmer * 1.3f - 0.3f);
  return rgba(mix(0.06f, 0.14f, hot), mix(0.12f, 0.17f, hot),
              mix(0.17f, 0.176f, hot), clamp01(strength));
}

Image makeShieldFlash() {
  Image img(192, 32);
  for (int f = 0; f < 6; ++f) {
    renderCell(img, f, 32, 4,
               [f](float x, float y) { return shieldFlash(f, x, y); });
  }
  return img;
}

// ---------------------------------------------------------------- E7x64.png

struct Spark {
  float angle, speed, size;
};

// Heat in 0..1 to colour: white-yellow, orange, red, then dull smoke.
void fireRamp(float heat, float &r, float &g, float &b) {
  struct Stop {
    float at, r, g, b;
  };
  static const Stop stops[] = {{0.0f, 0.42f, 0.38f, 0.36f},
                               {0.3f, 0.75f, 0.22f, 0.06f},
                               {0.6f, 1.0f, 0.55f, 0.12f},
                               {0.85f, 1.0f, 0.88f, 0.45f},
                               {1.0f, 1.0f, 1.0f, 0.85f}};
  for (std::size_t i = 1; i < std::size(stops); ++i) {
    if (heat <= stops[i].at || i + 1 == std::size(stops)) {
      const float k =
          clamp01((heat - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
      r = mix(stops[i - 1].r, stops[i].r, k);
      g = mix(stops[i - 1].g, stops[i].g, k);
      b = mix(stops[i - 1].b, stops[i].b, k);
      return;
    }
  }
}

// A fireball that grows, then breaks up into smoke. Drawn additively four
// times over, so no channel goes above about 60; frame 0 stays empty.
Color explosion(int frame, float x, float y, const std::vector<Spark> &sparks) {
  if (frame == 0) return {};
  constexpr float kMax = 60.0f / 255.0f;
  const float t = (frame - 1) / 5.0f;
  const float dx = x - 32, dy = y - 32;
  const float r = std::hypot(dx, dy);
  const float radius = 8 + 20 * std::pow(t, 0.5f);
  const float swirl = fbm(dx / 8, dy / 8, t * 1.7f, 4, 2101);
  const float rel = r / (radius * (0.7f + 0.6f * swirl));
  float density = smoothstep(1.0f, 0.5f, rel);
  // Ageing: the ball tears into puffs and its centre burns out.
  const float puffs = fbm(dx / 6 + 3, dy / 6, t * 2.3f, 4, 2201);
  density *= mix(1, smoothstep(0.32f + 0.2f * t, 0.55f + 0.12f * t, puffs), t);
  density *= 1 - 0.6f * t * smoothstep(0.6f, 0.0f, rel);
  const float heat = clamp01((1.1f - 0.75f * rel) * (1.3f - 1.25f * t) +
                             (swirl - 0.5f) * 0.8f);
  float cr, cg, cb;
  fireRamp(heat, cr, cg, cb);
  const float bright = (0.4f + 0.6f * heat) * kMax;
  Color c =
      rgba(cr * bright, cg * bright, cb * bright, clamp01(density * 1.1f));
  // Soft flash round the young fireball.
  const float flash = std::pow(1 - t, 4.0f) * std::exp(-sq(r / radius)) * 0.6f;
  c = over(c, rgba(kMax, 0.72f * kMax, 0.3f * kMax, flash));
  if (frame >= 2 && frame <= 4) {
    // Embers flying out as short streaks.
    for (const Spark &s : sparks) {
      const float dist = radius * (0.55f + s.speed * 0.3f * (frame - 1));
      const float ux = std::cos(s.angle), uy = std::sin(s.angle);
      const float along = (dx - ux * dist) * ux + (dy - uy * dist) * uy;
      const float across = -(dx - ux * dist) * uy + (dy - uy * dist) * ux;
      const float g = std::exp(-sq(along) / (2 * sq(1.4f * s.size)) -
                               sq(across) / (2 * sq(0.55f * s.size))) *
                      (1.25f - 0.3f * frame);
      c = over(rgba(kMax, 0.8f * kMax, 0.4f * kMax, clamp01(g)), c);
    }
  }
  return fade(c, smoothstep(31.5f, 28.0f, r));
}

Image makeExplosion() {
  Rng rng(0xE7E7ull);
  std::vector<Spark> sparks;
  for (int i = 0; i < 12; ++i) {
    sparks.push_back(
        {rng.range(0, 2 * kPi), rng.range(0.6f, 1.6f), rng.range(0.7f, 1.1f)});
  }
  Image img(448, 64);
  for (int f = 0; f < 7; ++f) {
    renderCell(img, f, 64, 3, [f, &sparks](float x, float y) {
      return explosion(f, x, y, sparks);
    });
  }
  return img;
}

// ---------------------------------------------------------------- icon

// The program's icon: a red raider diving at Mars while a blue bolt from
// below rises to meet it, on a rounded tile of night sky. Written in
// coordinates of 0..1 so every size is drawn at its own resolution, not
// scaled down from a large one.
Color icon(float u, float v, int size) {
  const Vec2 p{u, v};
  const float tile = sdBox(p, 0.04f, 0.04f, 0.96f, 0.96f);
  // Rounded corners: shrink the box, then grow it back as a distance.
  const float rounded = sdBox(p, 0.2f, 0.2f, 0.8f, 0.8f) - 0.16f;
  const float d = std::max(tile, rounded);
  if (d >= 0) return {};
  // Sky: a deep blue-violet gradient with a few stars on larger sizes.
  Color c =
      rgba(mix(0.03f, 0.14f, v), mix(0.04f, 0.05f, v), mix(0.12f, 0.24f, v));
  if (size >= 64) {
    const Vec2 stars[] = {{0.2f, 0.22f},  {0.82f, 0.3f},  {0.3f, 0.55f},
                          {0.74f, 0.62f}, {0.14f, 0.72f}, {0.88f, 0.12f}};
    for (Vec2 st : stars) {
      const float k = std::exp(-sq(length(p - st) * size / 0.9f));
      c = over(rgba(1, 1, 1, 0.9f * k), c);
    }
  }
  // Mars filling the bottom, lit from the upper left, with a dusty rim.
  const Vec2 centre{0.5f, 1.32f};
  const float radius = 0.62f;
  const float r = length(p - centre) / radius;
  const float rim = std::exp(-sq((r - 1) * radius * 28));
  c = over(rgba(1, 0.55f, 0.3f, 0.7f * rim), c);
  if (r < 1) {
    const float nx = (u - centre.x) / radius, ny = (v - centre.y) / radius;
    const float nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
    const float light = clamp01(-0.45f * nx - 0.6f * ny + 0.65f * nz);
    const float plains = smoothstep(0.55f, 0.7f, fbm(u * 5, v * 5, 0, 3, 77));
    const float k = (0.35f + 0.75f * light) * (1 - 0.3f * plains);
    c = over(rgba(0.86f * k, 0.40f * k, 0.18f * k), c);
  }
  // The defender's bolt, rising towards the raider's nose.
  const float bolt = sdSegment(p, {0.5f, 0.6f}, {0.5f, 0.72f}, 0.022f);
  c = over(rgba(0.3f, 0.7f, 1, 0.8f * std::exp(-std::max(bolt, 0.0f) * 40)), c);
  if (bolt < 0) c = over(rgba(0.85f, 0.97f, 1), c);
  // The raider's engine flame (above it: it flies down).
  const float flame = sdEllipse(p, {0.5f, 0.13f}, 0.032f, 0.055f);
  c = over(rgba(1, 0.6f, 0.15f, std::exp(-std::max(flame, 0.0f) * 30)), c);
  if (flame < 0) c = over(rgba(1, 0.95f, 0.6f), c);
  // The raider: a swept delta pointing down, lit from the upper left.
  static const std::vector<Vec2> hull = mirrored(0.5f, {{0.5f, 0.14f},
                                                        {0.55f, 0.14f},
                                                        {0.57f, 0.27f},
                                                        {0.8f, 0.17f},
                                                        {0.83f, 0.21f},
                                                        {0.6f, 0.42f},
                                                        {0.5f, 0.55f}});
  const float shade = 0.75f + 0.35f * clamp01((0.5f - u) * 3 + 0.5f);
  const float edge = 1.2f / static_cast<float>(size) + 0.008f;
  c = paint(c, sdPolygon(hull, p), brighten(rgba(0.9f, 0.2f, 0.14f), shade),
            rgba(0.35f, 0.04f, 0.04f), edge);
  c = paint(c, sdEllipse(p, {0.5f, 0.37f}, 0.028f, 0.07f), rgba(0.55f, 0.9f, 1),
            rgba(0.1f, 0.25f, 0.35f), edge * 0.6f);
  // A light frame round the tile.
  if (d > -std::max(1.0f, size / 64.0f) / static_cast<float>(size)) {
    c = over(rgba(0.55f, 0.5f, 0.8f, 0.6f), c);
  }
  return c;
}

Image makeIcon(int size) {
  Image img(size, size);
  const float s = static_cast<float>(size);
  renderCell(img, 0, size, 8,
             [&](float x, float y) { return icon(x / s, y / s, size); });
  return img;
}

// ---------------------------------------------------------------- sounds

constexpr int kRate = 44100;

std::vector<float> silence(float seconds) {
  return std::vector<float>(static_cast<std::size_t>(seconds * kRate));
}

// One-pole low-pass; cheap and gentle, enough to take the edge off.
class LowPass {
 public:
  float step(float in, float cutoffHz) {
    const float k = 1 - std::exp(-2 * kPi * cutoffHz / kRate);
    state_ += k * (in - state_);
    return state_;
  }

 private:
  float state_ = 0;
};

// RBJ band-pass biquad (constant peak gain); coefficients may change per
// sample for sweeps.
class BandPass {
 public:
  float step(float in, float centreHz, float q) {
    const float w = 2 * kPi * centreHz / kRate;
    const float alpha = std::sin(w) / (2 * q);
    const float a0 = 1 + alpha;
    const float b0 = alpha / a0, b2 = -alpha / a0;
    const float a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
    const float out = b0 * in + b2 * x2_ - a1 * y1_ - a2 * y2_;
    x2_ = x1_;
    x1_ = in;
    y2_ = y1_;
    y1_ = out;
    return out;
  }

 private:
  float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

float noise(Rng &rng) { return rng.uniform() * 2 - 1; }

// Raised-cosine fades at both ends (no clicks), then scales the peak to
// -3 dBFS.
void finish(std::vector<float> &s, float fadeIn, float fadeOut) {
  const std::size_t in = static_cast<std::size_t>(fadeIn * kRate);
  const std::size_t out = static_cast<std::size_t>(fadeOut * kRate);
  for (std::size_t i = 0; i < in && i < s.size(); ++i) {
    s[i] *= 0.5f - 0.5f * std::cos(kPi * i / in);
  }
  for (std::size_t i = 0; i < out && i < s.size(); ++i) {
    s[s.size() - 1 - i] *= 0.5f - 0.5f * std::cos(kPi * i / out);
  }
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  const float target = std::pow(10.0f, -3.0f / 20);
  if (peak > 0) {
    for (float &v : s) v *= target / peak;
  }
}

// Ship shot: a lower zap, buzzy at first, sliding down.
std::vector<float> shipShot() {
  auto s = silence(0.2f);
  LowPass soften;
  float phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float freq = 190 + 720 * std::exp(-t / 0.055f);
    phase += 2 * kPi * freq / kRate;
    const float buzz = 1.6f * std::exp(-t / 0.06f);
    const float v = std::sin(phase + buzz * std::sin(2 * phase)) +
                    0.25f * std::sin(3 * phase);
    s[i] = soften.step(v, 4500) * std::exp(-t / 0.085f);
  }
  finish(s, 0.003f, 0.03f);
  return s;
}

// Defender's shot: a higher, quicker "pew".
std::vector<float> defenderShot() {
  auto s = silence(0.15f);
  LowPass soften;
  float phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float freq = 650 + 1900 * std::exp(-t / 0.028f);
    phase += 2 * kPi * freq / kRate;
    const float v = std::sin(phase) + 0.3f * std::sin(2 * phase + 0.5f);
    s[i] = soften.step(v, 7000) * std::exp(-t / 0.05f);
  }
  finish(s, 0.002f, 0.025f);
  return s;
}

// Shield hit: inharmonic ringing partials beating against detuned twins
// (the shimmer) over a short falling whoosh of band-passed noise.
std::vector<float> shieldHit() {
  auto s = silence(0.3f);
  Rng rng(0x5111ull);
  BandPass whoosh;
  struct Partial {
    float freq, amp, decay;
  };
  const Partial partials[] = {{1318, 1.0f, 0.13f},
                              {1977, 0.7f, 0.10f},
                              {2637, 0.5f, 0.08f},
                              {3520, 0.35f, 0.06f},
                              {4186, 0.25f, 0.05f}};
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    float ring = 0;
    for (const Partial &p : partials) {
      const float env = p.amp * std::exp(-t / p.decay);
      ring += env * (std::sin(2 * kPi * p.freq * t) +
                     0.8f * std::sin(2 * kPi * p.freq * 1.0071f * t + 1.3f));
    }
    const float centre = 1200 + 3300 * std::exp(-t / 0.07f);
    const float air = whoosh.step(noise(rng), centre, 1.6f) *
                      (1 - std::exp(-t / 0.012f)) * std::exp(-t / 0.09f);
    s[i] = 0.35f * ring + 0.8f * air;
  }
  finish(s, 0.003f, 0.06f);
  return s;
}

// Explosion: noise through a closing low-pass over a falling low rumble.
std::vector<float> explosionSound() {
  auto s = silence(0.8f);
  Rng rng(0xEB00ull);
  LowPass boomA, boomB, rumbleA, rumbleB, dcBlock, mellow;
  float phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float cutoff = 160 + 2600 * std::exp(-t / 0.11f);
    const float n = noise(rng);
    const float boom = boomB.step(boomA.step(n, cutoff), cutoff) *
                       (1 - std::exp(-t / 0.004f)) * std::exp(-t / 0.22f);
    phase += 2 * kPi * (36 + 40 * std::exp(-t / 0.2f)) / kRate;
    const float low = rumbleB.step(rumbleA.step(n, 110), 110);
    const float rumble = (0.5f * std::sin(phase) + 6 * low) *
                         (1 - std::exp(-t / 0.01f)) * std::exp(-t / 0.32f);
    // Saturation adds weight; the low-pass then removes its hiss.
    const float v = mellow.step(std::tanh(2.2f * (1.6f * boom + rumble)), 5000);
    s[i] = v - dcBlock.step(v, 25);  // keeps the rumble centred
  }
  finish(s, 0.002f, 0.15f);
  return s;
}

// Hull hit: a low thump with a short gritty crunch on top.
std::vector<float> hullHit() {
  auto s = silence(0.2f);
  Rng rng(0x4011ull);
  LowPass crunchFilter, dcBlock, dullA, dullB;
  float phase = 0, grit = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    phase += 2 * kPi * (58 + 95 * std::exp(-t / 0.03f)) / kRate;
    const float thump = std::sin(phase) * std::exp(-t / 0.055f);
    if (i % 90 == 0)
      grit = rng.uniform() < 0.55f ? 1.0f : 0.25f;  // uneven crackle
    const float crunch =
        crunchFilter.step(noise(rng) * grit, 1600) * std::exp(-t / 0.022f);
    const float v = dullB.step(
        dullA.step(std::tanh(1.8f * (thump + 2.5f * crunch)), 3000), 3000);
    s[i] = v - dcBlock.step(v, 25);
  }
  finish(s, 0.002f, 0.04f);
  return s;
}

void appendPage(const ogg_page &page, std::vector<std::uint8_t> &out) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

// Mono Ogg Vorbis at VBR quality 0.4. The stream serial is fixed so the
// bytes repeat from run to run.
bool encodeOgg(const std::vector<float> &samples,
               std::vector<std::uint8_t> &out) {
  out.clear();
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 1, kRate, 0.4f) != 0) {
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x566F5254);

  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader,
                            &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) appendPage(page, out);

  constexpr std::size_t kChunk = 1024;
  std::size_t pos = 0;
  bool done = false;
  while (!done) {
    const std::size_t n = std::min(kChunk, samples.size() - pos);
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);  // end of stream
    } else {
      float **buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(pos), n,
                  buffer[0]);
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      pos += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          appendPage(page, out);
          if (ogg_page_eos(&page)) done = true;
        }
      }
    }
    if (n == 0) done = true;
  }
  while (ogg_stream_flush(&stream, &page) != 0) appendPage(page, out);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return !out.empty();
}

// Peak of the decoded stream: lossy coding moves peaks by a dB or so, and
// this also proves the stream decodes.
bool decodedPeak(const std::vector<std::uint8_t> &bytes, float &peak) {
  peak = 0;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char *in = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::memcpy(in, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  ogg_stream_state stream;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  bool streamReady = false, decoderReady = false, ok = true;
  int headers = 0;
  long samples = 0;
  ogg_page page;
  ogg_packet packet;
  while (ok && ogg_sync_pageout(&sync, &page) == 1) {
    if (!streamReady) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      streamReady = true;
    }
    ogg_stream_pagein(&stream, &page);
    while (ok && ogg_stream_packetout(&stream, &packet) == 1) {
      if (headers < 3) {
        ok = vorbis_synthesis_headerin(&info, &comment, &packet) == 0;
        if (ok && ++headers == 3) {
          vorbis_synthesis_init(&dsp, &info);
          vorbis_block_init(&dsp, &block);
          decoderReady = true;
        }
        continue;
      }
      if (vorbis_synthesis(&block, &packet) == 0) {
        vorbis_synthesis_blockin(&dsp, &block);
      }
      float **pcm;
      int n;
      while ((n = vorbis_synthesis_pcmout(&dsp, &pcm)) > 0) {
        for (int i = 0; i < n; ++i) peak = std::max(peak, std::fabs(pcm[0][i]));
        samples += n;
        vorbis_synthesis_read(&dsp, n);
      }
    }
  }
  if (decoderReady) {
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
  }
  if (streamReady) ogg_stream_clear(&stream);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  ogg_sync_clear(&sync);
  return ok && decoderReady && samples > 0;
}

// Vorbis moves peaks by up to a dB or so, and not smoothly with the input
// gain, so a few gains near the first estimate are tried and the one whose
// decoded peak lands closest to -3 dBFS is kept.
bool encodeSound(const std::vector<float> &samples,
                 std::vector<std::uint8_t> &out) {
  constexpr float kTargetDb = -3.0f;
  std::vector<float> scaled(samples.size());
  std::vector<std::uint8_t> candidate;
  float bestError = 1e9f, firstDb = 0;
  for (int attempt = 0; attempt < 16 && bestError > 0.05f; ++attempt) {
    // Attempt 0 as given, then offsets of +-0.1, +-0.2, ... dB round the
    // correction suggested by attempt 0.
    const int step = (attempt + 1) / 2 * (attempt % 2 == 1 ? 1 : -1);
    const float gainDb = attempt == 0 ? 0 : kTargetDb - firstDb + 0.1f * step;
    const float gain = std::pow(10.0f, gainDb / 20);
    for (std::size_t i = 0; i < samples.size(); ++i)
      scaled[i] = samples[i] * gain;
    float peak = 0;
    if (!encodeOgg(scaled, candidate) || !decodedPeak(candidate, peak) ||
        peak <= 0) {
      return false;
    }
    const float peakDb = 20 * std::log10(peak);
    if (attempt == 0) firstDb = peakDb;
    if (std::fabs(peakDb - kTargetDb) < bestError) {
      bestError = std::fabs(peakDb - kTargetDb);
      out = candidate;
    }
  }
  return true;
}

// ---------------------------------------------------------------- files

bool writeFile(const std::filesystem::path &path,
               const std::vector<std::uint8_t> &bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool wrote =
      std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  return wrote && closed;
}

// The window icon as C++ source: raw RGBA rows, compiled into the program
// so the icon needs no file at run time.
std::vector<std::uint8_t> windowIconSource(const Image &img) {
  std::string text = "// Made by make_assets: the window icon, " +
                     std::to_string(img.width) + " x " +
                     std::to_string(img.height) +
                     " RGBA.\n"
                     "constexpr int WINDOW_ICON_SIZE = " +
                     std::to_string(img.width) +
                     ";\n"
                     "constexpr unsigned char WINDOW_ICON_RGBA[] = {";
  int n = 0;
  for (const Color &c : img.px) {
    const std::uint8_t a = toByte(c.a);
    const std::uint8_t rgba[4] = {a ? toByte(c.r / c.a) : std::uint8_t{0},
                                  a ? toByte(c.g / c.a) : std::uint8_t{0},
                                  a ? toByte(c.b / c.a) : std::uint8_t{0}, a};
    for (std::uint8_t b : rgba) {
      text += (n++ % 16 == 0) ? "\n    " : " ";
      text += std::to_string(b) + ",";
    }
  }
  text += "\n};\n";
  return {text.begin(), text.end()};
}

bool writeIcons(const std::filesystem::path &dir) {
  std::vector<std::uint8_t> bytes;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string edge = std::to_string(size);
    const std::filesystem::path folder =
        dir / "hicolor" / (edge + "x" + edge) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path path = folder / "vortanox.png";
    const Image img = makeIcon(size);
    if (ec || !encodePng(img, true, bytes) || !writeFile(path, bytes)) {
      std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
      return false;
    }
    if (size == 64 &&
        !writeFile(dir / "window-icon.inc", windowIconSource(img))) {
      std::fprintf(stderr, "make_assets: cannot write %s\n",
                   (dir / "window-icon.inc").c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <data folder> [<icon folder>]\n", argv[0]);
    return 2;
  }
  if (argc == 3 && !writeIcons(argv[2])) return 1;
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make_assets: cannot create %s: %s\n", dir.c_str(),
                 ec.message().c_str());
    return 1;
  }

  struct Picture {
    const char *name;
    std::function<Image()> draw;
    bool alpha;
  };
  const Picture pictures[] = {
      {"BG.png", makeBackground, false}, {"P.png", makePlanet, true},
      {"as.png", makeShips, true},       {"ds.png", makeDefender, true},
      {"kh.png", makeToolIcons, true},   {"S.png", makeShots, true},
      {"lp.png", makePip, true},         {"S6x32.png", makeShieldFlash, true},
      {"E7x64.png", makeExplosion, true}};
  struct Sound {
    const char *name;
    std::function<std::vector<float>()> synth;
  };
  const Sound sounds[] = {{"so1.ogg", shipShot},
                          {"so2.ogg", defenderShot},
                          {"si.ogg", shieldHit},
                          {"ex.ogg", explosionSound},
                          {"h.ogg", hullHit}};

  std::vector<std::uint8_t> bytes;
  for (const Picture &pic : pictures) {
    const std::filesystem::path path = dir / pic.name;
    if (!encodePng(pic.draw(), pic.alpha, bytes)) {
      std::fprintf(stderr, "make_assets: cannot encode %s\n", path.c_str());
      return 1;
    }
    if (!writeFile(path, bytes)) {
      std::fprintf(stderr, "make_assets: cannot write %s: %s\n", path.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  for (const Sound &snd : sounds) {
    const std::filesystem::path path = dir / snd.name;
    if (!encodeSound(snd.synth(), bytes)) {
      std::fprintf(stderr, "make_assets: cannot encode %s\n", path.c_str());
      return 1;
    }
    if (!writeFile(path, bytes)) {
      std::fprintf(stderr, "make_assets: cannot write %s: %s\n", path.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
