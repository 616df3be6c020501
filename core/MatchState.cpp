#include <utility>

#include "core/GameState.h"
#include "core/Services.h"

void MatchState::startNewGame() {
  match.particles.clear();
  match.ships.clear();
  match.shots.clear();
  match.shieldFlashes.clear();
  match.explosions.clear();
  match.level = 1;
  match.epBudget = 10;
  match.defenderLives = 3;
  match.bannerAlpha = 1.0f;
  match.screenState = PLANNING;
  // A button still held from the click that started the game must not
  // paint in the planning screen. This frame's snapshot stays as it is.
  input().flushMouse();
}

void MatchState::swapPlayers() {
  std::swap(match.attackerName, match.defenderName);
  std::swap(match.attackerScore, match.defenderScore);
  std::swap(match.attackerComputer, match.defenderComputer);
}
