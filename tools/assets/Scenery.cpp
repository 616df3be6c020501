// The scenery: the starry background with its nebula, Mars and the asteroid.
#include "tools/assets/Scenery.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "tools/assets/Canvas.h"

namespace assets {

// ---------------------------------------------------------------- BG.png

// Deep space: dark blue-black, faint nebula wisps, stars of many sizes.
// Nothing in it points anywhere, as some screens show it upside down.
Image makeBackground() {
  constexpr int WIDTH = 512, HEIGHT = 800;
  std::vector<float> r(WIDTH * HEIGHT), g(WIDTH * HEIGHT), b(WIDTH * HEIGHT);
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < WIDTH; ++x) {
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
      r[y * WIDTH + x] = cr;
      g[y * WIDTH + x] = cg;
      b[y * WIDTH + x] = cb;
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
        if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT) continue;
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
        r[y * WIDTH + x] += bright * v * t.r;
        g[y * WIDTH + x] += bright * v * t.g;
        b[y * WIDTH + x] += bright * v * t.b;
      }
    }
  };
  auto pickTint = [&]() -> const Tint & {
    return tints[rng.next() % std::size(tints)];
  };
  for (int i = 0; i < 900; ++i) {  // dust of faint stars
    const float x = rng.range(0, WIDTH), y = rng.range(0, HEIGHT);
    const float bright = 0.08f + 0.45f * std::pow(rng.uniform(), 2.5f);
    splat(x, y, bright, rng.range(0.38f, 0.55f), pickTint(), 0);
  }
  for (int i = 0; i < 90; ++i) {  // clearly visible stars
    const float x = rng.range(0, WIDTH), y = rng.range(0, HEIGHT);
    splat(x, y, rng.range(0.45f, 0.85f), rng.range(0.55f, 0.8f), pickTint(), 0);
  }
  for (int i = 0; i < 9; ++i) {  // a few bright ones with glints
    const float x = rng.range(8, WIDTH - 8), y = rng.range(8, HEIGHT - 8);
    splat(x, y, rng.range(0.7f, 0.95f), rng.range(0.75f, 0.95f), pickTint(),
          rng.range(4, 8));
  }

  Image img(WIDTH, HEIGHT);
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < WIDTH; ++x) {
      // Half a step of fixed dither keeps the dark gradients from banding.
      const float d = (lattice(x, y, 0, 99) - 0.5f) / 255.0f;
      const int i = y * WIDTH + x;
      img.at(x, y) = {r[i] + d, g[i] + d, b[i] + d, 1};
    }
  }
  return img;
}

// ---------------------------------------------------------------- P.png

namespace {

struct Crater {
  Vec3 centre;
  float radius;  // radians on the unit sphere
  float depth;
  float cosReach;
};

}  // namespace

// Mars, lit from the upper left, with craters, dark plains, a polar cap
// and a thin dusty atmosphere glowing at the rim.
Image makePlanet() {
  // Nearly as wide as the window where it rises from the bottom, yet
  // clear of the menu's lowest button, and hanging well into the result
  // screen from above.
  constexpr int SIZE = 548;
  constexpr float CENTRE = SIZE / 2.0f;
  constexpr float RADIUS = 262;
  const Vec3 light = normalize({-0.35f, -0.65f, 0.68f});
  const Vec3 pole = normalize({0.18f, -0.93f, 0.32f});

  Rng rng(0x3A125ull);
  std::vector<Crater> craters;
  for (int i = 0; i < 110; ++i) {
    const float z = rng.range(-1, 1), phi = rng.range(0, 2 * PI);
    const float s = std::sqrt(1 - z * z);
    const float radius = 0.018f + 0.11f * std::pow(rng.uniform(), 3.0f);
    craters.push_back({{s * std::cos(phi), s * std::sin(phi), z},
                       radius,
                       radius * rng.range(0.15f, 0.25f),
                       std::cos(std::min(radius * 1.8f, PI))});
  }

  // Surface point under a pixel; pixels past the rim use the rim.
  auto surfacePoint = [&](float px, float py) {
    float nx = (px - CENTRE) / RADIUS, ny = (py - CENTRE) / RADIUS;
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

  std::vector<float> height(SIZE * SIZE), craterAlbedo(SIZE * SIZE);
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE; ++x) {
      height[y * SIZE + x] =
          ground(surfacePoint(x + 0.5f, y + 0.5f), craterAlbedo[y * SIZE + x]);
    }
  }

  Image img(SIZE, SIZE);
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const float dist = std::hypot(px - CENTRE, py - CENTRE);
      const float cover = clamp01(RADIUS - dist + 0.5f);
      const Vec3 n = surfacePoint(px, py);
      // Light on the limb decides how bright the atmosphere is there.
      const Vec3 limb = normalize({n.x, n.y, 0.0f});
      const float airLight = clamp01(dot(limb, light) * 0.9f + 0.35f);

      Color glow;
      if (dist > RADIUS - 1) {
        const float out = dist - RADIUS;
        const float a = 0.6f * std::exp(-std::max(out, 0.0f) / 3.0f) *
                        airLight * smoothstep(11, 6, out);
        glow = rgba(1.0f, 0.62f, 0.48f, a);
      }
      if (cover <= 0) {
        img.at(x, y) = glow;
        continue;
      }

      const int cx = std::clamp(x, 1, SIZE - 2),
                cy = std::clamp(y, 1, SIZE - 2);
      const float slopeX =
          (height[cy * SIZE + cx + 1] - height[cy * SIZE + cx - 1]) * RADIUS /
          2;
      const float slopeY =
          (height[(cy + 1) * SIZE + cx] - height[(cy - 1) * SIZE + cx]) *
          RADIUS / 2;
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
      const float grain = (0.88f + 0.24f * mid) * craterAlbedo[cy * SIZE + cx];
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

// ---------------------------------------------------------------- asteroid

// A lumpy rock for a cell of the ships strip (as.png).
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

}  // namespace assets
