#include "battle/Ship.h"

#include <optional>

#include "battle/Shot.h"
#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "core/Resources.h"
#include "core/Services.h"
#include "effects/Explosion.h"
#include "effects/Particle.h"

namespace {
constexpr float ACTIVATION_Y = 8.0f;
constexpr float SHIELD_REGEN = 0.004f;  // 250 frames per shield point
constexpr float PIP_FADE = 0.008f;      // 125 frames to invisible
constexpr float PIP_SCALE = 0.4f;
constexpr float TRAIL_SPEED = 0.5f;
constexpr std::int32_t CELL = 32;

// One red exhaust puff drifting up behind the sinking ship.
void trailParticle(float x, float y) {
  auto angle = static_cast<float>(randomReal(45.0, 135.0));
  Particle::create(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                   angle, TRAIL_SPEED, 255, 0, 0);
}

void leaveTrail(const Ship& s) {
  switch (s.id) {
    case 1:
    case 3:
      trailParticle(s.x, s.y - 15.0f);
      break;
    case 4:
      trailParticle(s.x + 6.0f, s.y - 10.0f);
      trailParticle(s.x - 6.0f, s.y - 10.0f);
      break;
    default:  // the Asteroid has no engine
      break;
  }
}
}  // namespace

void Ship::destroy() {
  Explosion::create(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
  match.ships.remove(this);
}

void Ship::draw() {
  setDrawStyle(255, 1.0f, 0.0f);
  gfx().drawImage(shipImage, id - 1, x, y);

  setDrawStyle(255, PIP_SCALE, 0.0f);
  gfx().setAlpha(pipAlpha);
  auto pipX = static_cast<std::int32_t>(x);
  auto pipY = static_cast<std::int32_t>(y);
  drawPipRow(hullPoints, pipX, pipY, 0);
  // Leaves the shield blue as the drawing colour, even with no pips.
  drawPipRow(shieldPoints, pipX, pipY, 1);
  gfx().setAlpha(1.0f);

  if (shieldRegen != 0.0f) {
    gfx().setScale(1.0f, 1.0f);
    gfx().fillRect(x - 8.0f, y - 18.0f, 16.0f * shieldRegen, 4.0f);
  }
}

void Ship::fire() {
  Shot::create(x, y, 270, SHIP_SHOT);
  if (tripleShot) {
    Shot::create(x, y, 267, SHIP_SHOT);
    Shot::create(x, y, 273, SHIP_SHOT);
  }
}

void Ship::updateAll() {
  match.ships.walk([](Ship& s) {
    s.y += SINK_SPEED;

    if (!s.active && s.y > ACTIVATION_Y) {
      s.active = true;
      if (s.fireTimer) {
        std::int32_t interval = s.fireTimer->interval;
        s.fireTimer->delayNext(randomInt(interval / 10, interval / 2));
      }
    }

    s.draw();

    if (s.active) {
      if (s.shieldPoints < s.maxShieldPoints) {
        s.shieldRegen += SHIELD_REGEN;
      } else if (s.pipAlpha > 0.0f) {
        s.pipAlpha -= PIP_FADE;
      }
      if (s.shieldRegen >= 1.0f) {
        s.shieldRegen = 0.0f;
        s.shieldPoints += 1;
      }
      leaveTrail(s);
      if (s.fireTimer && s.fireTimer->poll()) s.fire();
    }

    // The gun line is tested before the destruction, so a ship that dies
    // while crossing it still ends the game.
    if (s.y > static_cast<float>(screenHeight - 64)) {
      match.screenState = RESULT;
    }
    if (s.hullPoints <= 0) s.destroy();
  });
}

void Ship::deployFleet() {
  // Shifts the formation down until its lowest occupied row is the last.
  std::optional<std::int32_t> offset;
  for (std::int32_t row = GRID_ROWS - 1; row >= 0; --row) {
    for (std::int32_t column = GRID_COLUMNS - 1; column >= 0; --column) {
      std::int32_t id = planGrid[column][row];
      if (id <= 0) continue;
      if (!offset) offset = GRID_ROWS - 1 - row;
      spawnShip(id - 1, column * CELL + CELL / 2,
                (row + *offset) * CELL + CELL / 2);
      planGrid[column][row] = 0;
    }
  }
  // The grid was read bottom-up and right to left: back to reading order.
  match.ships.reverse();
}

void Ship::spawnShip(std::int32_t catalogueIndex, std::int32_t x,
                     std::int32_t y) {
  Ship& s = match.ships.append();
  s.x = static_cast<float>(x);
  s.y = static_cast<float>(y - screenHeight);
  const ShipType& type = *catalogue[catalogueIndex];
  s.name = type.name;
  s.id = type.id;
  s.hullPoints = type.hullPoints;
  s.shieldPoints = type.shieldPoints;
  s.maxShieldPoints = type.shieldPoints;
  if (type.fireInterval > 0) {
    s.fireTimer = IntervalTimer::create(type.fireInterval, 0);
  }
  s.tripleShot = type.tripleShot;
}
