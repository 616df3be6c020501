// Vectors, easing and the seeded random generator of the asset makers.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace assets {

// Plain float arithmetic on small vectors, interpolation curves and a repeatable random stream.
// Only the generator keeps state: each draw advances it, so adding or reordering draws changes the
// values later callers get.
constexpr float PI = std::numbers::pi_v<float>;

struct Vec2 {
  float x = 0, y = 0;
};
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float length(Vec2 a) { return std::sqrt(dot(a, a)); }

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The vector must not have zero length, as the division has no guard.
inline Vec3 normalize(Vec3 a) {
  const float l = std::sqrt(dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline float sq(float v) { return v * v; }
// Works for edge0 > edge1 too (a falling edge).
inline float smoothstep(float edge0, float edge1, float x) {
  // With edges 11 and 6, x = 8.5 gives -2.5 / -5 = 0.5; equal edges would divide by zero.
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
    // The shift leaves 24 bits, which a float holds exactly, so the largest result is 1 - 2^-24
    // and never rounds up to 1.
    return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f);
  }
  float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

 private:
  std::uint64_t state_;
};

}  // namespace assets
