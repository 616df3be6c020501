#include "effects/Explosion.h"

// Placeholder until explosions are built.
void Explosion::remove() {}
void Explosion::create(std::int32_t, std::int32_t) {}
void Explosion::updateAll() {}
