#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/GameState.h"

// Its buffer and caret are kept in the game state from one visit to the
// next.

void nameEntryScreen();
