#include "battle/Shot.h"

#include <cmath>

#include "battle/ShieldFlash.h"
#include "battle/Ship.h"
#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "core/Resources.h"
#include "core/Services.h"
#include "effects/Explosion.h"
#include "effects/Particle.h"

namespace {
constexpr double DEGREES = 3.14159265358979323846 / 180.0;
constexpr float TRAIL_SPEED = 0.6f;

void leaveTrail(const Shot& s) {
  auto x = static_cast<std::int32_t>(s.x);
  auto y = static_cast<std::int32_t>(s.y);
  // Angle first, then colour: the order the random numbers are drawn in.
  if (s.kind == GUN_SHOT) {
    std::int32_t angle = randomInt(180, 360);
    std::int32_t blue = randomInt(200, 255);
    Particle::create(x, y, static_cast<float>(angle), TRAIL_SPEED, 120, 120,
                     blue);
  } else {
    std::int32_t angle = randomInt(0, 180);
    std::int32_t red = randomInt(64, 200);
    Particle::create(x, y, static_cast<float>(angle), TRAIL_SPEED, red, 128, 0);
  }
}

// A gun shot hits the first ship in the list that is close enough, not the
// nearest one.
void hitShip(Shot& s) {
  for (Ship* p : match.ships.snapshot()) {
    if (distance(p->x, p->y, s.x, s.y) >= SHIP_HIT_RADIUS) continue;
    match.shotsHit += 1;
    p->pipAlpha = 1.0f;
    if (p->shieldPoints > 0) {
      ShieldFlash::create(*p, 90 - s.angle);
      p->shieldPoints -= 1;
    } else {
      // A hull at 0 is left for the ships' own update to destroy.
      p->hullPoints -= 1;
      if (p->hullPoints > 0 && match.soundEffectsOn != 0) playSound(hitSound);
    }
    s.remove();
    return;
  }
}

void hitGun(Shot& s) {
  auto gunY = static_cast<float>(screenHeight - 64);
  if (distance(match.gunX, gunY, s.x, s.y) >= GUN_HIT_RADIUS) return;
  s.remove();
  match.defenderLives -= 1;
  match.hitsTaken += 1;
  Explosion::create(static_cast<std::int32_t>(match.gunX), screenHeight - 64);
  if (match.defenderLives <= 0) {
    // The explosion speaks for the last life; no hit sound on top.
    match.screenState = RESULT;
  } else if (match.soundEffectsOn != 0) {
    playSound(hitSound);
  }
}
}  // namespace

void Shot::remove() { match.shots.remove(this); }

void Shot::draw() {
  setDrawStyle(255, 1.0f, 0.0f);
  // The artwork points up.
  gfx().setRotation(static_cast<float>(90 - angle));
  gfx().drawImage(shotImage, kind, x, y);
}

void Shot::move() {
  double step = shotStep(kind);
  double radians = angle * DEGREES;
  x = static_cast<float>(x + std::cos(radians) * step);
  y = static_cast<float>(y - std::sin(radians) * step);
  // Only the top and bottom edges end a shot.
  if (y > static_cast<float>(screenHeight) || y < 0.0f) remove();
}

void Shot::create(float x, float y, std::int32_t angle, std::int32_t kind) {
  if (match.soundEffectsOn != 0) playSound(shotSounds[kind]);
  Shot& s = match.shots.append();
  s.x = x;
  s.y = y;
  s.angle = angle;
  s.kind = kind;
}

void Shot::updateAll() {
  match.shots.walk([](Shot& s) {
    s.draw();
    // A shot that has just left the window still trails and can still hit
    // in this pass; removing it twice is harmless.
    s.move();
    leaveTrail(s);
    if (s.kind == GUN_SHOT) {
      hitShip(s);
    } else {
      hitGun(s);
    }
  });
}
