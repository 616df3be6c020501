#include "battle/ShieldFlash.h"

#include "battle/Ship.h"
#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/Resources.h"
#include "core/Services.h"

namespace {
constexpr std::int32_t STEP_MS = 50;
constexpr std::int32_t LAST_FRAME = 5;
constexpr int LAYERS = 6;  // each copy adds its light again
}  // namespace

void ShieldFlash::remove() { match.shieldFlashes.remove(this); }

void ShieldFlash::create(Ship& ship, std::int32_t rotation) {
  if (match.soundEffectsOn != 0) playSound(shieldSound);
  ShieldFlash& f = match.shieldFlashes.append();
  // Due at once: frame 0 is never shown.
  f.stepTimer = IntervalTimer::create(STEP_MS, 0);
  // Shared, so a ship destroyed while the flash plays stays valid.
  f.ship = ship.shared_from_this();
  f.rotation = rotation;
  f.frame = 0;
}

void ShieldFlash::updateAll() {
  match.shieldFlashes.walk([](ShieldFlash& f) {
    if (f.stepTimer.poll()) {
      f.frame += 1;
      if (f.frame > LAST_FRAME) {
        f.remove();
        return;
      }
    }
    setDrawStyle(255, 1.0f, static_cast<float>(f.rotation));
    gfx().setBlend(platform::BlendMode::ADDITIVE);
    for (int i = 0; i < LAYERS; ++i) {
      gfx().drawImage(shieldFlashImage, f.frame, f.ship->x, f.ship->y);
    }
    gfx().setBlend(platform::BlendMode::ALPHA);
  });
}
