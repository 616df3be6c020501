// Frame costs of the real game code, logic and drawing, on the headless
// backend (the same drawing code the window uses, into an offscreen
// software surface), for the scenes the game must hold its pace in:
//
//   menu       the main menu
//   typical    a battle of 24 ships of all classes
//   realistic  a full 16 x 24 grid of Aufklärer
//   absolute   a full grid of Kreuzer, all firing their triple volleys
//   result     the result screen after a full-grid battle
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
#include "bench/Scenes.h"
#include "core/GameState.h"
#include "core/ObjectList.h"
#include "core/Random.h"
#include "core/Services.h"
#include "effects/Particle.h"
#include "planning/PlanningScreen.h"
#include "platform/drawing/Graphics.h"
#include "platform/input/InputState.h"
#include "platform/pixels/FrameScaler.h"
#include "platform/pixels/PixelKernels.h"
#include "shell/Game.h"
#include "tools/headless/HeadlessGame.h"

namespace {

using namespace scenes;
constexpr int MEASURED_FRAMES = 600;
// The worst cases are measured over their peak, replayed twice.
constexpr int WORST_FRAMES = 500;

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

// The result screen after a full-grid battle: the turned background, the
// planet turned by 45 degrees, the texts and the battle's last particles.
// first_ms: the first frame alone (what is prepared once for the screen).
void BM_ResultFrame(benchmark::State& state) {
  auto game = startGame();
  startBattle(*game, Battle{0, GRID_COLUMNS * GRID_ROWS, 300});
  game->keys().releaseKey(platform::vk::UP);
  match.screenState = RESULT;
  FrameStats stats;
  double first = -1;
  for (auto _ : state) {
    const double ms = timedFrame(*game, state);
    if (first < 0) first = ms;
    stats.times.push_back(ms);
  }
  stats.report(state);
  state.counters["first_ms"] = first;
}
BENCHMARK(BM_ResultFrame)
    ->Iterations(MEASURED_FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

struct Item {
  int age = 0;
  float value = 0;
};

// The list under every kind of object, as the objects use it: every object
// is visited, one in twenty removes itself during the visit, and as many
// new ones are appended after.
void BM_ObjectListChurn(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  ObjectList<Item> list;
  for (int i = 0; i < count; ++i) list.append().age = i % 20;
  for (auto _ : state) {
    list.walk([&list](Item& item) {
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

// The finished 512 x 800 frame scaled into the window once per frame, at
// the sizes a 1366 x 768 laptop, a 1024 x 700 screen and a 1920 x 1080
// fullscreen show it at.
void BM_ScaleFrame(benchmark::State& state) {
  const int sw = 512, sh = 800;
  const auto tw = static_cast<int>(state.range(0));
  const auto th = static_cast<int>(state.range(1));
  std::vector<std::uint32_t> source(static_cast<std::size_t>(sw) * sh);
  std::uint32_t seed = 1;
  for (auto& pixel : source) pixel = seed = seed * 1664525u + 1013904223u;
  std::vector<std::uint32_t> target(static_cast<std::size_t>(tw) * th);
  std::vector<std::uint32_t> scratch;
  platform::FrameScaler scaler;
  scaler.setSizes(sw, sh, tw, th);
  for (auto _ : state) {
    scaler.scaleRows(reinterpret_cast<const std::uint8_t*>(source.data()),
                     sw * 4, reinterpret_cast<std::uint8_t*>(target.data()),
                     tw * 4, 0, th, scratch);
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_ScaleFrame)
    ->ArgNames({"width", "height"})
    ->Args({491, 768})
    ->Args({448, 700})
    ->Args({691, 1080})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // VORTANOX_SIMD=AVX2 (or SSE4, SCALAR...) runs the pixel kernels on
  // another instruction set than the best, for comparing figures.
  if (const char* forced = std::getenv("VORTANOX_SIMD")) {
    if (!platform::pixels::forceSimdTarget(forced)) {
      std::fprintf(stderr, "VORTANOX_SIMD: no instruction set %s here\n",
                   forced);
      return 1;
    }
  }
  // The instruction set the pixel kernels run on, for comparing figures.
  std::printf("SIMD target: %s\n", platform::pixels::simdTarget());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
