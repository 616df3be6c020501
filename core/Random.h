#pragma once
// The game's one random generator.
#include <cstdint>

void seedRandom(std::uint64_t seed);
// Seeds from the operating system's entropy source.
void seedRandomFromEntropy();
// Uniform real in [low, high): may be low, never high.
double randomReal(double low, double high);
// Uniform integer from low to high, both included.
std::int32_t randomInt(std::int32_t low, std::int32_t high);
// A fresh seed drawn from the generator itself: random in a game seeded
// from entropy, the same in a game seeded alike.
std::uint64_t drawSeed();
