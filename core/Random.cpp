/*
 * Seeds and draws from the one engine held in gameState, so each draw moves on the sequence that
 * later callers see.
 */
#include "core/Random.h"

#include <random>

#include "core/GameState.h"

namespace {
std::mt19937_64& engine() { return gameState.randomEngine; }
}  // namespace

void seedRandom(std::uint64_t seed) { engine().seed(seed); }

void seedRandomFromEntropy() {
  std::random_device device;
  // The first draw fills the high 32 bits, the second the low ones.
  std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  seedRandom(seed);
}

double randomReal(double low, double high) {
  double unit = std::generate_canonical<double, 53>(engine());
  double value = low + unit * (high - low);
  // Rounding can land on the upper end; that end is excluded.
  return value < high ? value : low;
}

std::int32_t randomInt(std::int32_t low, std::int32_t high) {
  // An empty range gives low without using up a draw; the distribution itself requires low <=
  // high.
  if (high < low) return low;
  std::uniform_int_distribution<std::int32_t> dist(low, high);
  return dist(engine());
}

std::uint64_t drawSeed() { return engine()(); }
