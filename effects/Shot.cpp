#include "effects/Shot.h"

// Placeholder until shots are built.
void Shot::remove() {}
void Shot::draw() {}
void Shot::move() {}
void Shot::create(float, float, std::int32_t, std::int32_t) {}
void Shot::updateAll() {}
