// The ships strip (as.png) and the defender's turret (ds.png).
#pragma once
#include "tools/assets/Canvas.h"

namespace assets {

// Scout, asteroid, fighter and cruiser, 32 x 32 each, flying down.
Image makeShips();
// The defender's turret, 48 x 48, pointing up.
Image makeDefender();

}  // namespace assets
