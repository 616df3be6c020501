// What the computer's thinking costs a frame, at the busiest moments: the
// defender before a full grid of ships with its shots and trails, the
// attacker planning the largest budgets. Only the computer's own work is
// timed (manual time); the frame it plays runs untimed between. The
// counters give the mean and the worst frame in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "Scenes.h"
#include "computer/ComputerAttacker.h"
#include "computer/ComputerDefender.h"
#include "computer/Controls.h"

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<headless::HeadlessGame> startGame() {
  std::string error;
  auto game =
      headless::HeadlessGame::start(VORTANOX_DATA_DIR, scenes::SEED, error);
  if (!game) std::abort();
  return game;
}

void playIn(Controls& hands, headless::HeadlessGame& game) {
  for (const platform::InputRecord& r : hands.takeFrame()) game.keys().apply(r);
}

struct Worst {
  double total = 0, worst = 0;
  long frames = 0;
  // Times one frame of the computer's thinking as the iteration's time.
  template <class Think>
  void time(benchmark::State& state, Think&& think) {
    const auto begun = Clock::now();
    think();
    const double seconds =
        std::chrono::duration<double>(Clock::now() - begun).count();
    state.SetIterationTime(seconds);
    total += seconds;
    worst = std::max(worst, seconds);
    ++frames;
  }
  void report(benchmark::State& state) const {
    state.counters["mean_ms"] = frames ? total * 1e3 / frames : 0;
    state.counters["worst_ms"] = worst * 1e3;
  }
};

// The defender at a strength, before a full grid of mixed classes (the
// fleet's lowest ships reach the gun after about 1960 frames).
void BM_DefenderFullGrid(benchmark::State& state) {
  auto game = startGame();
  const auto strength = static_cast<std::int32_t>(state.range(0));
  scenes::startBattle(*game, scenes::REALISTIC);
  ComputerDefender defender(strength, scenes::SEED);
  defender.begin();
  Controls hands;
  Worst frames;
  for (auto _ : state) {
    frames.time(state, [&] { defender.play(hands); });
    playIn(hands, *game);
    game->frame();
    match.defenderLives = scenes::KEPT_LIVES;
    if (match.screenState != BATTLE) {
      hands.releaseAll();
      playIn(hands, *game);
      scenes::startBattle(*game, scenes::REALISTIC);
      defender.begin();
    }
  }
  frames.report(state);
  state.counters["ships"] = static_cast<double>(match.ships.size());
  state.counters["shots"] = static_cast<double>(match.shots.size());
}

// The attacker painting its fleet, each planning's first frame (where the
// fleet is chosen) included, at a level's largest budget.
void BM_AttackerLargeBudget(benchmark::State& state) {
  auto game = startGame();
  const auto strength = static_cast<std::int32_t>(state.range(0));
  Worst frames;
  std::uint64_t seed = scenes::SEED;
  auto openPlanning = [&] {
    for (auto& column : planGrid)
      for (auto& cell : column) cell = 0;
    placedCount = 0;
    selectedClass = 1;
    match.level = 12;
    match.epBudget = 900;
    match.bannerAlpha = 1.0f;
    match.screenState = PLANNING;
  };
  openPlanning();
  std::optional<ComputerAttacker> attacker;
  attacker.emplace(strength, seed);
  Controls hands;
  bool fresh = true;
  for (auto _ : state) {
    frames.time(state, [&] {
      if (fresh) attacker->begin();
      attacker->play(hands);
    });
    fresh = false;
    playIn(hands, *game);
    game->frame();
    if (match.screenState != PLANNING) {
      hands.releaseAll();
      playIn(hands, *game);
      openPlanning();
      attacker.emplace(strength, ++seed);
      fresh = true;
    }
  }
  frames.report(state);
}

BENCHMARK(BM_DefenderFullGrid)
    ->ArgName("strength")
    ->Arg(COMPUTER_LEICHT)
    ->Arg(COMPUTER_SCHWER)
    ->Iterations(1500)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AttackerLargeBudget)
    ->ArgName("strength")
    ->Arg(COMPUTER_LEICHT)
    ->Arg(COMPUTER_SCHWER)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
