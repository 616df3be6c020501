#include "effects/Particle.h"

#include <cmath>

#include "screens/DrawHelpers.h"
#include "shell/MatchState.h"
#include "shell/Services.h"

namespace {
constexpr double DEGREES = 3.14159265358979323846 / 180.0;
}

void Particle::remove() { match.particles.remove(this); }

void Particle::create(std::int32_t x, std::int32_t y, float angle, float speed,
                      std::int32_t red, std::int32_t green, std::int32_t blue) {
  Particle& p = match.particles.append();
  p.x = static_cast<float>(x);
  p.y = static_cast<float>(y);
  p.angle = angle;
  p.speed = speed;
  p.alpha = 1.0f;
  p.red = red;
  p.green = green;
  p.blue = blue;
}

void Particle::updateAll() {
  match.particles.walk([](Particle& p) {
    double radians = static_cast<double>(p.angle) * DEGREES;
    p.x = static_cast<float>(p.x + std::cos(radians) * p.speed);
    p.y = static_cast<float>(p.y - std::sin(radians) * p.speed);
    // Single precision: the 20th step lands just below zero.
    p.alpha = p.alpha - 0.05f;
    if (p.alpha > 0.0f) {
      setDrawStyle(255, 1.0f, 0.0f);
      gfx().setAlpha(p.alpha);
      gfx().setColor(p.red, p.green, p.blue);
      gfx().fillOval(p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f);
      gfx().setAlpha(1.0f);
    } else {
      p.remove();
    }
  });
}
