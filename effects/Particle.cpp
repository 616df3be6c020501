#include "effects/Particle.h"

#include <cmath>

#include "core/GameState.h"
#include "core/Services.h"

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
  double radians = static_cast<double>(angle) * DEGREES;
  p.stepX = std::cos(radians) * p.speed;
  p.stepY = std::sin(radians) * p.speed;
}

void Particle::updateAll() {
  // The busiest pass of a battle (tens of thousands of particles): the
  // graphics is looked up once.
  platform::Graphics& g = gfx();
  match.particles.walk([&g](Particle& p) {
    // The same double-precision steps as cos and sin of the angle in every
    // pass would give.
    p.x = static_cast<float>(p.x + p.stepX);
    p.y = static_cast<float>(p.y - p.stepY);
    // Single precision: the 20th step lands just below zero.
    p.alpha = p.alpha - 0.05f;
    if (p.alpha > 0.0f) {
      // The plain style (scale 1, upright; its grey is replaced by the
      // particle's colour at once), then the alpha and the colour.
      g.setScale(1.0f, 1.0f);
      g.setRotation(0.0f);
      g.setAlpha(p.alpha);
      g.setColor(p.red, p.green, p.blue);
      g.fillOval(p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f);
      g.setAlpha(1.0f);
    } else {
      p.remove();
    }
  });
}
