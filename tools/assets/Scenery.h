// The scenery: the background (BG.png), Mars (P.png) and the asteroid.
#pragma once
#include "tools/assets/Canvas.h"

namespace assets {

// Deep space with nebula wisps and stars, opaque.
Image makeBackground();
// Mars with its thin atmosphere, on a transparent square.
Image makePlanet();
// The asteroid's colour at a point of its 32 x 32 cell.
Color asteroid(float x, float y);

}  // namespace assets
