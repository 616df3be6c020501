// The ships strip, with the asteroid in one cell, and the defender's turret.
#include "tools/assets/Ships.h"

#include <cmath>
#include <vector>

#include "tools/assets/Canvas.h"
#include "tools/assets/Scenery.h"

namespace assets {

// ---------------------------------------------------------------- as.png

namespace {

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

}  // namespace

Image makeShips() {
  Image img(128, 32);
  renderCell(img, 0, 32, 8, scoutShip);
  renderCell(img, 1, 32, 8, asteroid);
  renderCell(img, 2, 32, 8, fighterShip);
  renderCell(img, 3, 32, 8, cruiserShip);
  return img;
}

// ---------------------------------------------------------------- ds.png

namespace {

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

}  // namespace

Image makeDefender() {
  Image img(48, 48);
  renderCell(img, 0, 48, 8, turret);
  return img;
}

}  // namespace assets
