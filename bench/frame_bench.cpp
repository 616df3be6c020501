// Frame costs of the real game code, logic and drawing, on the headless
// backend (the same drawing code the window uses, into an offscreen
// software surface), for the scenes the game must hold its pace in:
//
//   menu       the main menu
//   typical    a battle of 24 ships of all classes
//   realistic  a full 16 x 24 grid of Aufklärer
//   absolute   a full grid of Kreuzer, all firing their triple volleys
//
// each drawn the usual way (path:1) and the straightforward way (path:0,
// every copy and particle handed to SDL as it is), and the worst cases
// also with the logic alone (path:2, nothing drawn). The battles are
// measured at their steady state: the fleet on screen, trails and shots at
// their peak; the defender sweeps and fires and is kept alive.
//
// Counters: median_ms and p99_ms per frame (a frame is due every 16 ms),
// and the live ships, shots and particles, averaged over the frames.
//
// Run: build/bench/frame_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "battle/Ship.h"
#include "effects/Particle.h"
#include "planning/PlanningScreen.h"
#include "platform/Graphics.h"
#include "platform/InputState.h"
#include "shell/FrameInput.h"
#include "shell/Game.h"
#include "shell/MatchState.h"
#include "shell/Random.h"
#include "shell/Services.h"
#include "tools/headless/HeadlessGame.h"

namespace {

constexpr std::uint64_t SEED = 20261215;
constexpr int MEASURED_FRAMES = 600;
// The worst cases are measured over their peak, replayed twice.
constexpr int WORST_FRAMES = 500;

// The gun's lives, restored after every frame: enough that a frame with
// several hits does not end the battle being measured.
constexpr int KEPT_LIVES = 6;

enum Path { STRAIGHTFORWARD = 0, USUAL = 1, LOGIC_ONLY = 2 };

std::unique_ptr<headless::HeadlessGame> startGame() {
  std::string error;
  auto game = headless::HeadlessGame::start(VORTANOX_DATA_DIR, SEED, error);
  if (!game) {
    std::fprintf(stderr, "frame_bench: %s\n", error.c_str());
    std::exit(1);
  }
  return game;
}

void choosePath(headless::HeadlessGame& game, int path) {
  game.graphics().setStraightforward(path == STRAIGHTFORWARD);
  game.graphics().setDrawingEnabled(path != LOGIC_ONLY);
}

struct Battle {
  int shipClass;  // 0: the four classes in turn
  int ships;
  int warmUp;  // frames from deployment to the steady state
};

const Battle TYPICAL{0, 24, 420};
// A full grid lands about 1960 frames after deployment; its trails and
// shots peak in the last 250 frames before that.
const Battle REALISTIC{1, GRID_COLUMNS* GRID_ROWS, 1700};
const Battle ABSOLUTE{4, GRID_COLUMNS* GRID_ROWS, 1700};

// The defender's keys for frame i: fire upwards all the time and sweep
// from side to side.
void defend(platform::InputState& keys, int i) {
  keys.pressKey(platform::vk::UP);
  const bool left = (i / 60) % 2 == 0;
  keys.releaseKey(left ? platform::vk::RIGHT : platform::vk::LEFT);
  keys.pressKey(left ? platform::vk::LEFT : platform::vk::RIGHT);
}

// Deploys the fleet into the lowest rows, as the end of planning does, and
// runs the warm-up with everything drawn (so every path meets the same
// kept pictures).
void startBattle(headless::HeadlessGame& game, const Battle& battle) {
  match.particles.clear();
  match.ships.clear();
  match.shots.clear();
  match.shieldFlashes.clear();
  match.explosions.clear();
  seedRandom(SEED);
  for (auto& column : planGrid) {
    for (auto& cell : column) cell = 0;
  }
  for (int i = 0; i < battle.ships; ++i) {
    const int cell = GRID_COLUMNS * GRID_ROWS - 1 - i;
    planGrid[cell % GRID_COLUMNS][cell / GRID_COLUMNS] =
        battle.shipClass ? battle.shipClass : 1 + i % 4;
  }
  match.level = 6;
  match.defenderLives = KEPT_LIVES;
  match.gunX = static_cast<float>(halfWidth);
  match.bannerAlpha = 1.0f;
  match.screenState = BATTLE;
  Ship::deployFleet();
  for (int i = 0; i < battle.warmUp && match.screenState == BATTLE; ++i) {
    defend(game.keys(), i);
    game.frame();
    match.defenderLives = KEPT_LIVES;
  }
}

struct FrameStats {
  std::vector<double> times;
  double ships = 0, shots = 0, particles = 0;

  void report(benchmark::State& state) {
    std::sort(times.begin(), times.end());
    auto at = [this](double q) {
      return times[std::min(times.size() - 1,
                            static_cast<std::size_t>(q * times.size()))];
    };
    const auto n = static_cast<double>(times.size());
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["ships"] = ships / n;
    state.counters["shots"] = shots / n;
    state.counters["particles"] = particles / n;
  }
};

// Times one frame of the real loop; the headless clock moves on 16 ms.
double timedFrame(headless::HeadlessGame& game, benchmark::State& state) {
  const auto start = std::chrono::steady_clock::now();
  game.frame();
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  state.SetIterationTime(took.count());
  return took.count() * 1000.0;
}

void BM_Menu(benchmark::State& state) {
  auto game = startGame();
  choosePath(*game, static_cast<int>(state.range(0)));
  game->keys().moveMouse(halfWidth, layoutPosition(screenHeight, 0.3f));
  FrameStats stats;
  for (auto _ : state) {
    stats.times.push_back(timedFrame(*game, state));
    stats.particles += static_cast<double>(match.particles.size());
  }
  stats.report(state);
}
BENCHMARK(BM_Menu)
    ->ArgName("path")
    ->Arg(STRAIGHTFORWARD)
    ->Arg(USUAL)
    ->Iterations(MEASURED_FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void runBattle(benchmark::State& state, const Battle& battle) {
  auto game = startGame();
  startBattle(*game, battle);
  choosePath(*game, static_cast<int>(state.range(0)));
  FrameStats stats;
  int frame = battle.warmUp, restarts = 0;
  for (auto _ : state) {
    defend(game->keys(), frame++);
    stats.times.push_back(timedFrame(*game, state));
    match.defenderLives = KEPT_LIVES;
    stats.ships += static_cast<double>(match.ships.size());
    stats.shots += static_cast<double>(match.shots.size());
    stats.particles += static_cast<double>(match.particles.size());
    if (match.screenState != BATTLE) {
      // The fleet was beaten or landed: the same battle again.
      ++restarts;
      choosePath(*game, USUAL);
      startBattle(*game, battle);
      choosePath(*game, static_cast<int>(state.range(0)));
      frame = battle.warmUp;
    }
  }
  stats.report(state);
  state.counters["restarts"] = restarts;
}

void BM_TypicalBattle(benchmark::State& state) { runBattle(state, TYPICAL); }
void BM_RealisticWorst(benchmark::State& state) { runBattle(state, REALISTIC); }
void BM_AbsoluteWorst(benchmark::State& state) { runBattle(state, ABSOLUTE); }

BENCHMARK(BM_TypicalBattle)
    ->ArgName("path")
    ->Arg(STRAIGHTFORWARD)
    ->Arg(USUAL)
    ->Iterations(MEASURED_FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealisticWorst)
    ->ArgName("path")
    ->Arg(STRAIGHTFORWARD)
    ->Arg(USUAL)
    ->Arg(LOGIC_ONLY)
    ->Iterations(WORST_FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbsoluteWorst)
    ->ArgName("path")
    ->Arg(STRAIGHTFORWARD)
    ->Arg(USUAL)
    ->Arg(LOGIC_ONLY)
    ->Iterations(WORST_FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// How the particle pass grows with the number of particles: live particles
// spread over the window with their ages staggered, so that about one in
// twenty fades out in every frame and is replaced.
void BM_Particles(benchmark::State& state) {
  auto game = startGame();
  const auto count = static_cast<int>(state.range(0));
  choosePath(*game, static_cast<int>(state.range(1)));
  seedRandom(SEED);
  auto spawn = [] {
    Particle::create(randomInt(0, screenWidth), randomInt(0, screenHeight),
                     static_cast<float>(randomInt(0, 360)), 1.0f,
                     randomInt(0, 255), randomInt(0, 255), randomInt(0, 255));
  };
  match.particles.clear();
  for (int i = 0; i < count; ++i) spawn();
  int age = 0;
  for (Particle* p : match.particles.snapshot()) {
    p->alpha = 1.0f - 0.05f * static_cast<float>(age);
    age = (age + 1) % 19;
  }
  FrameStats stats;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    gfx().clear();
    Particle::updateAll();
    gfx().present();
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    stats.times.push_back(took.count() * 1000.0);
    stats.particles += static_cast<double>(match.particles.size());
    for (auto live = static_cast<int>(match.particles.size()); live < count;
         ++live) {
      spawn();
    }
  }
  match.particles.clear();
  stats.report(state);
}
BENCHMARK(BM_Particles)
    ->ArgNames({"particles", "path"})
    ->ArgsProduct({{1000, 10000, 40000}, {STRAIGHTFORWARD, USUAL}})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
