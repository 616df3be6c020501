#include "battle/Ship.h"

// Placeholder until ships are built.
void Ship::destroy() {}
void Ship::draw() {}
void Ship::fire() {}
void Ship::updateAll() {}
void Ship::deployFleet() {}
void Ship::spawnShip(std::int32_t, std::int32_t, std::int32_t) {}
