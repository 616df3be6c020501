/*
 * Starts explosions and plays them through to their end. create makes the sound, throws out a
 * burst of particles and appends an entry to the match's list; updateAll then steps, draws and
 * finally removes the entries while walking that list.
 */
#include "effects/Explosion.h"

#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "core/Resources.h"
#include "core/Services.h"
#include "effects/Particle.h"

namespace {
constexpr int BURST_PARTICLES = 26;
constexpr float BURST_SPEED = 3.5f;
constexpr std::int32_t LAST_FRAME = 6;
constexpr int LAYERS = 4;  // each copy adds its light again
}  // namespace

void Explosion::remove() { match.explosions.remove(this); }

void Explosion::create(std::int32_t x, std::int32_t y) {
  if (match.soundEffectsOn != 0) playSound(explosionSound);
  for (int i = 0; i < BURST_PARTICLES; ++i) {
    std::int32_t angle = randomInt(0, 360);
    std::int32_t red = randomInt(128, 200);
    std::int32_t green = randomInt(128, 200);
    std::int32_t blue = randomInt(128, 200);
    Particle::create(x, y, static_cast<float>(angle), BURST_SPEED, red, green,
                     blue);
  }
  Explosion& e = match.explosions.append();
  // The pace is drawn once per explosion; due at once, so frame 0 is never
  // shown.
  e.stepTimer = IntervalTimer::create(randomInt(30, 60), 0);
  e.x = x;
  e.y = y;
  e.frame = 0;
}

void Explosion::updateAll() {
  match.explosions.walk([](Explosion& e) {
    // Steps at most one frame per call, however late it is, because poll restarts from the current
    // clock.
    if (e.stepTimer.poll()) {
      e.frame += 1;
      if (e.frame > LAST_FRAME) {
        // The walk keeps the removed object alive until it ends, so e is still valid here; the
        // return keeps frame 7 from being drawn.
        e.remove();
        return;
      }
    }
    setDrawStyle(255, 1.0f, 0.0f);
    gfx().setBlend(platform::BlendMode::ADDITIVE);
    for (int i = 0; i < LAYERS; ++i) {
      gfx().drawImage(explosionImage, e.frame, static_cast<float>(e.x),
                      static_cast<float>(e.y));
    }
    // Without this, whatever is drawn next would be added to the picture as light too.
    gfx().setBlend(platform::BlendMode::ALPHA);
  });
}
