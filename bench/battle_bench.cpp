// Frame costs with a crowded battle: whole battle frames (update and real
// drawing into the headless backend's offscreen software surface), the
// particles alone, and the object list underneath every kind of object.
//
// Run: build-bench/bench/battle_bench [--benchmark_filter=...]
// Frame benchmarks report the time per frame in milliseconds (a frame is
// due every 16 ms) and frames per second as items_per_second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "battle/Ship.h"
#include "effects/Particle.h"
#include "planning/PlanningScreen.h"
#include "platform/HeadlessBackend.h"
#include "platform/InputState.h"
#include "shell/FrameInput.h"
#include "shell/Game.h"
#include "shell/MatchState.h"
#include "shell/ObjectList.h"
#include "shell/Random.h"
#include "shell/Services.h"
#include "tools/headless/HeadlessGame.h"

namespace {

constexpr std::uint64_t SEED = 20261215;

// A started game on the headless backend; the benchmark stops with a
// message when it cannot start.
class HeadlessGame {
 public:
  HeadlessGame() {
    std::string error;
    game_ = headless::HeadlessGame::start(VORTANOX_DATA_DIR, SEED, error);
    if (!game_) {
      std::fprintf(stderr, "battle_bench: %s\n", error.c_str());
      std::exit(1);
    }
  }
  platform::HeadlessBackend &backend() { return game_->backend(); }

 private:
  std::unique_ptr<headless::HeadlessGame> game_;
};

// Measured frames per benchmark run: every run replays the same battle
// (fixed seed, fixed frame count), so two builds are timed on identical
// work.
constexpr int MEASURED_FRAMES = 600;

// Puts `ships` ships (cycling the classes 1..4) into the plan from the
// bottom-right cell backwards, deploys them as the end of planning does,
// holds the fire key and runs `warmUp` frames.
void startBattle(HeadlessGame &game, int ships, int warmUp) {
  match.particles.clear();
  match.ships.clear();
  match.shots.clear();
  match.shieldFlashes.clear();
  match.explosions.clear();
  game.backend().recording().played.clear();
  seedRandom(SEED);
  for (auto &column : planGrid) {
    for (auto &cell : column) cell = 0;
  }
  for (int i = 0; i < ships; ++i) {
    int cell = GRID_COLUMNS * GRID_ROWS - 1 - i;
    planGrid[cell % GRID_COLUMNS][cell / GRID_COLUMNS] = 1 + i % 4;
  }
  match.level = 1;
  match.defenderLives = 3;
  match.gunX = static_cast<float>(halfWidth);
  match.bannerAlpha = 1.0f;
  match.screenState = BATTLE;
  Ship::deployFleet();
  game.backend().input().pressKey(platform::vk::UP);
  for (int i = 0; i < warmUp && match.screenState == BATTLE; ++i) {
    runFrame();
    match.defenderLives = 3;
  }
}

// Whole battle frames: fleet size, then the frame after deployment where
// measuring starts. From frame 300 the lowest rows are on screen, active,
// trailing and firing; from frame 1300 (full grid) nearly the whole fleet
// is on screen and the lowest row nears the gun line.
void BM_BattleFrame(benchmark::State &state) {
  HeadlessGame game;
  const int ships = static_cast<int>(state.range(0));
  const int warmUp = static_cast<int>(state.range(1));
  startBattle(game, ships, warmUp);
  double liveShips = 0, liveParticles = 0, liveShots = 0, worst = 0;
  int restarts = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    runFrame();
    std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - start;
    worst = std::max(worst, took.count());
    // The gun is hit now and then; it must not lose the battle meanwhile.
    match.defenderLives = 3;
    liveShips += static_cast<double>(match.ships.size());
    liveParticles += static_cast<double>(match.particles.size());
    liveShots += static_cast<double>(match.shots.size());
    if (match.screenState != BATTLE) {
      state.PauseTiming();
      ++restarts;
      startBattle(game, ships, warmUp);
      state.ResumeTiming();
    }
  }
  game.backend().input().releaseKey(platform::vk::UP);
  auto frames = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.counters["worst_ms"] = worst;
  state.counters["ships"] = liveShips / frames;
  state.counters["particles"] = liveParticles / frames;
  state.counters["shots"] = liveShots / frames;
  state.counters["restarts"] = restarts;
}
BENCHMARK(BM_BattleFrame)
    ->ArgNames({"fleet", "from"})
    ->Args({GRID_COLUMNS * GRID_ROWS, 300})
    ->Args({GRID_COLUMNS * GRID_ROWS, 1300})
    ->Args({64, 300})
    ->Iterations(MEASURED_FRAMES)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The result screen after a full-grid battle: the turned background, the
// planet turned by 45 degrees, the texts and the battle's last particles.
// first_ms: the first frame alone (what is prepared once for the screen);
// worst_ms: the slowest of the others.
void BM_ResultFrame(benchmark::State &state) {
  HeadlessGame game;
  startBattle(game, GRID_COLUMNS * GRID_ROWS, 300);
  game.backend().input().releaseKey(platform::vk::UP);
  match.screenState = RESULT;
  double first = -1, worst = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    runFrame();
    std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - start;
    if (first < 0) {
      first = took.count();
    } else {
      worst = std::max(worst, took.count());
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["first_ms"] = first;
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_ResultFrame)
    ->Iterations(MEASURED_FRAMES)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Live particles spread over the window with their ages staggered, so that
// about one in twenty fades out in every frame.
void fillParticles(int count) {
  match.particles.clear();
  for (int i = 0; i < count; ++i) {
    Particle::create(randomInt(0, screenWidth), randomInt(0, screenHeight),
                     static_cast<float>(randomInt(0, 360)), 1.0f,
                     randomInt(0, 255), randomInt(0, 255), randomInt(0, 255));
  }
  int age = 0;
  for (Particle *p : match.particles.snapshot()) {
    p->alpha = 1.0f - 0.05f * static_cast<float>(age);
    age = (age + 1) % 19;
  }
}

void BM_ParticlesUpdate(benchmark::State &state) {
  HeadlessGame game;
  const int count = static_cast<int>(state.range(0));
  seedRandom(SEED);
  fillParticles(count);
  for (auto _ : state) {
    gfx().clear();
    Particle::updateAll();
    // The drawing is queued; this carries it out.
    gfx().present();
    for (auto live = static_cast<int>(match.particles.size()); live < count;
         ++live) {
      Particle::create(randomInt(0, screenWidth), randomInt(0, screenHeight),
                       static_cast<float>(randomInt(0, 360)), 1.0f,
                       randomInt(0, 255), randomInt(0, 255), randomInt(0, 255));
    }
  }
  match.particles.clear();
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ParticlesUpdate)
    ->ArgName("particles")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

struct Item {
  int age = 0;
  float value = 0;
};

// One pass as the objects make it: every object is visited, one in twenty
// removes itself during the visit, and as many new ones are appended after.
void BM_ObjectListChurn(benchmark::State &state) {
  const auto count = static_cast<int>(state.range(0));
  ObjectList<Item> list;
  for (int i = 0; i < count; ++i) list.append().age = i % 20;
  for (auto _ : state) {
    list.walk([&list](Item &item) {
      item.value += 1.0f;
      if (++item.age >= 20) list.remove(&item);
    });
    for (auto live = static_cast<int>(list.size()); live < count; ++live) {
      list.append();
    }
    benchmark::DoNotOptimize(list.size());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ObjectListChurn)
    ->ArgName("objects")
    ->Arg(30000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
