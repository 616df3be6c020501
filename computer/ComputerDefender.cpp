#include "computer/ComputerDefender.h"

ComputerDefender::ComputerDefender(std::int32_t strength, std::uint64_t seed)
    : strength_(strength), random_(seed) {}

void ComputerDefender::begin() {}

void ComputerDefender::play(Controls& controls) { (void)controls; }
