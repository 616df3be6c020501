// The effect strips: shots (S.png), shield flash and explosion frames.
#pragma once
#include "tools/assets/Canvas.h"

namespace assets {

// The ships' bolt and the defender's bolt, 32 x 32 each.
Image makeShots();
// Six 32 x 32 frames of a shield flaring round a ship.
Image makeShieldFlash();
// Seven 64 x 64 frames of an explosion.
Image makeExplosion();

}  // namespace assets
