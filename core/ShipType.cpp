/*
 * Fills the catalogue with one newly made ShipType per row of a fixed table. The id is the row
 * index plus 1, so "Aufklärer" in row 0 gets id 1.
 */
#include "core/ShipType.h"

#include "core/GameState.h"

namespace {
struct ClassRow {
  const char* name;
  std::int32_t hullPoints, shieldPoints, fireInterval;
  bool tripleShot;
  std::int32_t cost, minLevel;
};

constexpr ClassRow CLASSES[4] = {
    {"Aufklärer", 1, 1, 5000, false, 2, 1},
    {"Asteroid", 4, 0, -1, false, 5, 3},
    {"Jäger", 2, 3, 3000, false, 8, 4},
    {"Kreuzer", 5, 5, 5000, true, 15, 6},
};
}  // namespace

void ShipType::buildCatalogue() {
  for (int i = 0; i < 4; ++i) {
    auto type = std::make_unique<ShipType>();
    const ClassRow& row = CLASSES[i];
    type->name = row.name;
    type->id = i + 1;
    type->hullPoints = row.hullPoints;
    type->shieldPoints = row.shieldPoints;
    type->fireInterval = row.fireInterval;
    type->tripleShot = row.tripleShot;
    type->cost = row.cost;
    type->minLevel = row.minLevel;
    // active keeps its default of false, as only ships in flight use it.
    catalogue[i] = std::move(type);
  }
}
