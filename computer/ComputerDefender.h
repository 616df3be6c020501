#pragma once
// The computer in the defender's seat: in the battle it looks at what the
// screen shows (the ships, the shots, the gun) and works the arrow and fire
// keys.
#include <cstdint>
#include <random>

#include "computer/Controls.h"

class ComputerDefender {
 public:
  ComputerDefender(std::int32_t strength, std::uint64_t seed);

  // A battle has just opened: called before the first play() of it.
  void begin();
  // One frame of the battle, before the screen runs.
  void play(Controls& controls);

 private:
  std::int32_t strength_;
  std::mt19937_64 random_;
};
