#pragma once
// The computer in the attacker's seat: in the planning screen it looks at
// what the screen shows (the level, the EP left, the classes in the bar,
// the grid) and paints a fleet with the mouse, then clicks the finish
// button.
#include <cstdint>
#include <random>

#include "computer/Controls.h"

class ComputerAttacker {
 public:
  ComputerAttacker(std::int32_t strength, std::uint64_t seed);

  // A planning has just opened: called before the first play() of it.
  void begin();
  // One frame of the planning screen, before the screen runs.
  void play(Controls& controls);

 private:
  std::int32_t strength_;
  std::mt19937_64 random_;
};
