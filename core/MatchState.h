#pragma once
// The one record through which the screens and the game objects talk.
#include <cstdint>
#include <string>

#include "core/DenseList.h"
#include "core/IntervalTimer.h"
#include "core/ObjectList.h"
#include "core/ScreenState.h"
#include "core/Seats.h"

// The player's own names, scores, level to beat and seats, kept aside while
// a match of others (a network match, a replay) plays in their place.
struct KeptPlayers {
  std::string attackerName, defenderName;
  std::int32_t attackerScore = 0, defenderScore = 0, levelToBeat = 0;
  std::int32_t attackerComputer = PERSON, defenderComputer = PERSON;

  static KeptPlayers keep();
  void giveBack() const;
};

// The battle's object types; the lists only hold them, so their headers
// (which use this record) are not needed here.
struct Ship;
struct Shot;
struct ShieldFlash;
struct Explosion;
struct Particle;

struct MatchState {
  // Players and match. Names are UTF-8; every character fits in one byte
  // of the settings file (codes up to 255).
  std::string attackerName = "Spieler 1";
  std::string defenderName = "Spieler 2";
  std::int32_t attackerScore = 0;
  std::int32_t defenderScore = 0;
  std::int32_t levelToBeat = 0;
  std::int32_t editedPlayer = 0;
  std::int32_t soundEffectsOn = 1;
  // Who sits in each seat: PERSON, or the computer at a strength (see
  // Seats.h). Moves with the name when the players swap.
  std::int32_t attackerComputer = PERSON;
  std::int32_t defenderComputer = PERSON;

  // Game progress.
  ScreenState screenState = MENU;
  std::int32_t level = 0;
  std::int32_t epBudget = 0;
  std::int32_t defenderLives = 0;
  float bannerAlpha = 0;

  // Battle.
  float gunX = 0;
  IntervalTimer gunReloadTimer;
  std::int32_t shotsHit = 0;
  std::int32_t hitsTaken = 0;

  // Game objects.
  ObjectList<Ship> ships;
  ObjectList<Shot> shots;
  ObjectList<ShieldFlash> shieldFlashes;
  ObjectList<Explosion> explosions;
  DenseList<Particle> particles;  // tens of thousands: held in one block

  // Level 1 in the planning screen; names, scores and levelToBeat stay.
  static void startNewGame();
  // The same without touching the input (a replay sets that itself).
  static void setUpNewGame();
  // Everything a match's frames read that the frames before it may have
  // left behind (the planning grid and tool, the name entry, the gun and
  // its counts), as a fresh start has it; names, scores, seats and the
  // level to beat stay. A network match and a replay begin
  // here, so that both games, or the game and its replay, begin alike.
  static void resetLeftovers();
  // Exchanges the names and the scores together, and who plays them.
  static void swapPlayers();
  // Every ship, shot and effect gone.
  static void clearObjects();
};
