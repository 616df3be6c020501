// The tool icons, the pip and the program's icon in every size.
#include "tools/assets/Icons.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "tools/assets/Canvas.h"

namespace assets {

// ---------------------------------------------------------------- kh.png

namespace {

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

}  // namespace

Image makeToolIcons() {
  Image img(64, 32);
  renderCell(img, 0, 32, 8, deleteIcon);
  renderCell(img, 1, 32, 8, doneIcon);
  return img;
}

// ---------------------------------------------------------------- lp.png

namespace {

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

}  // namespace

Image makePip() {
  Image img(16, 16);
  renderCell(img, 0, 16, 8, pip);
  return img;
}

// ---------------------------------------------------------------- icon

namespace {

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

}  // namespace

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

}  // namespace assets
