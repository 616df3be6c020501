#include "computer/ComputerAttacker.h"

ComputerAttacker::ComputerAttacker(std::int32_t strength, std::uint64_t seed)
    : strength_(strength), random_(seed) {}

void ComputerAttacker::begin() {}

void ComputerAttacker::play(Controls& controls) { (void)controls; }
