#include <utility>

#include "core/GameState.h"
#include "core/Services.h"

void MatchState::startNewGame() {
  setUpNewGame();
  // A button still held from the click that started the game must not
  // paint in the planning screen. This frame's snapshot stays as it is.
  input().flushMouse();
}

void MatchState::setUpNewGame() {
  clearObjects();
  match.level = 1;
  match.epBudget = 10;
  match.defenderLives = 3;
  match.bannerAlpha = 1.0f;
  match.screenState = PLANNING;
}

void MatchState::swapPlayers() {
  std::swap(match.attackerName, match.defenderName);
  std::swap(match.attackerScore, match.defenderScore);
  std::swap(match.attackerComputer, match.defenderComputer);
}

void MatchState::resetLeftovers() {
  gameState.planning = PlanningState{};
  gameState.nameEntry = NameEntryState{};
  shotsFired = 0;
  match.editedPlayer = 0;
  match.gunX = 0;
  // As start-up makes it: due at once (the battle's GUN_RELOAD_MS).
  match.gunReloadTimer = IntervalTimer::create(250, 0);
  match.shotsHit = 0;
  match.hitsTaken = 0;
}

void MatchState::clearObjects() {
  match.particles.clear();
  match.ships.clear();
  match.shots.clear();
  match.shieldFlashes.clear();
  match.explosions.clear();
}

KeptPlayers KeptPlayers::keep() {
  KeptPlayers k;
  k.attackerName = match.attackerName;
  k.defenderName = match.defenderName;
  k.attackerScore = match.attackerScore;
  k.defenderScore = match.defenderScore;
  k.levelToBeat = match.levelToBeat;
  k.attackerComputer = match.attackerComputer;
  k.defenderComputer = match.defenderComputer;
  return k;
}

void KeptPlayers::giveBack() const {
  match.attackerName = attackerName;
  match.defenderName = defenderName;
  match.attackerScore = attackerScore;
  match.defenderScore = defenderScore;
  match.levelToBeat = levelToBeat;
  match.attackerComputer = attackerComputer;
  match.defenderComputer = defenderComputer;
}
