#include "effects/ShieldFlash.h"

// Placeholder until shield flashes are built.
void ShieldFlash::remove() {}
void ShieldFlash::create(Ship&, std::int32_t) {}
void ShieldFlash::updateAll() {}
