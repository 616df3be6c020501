/*
 * Reset assigns in place, so references to the fields stay valid.
 */
#include "core/GameState.h"

GameState gameState;

void resetGameState() { gameState = GameState{}; }
