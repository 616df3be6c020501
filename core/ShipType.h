#pragma once
// The four classes of attacking ship.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct ShipType {
  std::string name;
  std::int32_t id = 0;
  std::int32_t hullPoints = 0;
  std::int32_t shieldPoints = 0;
  std::int32_t fireInterval = 0;  // ms; 0 or less: never fires
  bool tripleShot = false;
  std::int32_t cost = 0;      // EP
  std::int32_t minLevel = 0;  // first level in which it is offered
  bool active = false;        // used by ships in flight only

  static void buildCatalogue();
};
