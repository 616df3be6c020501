#pragma once
// Short names for the platform services the game code uses every frame.
#include "platform/backend/Backend.h"

inline platform::Graphics& gfx() { return platform::backend().graphics(); }

// The input the game reads: the backend's, or in a network match the
// input both games play (see useGameInput).
inline platform::InputState*& gameInputOverride() {
  static platform::InputState* override = nullptr;
  return override;
}
inline platform::InputState& input() {
  platform::InputState* override = gameInputOverride();
  return override ? *override : platform::backend().input();
}
// Null gives the game the backend's input again.
inline void useGameInput(platform::InputState* state) {
  gameInputOverride() = state;
}
