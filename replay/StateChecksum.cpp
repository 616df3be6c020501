/*
 * Boils the game's state down to 32 bits, so that two runs can be compared by one number.
 * stateChecksum feeds the match, the planning and name entry values, the live objects and the
 * frame's input through one Hash, field by field. The order of the calls is part of the result:
 * adding, dropping or moving one changes the value, and recordings made before no longer agree.
 */
#include "replay/StateChecksum.h"

#include <cstring>
#include <string>

#include "battle/BattleScreen.h"
#include "battle/ShieldFlash.h"
#include "battle/Ship.h"
#include "battle/Shot.h"
#include "core/GameState.h"
#include "effects/Explosion.h"
#include "effects/Particle.h"
#include "planning/PlanningScreen.h"
#include "screens/NameEntry.h"

namespace {

class Hash {
 public:
  // Hashes the value's bytes as they lie in memory, so T should be a plain number without padding.
  // Strings and timers take the overloads below, which win over the template.
  template <class T>
  void add(const T &value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) mix(b);
  }
  void add(const std::string &text) {
    // The length goes first, so that "ab" then "c" differs from "a" then "bc".
    add(text.size());
    for (unsigned char b : text) mix(b);
  }
  void add(const IntervalTimer &timer) {
    // As 32 bits, the width recordings were made with; recorded clocks
    // stay far below 2^31.
    add(static_cast<std::int32_t>(timer.startTime));
    add(timer.interval);
  }
  std::uint32_t value() const {
    // Folds the upper half into the lower, so all 64 bits count.
    return static_cast<std::uint32_t>(h_ ^ (h_ >> 32));
  }

 private:
  void mix(unsigned char b) {
    h_ ^= b;
    h_ *= 0x100000001b3ull;
  }
  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

}  // namespace

std::uint32_t stateChecksum(bool withSound) {
  Hash h;
  h.add(match.attackerName);
  h.add(match.defenderName);
  h.add(match.attackerScore);
  h.add(match.defenderScore);
  h.add(match.levelToBeat);
  h.add(match.editedPlayer);
  if (withSound) h.add(match.soundEffectsOn);
  h.add(static_cast<std::int32_t>(match.screenState));
  h.add(match.level);
  h.add(match.epBudget);
  h.add(match.defenderLives);
  h.add(match.bannerAlpha);
  h.add(match.gunX);
  h.add(match.gunReloadTimer);
  h.add(match.shotsHit);
  h.add(match.hitsTaken);
  h.add(shotsFired);
  for (const auto &column : planGrid)
    for (std::int32_t cell : column) h.add(cell);
  h.add(selectedClass);
  h.add(placedCount);
  h.add(editBuffer.size());
  for (char16_t unit : editBuffer) h.add(unit);
  h.add(loadPending);
  h.add(clearOnBackspace);
  h.add(caretVisible);
  // Objects are hashed in the snapshot's order: the same ships in another order give another
  // value.
  for (const Ship *s : match.ships.snapshot()) {
    h.add(s->id);
    h.add(s->x);
    h.add(s->y);
    h.add(s->hullPoints);
    h.add(s->shieldPoints);
    h.add(s->shieldRegen);
    h.add(s->pipAlpha);
    h.add(s->active);
    // A ship without a timer adds nothing here.
    if (s->fireTimer) h.add(*s->fireTimer);
  }
  for (const Shot *s : match.shots.snapshot()) {
    h.add(s->x);
    h.add(s->y);
    h.add(s->angle);
    h.add(s->kind);
  }
  for (const ShieldFlash *f : match.shieldFlashes.snapshot()) {
    h.add(f->stepTimer);
    h.add(f->frame);
    h.add(f->rotation);
  }
  for (const Explosion *e : match.explosions.snapshot()) {
    h.add(e->stepTimer);
    h.add(e->frame);
    h.add(e->x);
    h.add(e->y);
  }
  for (const Particle *p : match.particles.snapshot()) {
    h.add(p->x);
    h.add(p->y);
    h.add(p->angle);
    h.add(p->alpha);
    h.add(p->red);
    h.add(p->green);
    h.add(p->blue);
  }
  h.add(frameInput.frameClock);
  h.add(frameInput.mouseX);
  h.add(frameInput.mouseY);
  h.add(frameInput.mouseHits);
  h.add(frameInput.mouseDowns);
  return h.value();
}
