// Value noise, outlines, supersampled cells and PNG encoding.
#include "tools/assets/Canvas.h"

#include <png.h>

#include <cstdio>

namespace assets {

namespace {

// Smooth value noise in [0, 1].
float valueNoise(float x, float y, float z, std::uint32_t seed) {
  // Floor, not a plain cast, keeps cells even below zero: -0.3 falls in cell -1 with fraction 0.7,
  // where truncation would give cell 0 and fraction -0.3.
  const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy),
            iz = static_cast<int>(fz);
  // The slope and curvature of this quintic are zero at 0 and 1, so neighbouring cells join
  // without visible creases.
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
  // Errors in the libpng calls below land here, so this must come before them. png and info are
  // not reassigned after it, so both still hold valid values for the clean-up.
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

}  // namespace

float fbm(float x, float y, float z, int octaves, std::uint32_t seed) {
  float sum = 0, amp = 1, total = 0;
  for (int i = 0; i < octaves; ++i) {
    // Each octave has its own seed; otherwise at the origin, which scaling leaves in place, all
    // octaves would read the same lattice value.
    sum += amp * valueNoise(x, y, z, seed + 977u * static_cast<unsigned>(i));
    total += amp;
    amp *= 0.5f;
    x *= 2.03f;
    y *= 2.03f;
    z *= 2.03f;
  }
  // Three octaves weigh 1 + 0.5 + 0.25 = 1.75. With no octaves this is 0 / 0, so callers must ask
  // for at least one.
  return sum / total;
}

// Needs at least one vertex, as v[0] is read at once. Distances stay squared until the single
// square root at the end.
float sdPolygon(const std::vector<Vec2> &v, Vec2 p) {
  float d = dot(p - v[0], p - v[0]);
  float s = 1;
  // j trails i and starts at the last vertex, so the closing edge is covered too.
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const Vec2 e = v[j] - v[i];
    const Vec2 w = p - v[i];
    const Vec2 b = w - e * std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
    d = std::min(d, dot(b, b));
    // The sign flips for each edge that crosses p's horizontal line on one side of p; an odd
    // number of flips means inside. Pairing >= with < counts a vertex exactly at p's height once.
    const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

std::vector<Vec2> mirrored(float axis, const std::vector<Vec2> &rightHalf) {
  std::vector<Vec2> all = rightHalf;
  // Walking back from the bottom keeps the outline in one continuous order. With the axis at 0.5,
  // x = 0.8 becomes 0.2.
  for (auto it = rightHalf.rbegin(); it != rightHalf.rend(); ++it) {
    if (std::fabs(it->x - axis) > 1e-4f)
      all.push_back({2 * axis - it->x, it->y});
  }
  return all;
}

void renderCell(Image &img, int cell, int cellWidth, int ss,
                const Shader &shade) {
  const float inv = 1.0f / static_cast<float>(ss * ss);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < cellWidth; ++x) {
      Color sum;
      for (int j = 0; j < ss; ++j) {
        for (int i = 0; i < ss; ++i) {
          // Samples sit at the centres of a sub-grid: ss = 4 gives offsets 0.125, 0.375, 0.625 and
          // 0.875. The shader gets cell-local coordinates; only the write below adds the cell's
          // offset.
          const Color c = shade(x + (i + 0.5f) / ss, y + (j + 0.5f) / ss);
          sum.r += c.r;
          sum.g += c.g;
          sum.b += c.b;
          sum.a += c.a;
        }
      }
      // Premultiplied colours can be averaged directly, as transparent samples add no colour.
      img.at(cell * cellWidth + x, y) = fade(sum, inv);
    }
  }
}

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
        // Skips the division by a zero alpha and gives all invisible pixels the same bytes.
        if (p[3] == 0) {
          p[0] = p[1] = p[2] = 0;
          continue;
        }
        // PNG stores colour unmultiplied: red 0.25 at alpha 0.5 is written as 0.5, byte 128.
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
  // The row pointers point into raw, which must not be resized until writing ends.
  std::vector<png_bytep> rows(img.height);
  for (int y = 0; y < img.height; ++y) {
    rows[y] = &raw[static_cast<std::size_t>(y) * img.width * channels];
  }
  // appendPngBytes only appends, so a reused buffer would otherwise keep the previous image in
  // front.
  out.clear();
  return writePngRows(rows.data(), img.width, img.height, withAlpha, &out);
}

bool writeFile(const std::filesystem::path &path,
               const std::vector<std::uint8_t> &bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool wrote =
      std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes buffered data and can itself fail, so it counts towards success; it also runs
  // after a short write, to release the handle.
  const bool closed = std::fclose(f) == 0;
  return wrote && closed;
}

}  // namespace assets
