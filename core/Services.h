#pragma once
// Short names for the platform services the game code uses every frame.
#include "platform/backend/Backend.h"

inline platform::Graphics& gfx() { return platform::backend().graphics(); }
inline platform::InputState& input() { return platform::backend().input(); }
