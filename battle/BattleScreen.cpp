#include "battle/BattleScreen.h"

#include <string>

#include "battle/ShieldFlash.h"
#include "battle/Ship.h"
#include "battle/Shot.h"
#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "core/Resources.h"
#include "core/Services.h"
#include "effects/Explosion.h"
#include "effects/Particle.h"
#include "platform/input/InputState.h"

namespace {
constexpr float EXHAUST_OFFSET = 32.0f;
constexpr float EXHAUST_SPEED = 0.7f;

std::int32_t gunLineY() { return screenHeight - 64; }

void drawBanner() {
  if (!(match.bannerAlpha > 0.0f)) return;
  auto height = static_cast<float>(screenHeight);
  gfx().setColor(255, 255, 0);
  gfx().setAlpha(match.bannerAlpha);
  drawTextCentred("Level: " + std::to_string(match.level),
                  static_cast<float>(halfWidth), height * 0.2f);
  drawTextCentred(match.defenderName + " ist dran",
                  static_cast<float>(halfWidth), height * 0.3f);
  match.bannerAlpha -= 0.005f;
  gfx().setAlpha(1.0f);
}

void exhaustPuff(float x, double lowAngle, double highAngle) {
  auto angle = static_cast<float>(randomReal(lowAngle, highAngle));
  Particle::create(static_cast<std::int32_t>(x), gunLineY(), angle,
                   EXHAUST_SPEED, 255, 255, 255);
}

void moveGun() {
  platform::InputState& keys = input();
  // Each puff goes out on the side away from the movement, placed before
  // the clamp.
  if (keys.keyDown(platform::vk::LEFT)) {
    match.gunX -= GUN_SPEED;
    exhaustPuff(match.gunX + EXHAUST_OFFSET, -45.0, 45.0);
  }
  if (keys.keyDown(platform::vk::RIGHT)) {
    match.gunX += GUN_SPEED;
    exhaustPuff(match.gunX - EXHAUST_OFFSET, 135.0, 225.0);
  }
  match.gunX = clamp(match.gunX, 0.0f, static_cast<float>(screenWidth));
}

void fireGun() {
  platform::InputState& keys = input();
  for (const FireGroup& group : FIRE_GROUPS) {
    if (!keys.keyDown(group.keys[0]) && !keys.keyDown(group.keys[1])) {
      continue;
    }
    if (match.gunReloadTimer.poll()) {
      ++shotsFired;
      Shot::create(match.gunX, static_cast<float>(gunLineY()), group.angle,
                   GUN_SHOT);
      return;
    }
  }
}

void winLevel() {
  match.level += 1;
  match.defenderLives += 1;
  match.epBudget =
      nextBudget(shotsFired, match.shotsHit, match.hitsTaken, match.level);
  match.hitsTaken = 0;
  shotsFired = 0;
  match.shotsHit = 0;
  // Dropped at once: no further drawing, no sound.
  match.particles.clear();
  match.shots.clear();
  match.shieldFlashes.clear();
  match.explosions.clear();
  match.bannerAlpha = 1.0f;
  match.screenState = PLANNING;
}
}  // namespace

std::int32_t nextBudget(std::int32_t shotsFired, std::int32_t shotsHit,
                        std::int32_t hitsTaken, std::int32_t newLevel) {
  // Single precision on purpose: 7 / 3 rounds below 7/3 and 30 times it
  // truncates to 69. 0 / 0 is NaN and clamps to 0, n / 0 clamps to 3.
  float ratio = static_cast<float>(shotsFired) / static_cast<float>(shotsHit);
  float q = clamp(ratio, 0.0f, 3.0f);
  double product = static_cast<double>(q) *
                   static_cast<double>(hitsTaken * 10 + newLevel * 10);
  return static_cast<std::int32_t>(product);
}

void applyDefeatScore() {
  if (match.levelToBeat == match.level) {
    // The same level lost in both roles: a draw, and the next defeat in
    // any level scores again.
    match.levelToBeat = 0;
  } else if (match.levelToBeat < match.level) {
    match.attackerScore += 1;
    match.levelToBeat = match.level;
  }
}

void battleScreen() {
  setDrawStyle(255, 1.0f, 0.0f);
  // The sky and the planet stand still: drawn once, then put back only
  // where the battle drew over them.
  const std::uint64_t backdrop = layerKey(0);
  if (!gfx().drawLayer(BATTLE_BACKDROP_LAYER, backdrop)) {
    gfx().drawImage(backgroundImage, 0, static_cast<float>(halfWidth),
                    static_cast<float>(halfHeight));
    gfx().drawImage(planetImage, 0, static_cast<float>(halfWidth),
                    static_cast<float>(screenHeight) * 1.1f);
    gfx().keepLayer(BATTLE_BACKDROP_LAYER, backdrop);
  }

  drawBanner();

  Particle::updateAll();
  Ship::updateAll();
  Shot::updateAll();
  ShieldFlash::updateAll();
  Explosion::updateAll();

  // A ship past the gun line or the last life lost in this frame.
  if (match.screenState == RESULT) applyDefeatScore();

  setDrawStyle(255, 1.0f, 0.0f);
  drawPipRow(match.defenderLives, halfWidth, screenHeight - 6, 0);

  // Drawn where the gun was before this frame's movement.
  setDrawStyle(255, 1.0f, 0.0f);
  gfx().drawImage(gunImage, 0, match.gunX, static_cast<float>(gunLineY()));

  moveGun();
  fireGun();

  // keyHits: a held S toggles once.
  if (input().keyHits(platform::vk::KEY_S) > 0) {
    match.soundEffectsOn = match.soundEffectsOn != 0 ? 0 : 1;
  }

  // Runs after the defeat bookkeeping, so a defeat in the frame that
  // empties the fleet still wins the level.
  if (match.ships.empty()) winLevel();
}
