// The battle's effect strips: the shots, the shield flash and the explosion.
#include "tools/assets/Effects.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "tools/assets/Canvas.h"

namespace assets {

// ---------------------------------------------------------------- S.png

namespace {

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

}  // namespace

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

// ---------------------------------------------------------------- S6x32.png

namespace {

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

}  // namespace

Image makeShieldFlash() {
  Image img(192, 32);
  for (int f = 0; f < 6; ++f) {
    renderCell(img, f, 32, 4,
               [f](float x, float y) { return shieldFlash(f, x, y); });
  }
  return img;
}

// ---------------------------------------------------------------- E7x64.png

namespace {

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
  constexpr float BRIGHTEST = 60.0f / 255.0f;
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
  const float bright = (0.4f + 0.6f * heat) * BRIGHTEST;
  Color c =
      rgba(cr * bright, cg * bright, cb * bright, clamp01(density * 1.1f));
  // Soft flash round the young fireball.
  const float flash = std::pow(1 - t, 4.0f) * std::exp(-sq(r / radius)) * 0.6f;
  c = over(c, rgba(BRIGHTEST, 0.72f * BRIGHTEST, 0.3f * BRIGHTEST, flash));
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
      c = over(rgba(BRIGHTEST, 0.8f * BRIGHTEST, 0.4f * BRIGHTEST, clamp01(g)),
               c);
    }
  }
  return fade(c, smoothstep(31.5f, 28.0f, r));
}

}  // namespace

Image makeExplosion() {
  Rng rng(0xE7E7ull);
  std::vector<Spark> sparks;
  for (int i = 0; i < 12; ++i) {
    sparks.push_back(
        {rng.range(0, 2 * PI), rng.range(0.6f, 1.6f), rng.range(0.7f, 1.1f)});
  }
  Image img(448, 64);
  for (int f = 0; f < 7; ++f) {
    renderCell(img, f, 64, 3, [f, &sparks](float x, float y) {
      return explosion(f, x, y, sparks);
    });
  }
  return img;
}

}  // namespace assets
