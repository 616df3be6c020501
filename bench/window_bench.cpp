// The game's frames in a real window, as players get them: the real window
// backend (renderer chosen as the game chooses it, every frame presented to
// the display) with scripted input. Needs a display; bench/window_figures.sh
// starts one on Xvfb.
//
// First, in the fresh process, the first frame of every screen and of the
// first explosion (what a screen makes on first use lands there). Then two
// figures per scene:
//   - time per frame, median and 99th percentile, with the frame timer's
//     wait left out (so a frame's time is its work alone);
//   - the share of one core the process uses at the game's own pace (the
//     real 16 ms frame timer), from its CPU time over the wall time.
//
// Run: bench/window_figures.sh build
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/Scenes.h"
#include "platform/window/SdlBackend.h"
#include "shell/Game.h"

namespace {

using namespace scenes;

// The window backend with a switchable pace: unpaced, the frame timer's
// wait is skipped and the game's clock moves on 16 ms per frame as if it
// had waited.
class WindowBackend : public platform::Backend {
 public:
  explicit WindowBackend(std::unique_ptr<platform::SdlBackend> inner)
      : inner_(std::move(inner)) {}
  platform::Graphics& graphics() override { return inner_->graphics(); }
  platform::InputState& input() override { return inner_->input(); }
  platform::Audio& audio() override { return inner_->audio(); }
  void pumpEvents() override { inner_->pumpEvents(); }
  std::uint64_t millis() override {
    return paced ? inner_->millis() + offset_ : clock_;
  }
  void waitFrame() override {
    if (paced) {
      const auto start = std::chrono::steady_clock::now();
      inner_->waitFrame();
      waitedMs += std::chrono::duration<double, std::milli>(
                      std::chrono::steady_clock::now() - start)
                      .count();
    } else {
      clock_ += 16;
    }
  }
  // Time spent waiting for the frame timer, summed.
  double waitedMs = 0;
  bool confirm(const std::string&, const std::string&) override {
    return false;
  }
  void showError(const std::string&, const std::string& text) override {
    std::fprintf(stderr, "window_bench: %s\n", text.c_str());
  }
  // Switching to the real clock keeps the game's time running on.
  void setPaced(bool on) {
    if (on && !paced) offset_ = clock_ - inner_->millis();
    if (!on && paced) clock_ = inner_->millis() + offset_;
    paced = on;
  }

 private:
  std::unique_ptr<platform::SdlBackend> inner_;
  bool paced = false;
  std::uint64_t clock_ = 100000, offset_ = 0;
};

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) /
             1e6;
}

struct Figures {
  double median = 0, p99 = 0, cpuShare = 0;
  double particles = 0, shots = 0, ships = 0;
};

double percentile(std::vector<double> times, double q) {
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1,
                        static_cast<std::size_t>(q * times.size()))];
}

// Runs `frames` frames of the scene, from a fresh start each time the
// battle ends; `setUp` puts the scene in place (with its warm-up).
template <class SetUp>
Figures measure(headless::HeadlessGame& game, WindowBackend& window,
                SetUp setUp, int frames, int pacedFrames) {
  Figures f;
  std::vector<double> times;
  const ScreenState scene = setUp();
  int i = 0;
  while (static_cast<int>(times.size()) < frames) {
    defend(game.keys(), i++);
    const auto start = std::chrono::steady_clock::now();
    game.frame();
    times.push_back(std::chrono::duration<double, std::milli>(
                        std::chrono::steady_clock::now() - start)
                        .count());
    match.defenderLives = KEPT_LIVES;
    f.particles += static_cast<double>(match.particles.size());
    f.shots += static_cast<double>(match.shots.size());
    f.ships += static_cast<double>(match.ships.size());
    if (match.screenState != scene) {
      setUp();
      i = 0;
    }
  }
  f.median = percentile(times, 0.5);
  f.p99 = percentile(times, 0.99);
  const auto n = static_cast<double>(times.size());
  f.particles /= n;
  f.shots /= n;
  f.ships /= n;

  // The same scene at the game's pace.
  setUp();
  window.setPaced(true);
  const double cpu0 = cpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  for (int k = 0; k < pacedFrames && match.screenState == scene; ++k) {
    defend(game.keys(), k);
    game.frame();
    match.defenderLives = KEPT_LIVES;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0)
          .count();
  f.cpuShare = (cpuSeconds() - cpu0) / wall;
  window.setPaced(false);
  return f;
}

// The first frame of each screen and of the first explosion, in a fresh
// process and at the game's pace (as a player meets them, with the frame
// timer's waits between them): whatever a screen makes on first use
// (turned and scaled pictures, glyphs) lands in these frames.
void measureFirstAppearances(headless::HeadlessGame& game,
                             WindowBackend& window) {
  window.setPaced(true);
  using Clock = std::chrono::steady_clock;
  // A frame's work, without its wait for the frame timer.
  const auto timed = [&game, &window] {
    const double waited = window.waitedMs;
    const auto start = Clock::now();
    game.frame();
    return std::chrono::duration<double, std::milli>(Clock::now() - start)
               .count() -
           (window.waitedMs - waited);
  };
  // The following frames, for comparison: median of 30.
  const auto usual = [&timed] {
    std::vector<double> times;
    for (int i = 0; i < 30; ++i) times.push_back(timed());
    return percentile(times, 0.5);
  };
  std::printf("%-24s %8s %8s\n", "first appearance", "first", "then");
  std::printf("%-24s %8s %8s\n", "", "ms", "ms");
  const auto line = [](const char* name, double first, double then) {
    std::printf("%-24s %8.2f %8.2f\n", name, first, then);
    std::fflush(stdout);
  };
  game.keys().moveMouse(halfWidth, layoutPosition(screenHeight, 0.3f));
  match.screenState = MENU;
  double first = timed();
  line("menu", first, usual());
  match.screenState = NAME_ENTRY;
  first = timed();
  line("name entry", first, usual());
  MatchState::startNewGame();
  first = timed();
  line("planning", first, usual());
  // A typical fleet, straight from planning: the battle's first frame, then
  // on until the first explosion (a ship destroyed or the gun hit).
  startBattle(game, Battle{TYPICAL.shipClass, TYPICAL.ships, 0});
  defend(game.keys(), 0);
  first = timed();
  double worst = first, explosion = -1;
  int i = 1;
  for (; i < 3000 && match.screenState == BATTLE; ++i) {
    defend(game.keys(), i);
    const bool before = !match.explosions.empty();
    const double t = timed();
    match.defenderLives = KEPT_LIVES;
    worst = std::max(worst, t);
    if (!before && !match.explosions.empty()) {
      explosion = t;
      break;
    }
  }
  line("battle", first, usual());
  std::printf("%-24s %8.2f %8s  (frame %d; worst battle frame %.2f)\n",
              "first explosion", explosion, "", i, worst);
  match.screenState = RESULT;
  first = timed();
  line("result", first, usual());
  game.keys().releaseKey(platform::vk::UP);
  game.keys().releaseKey(platform::vk::LEFT);
  game.keys().releaseKey(platform::vk::RIGHT);
  match.particles.clear();
  match.ships.clear();
  match.shots.clear();
  match.shieldFlashes.clear();
  match.explosions.clear();
  window.setPaced(false);
  std::printf("\n");
  std::fflush(stdout);
}

void print(const char* name, const Figures& f) {
  std::printf("%-18s %8.2f %8.2f %8.1f %%  %9.0f %6.0f %5.0f\n", name, f.median,
              f.p99, 100.0 * f.cpuShare, f.particles, f.shots, f.ships);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool firstOnly = false, fullscreen = false, helper = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--first-only") {
      firstOnly = true;
    } else if (arg == "--fullscreen") {
      fullscreen = true;
    } else if (arg == "--helper") {
      helper = true;
    } else {
      std::fprintf(stderr,
                   "usage: window_bench [--first-only] [--fullscreen] "
                   "[--helper]\n");
      return 2;
    }
  }
  std::string error;
  auto sdl = platform::SdlBackend::create("Vortanox", 512, 800, error);
  if (!sdl) {
    std::fprintf(stderr, "window_bench: %s\n", error.c_str());
    return 1;
  }
  if (fullscreen) {
    sdl->setFullscreen(true);
    // The window manager takes a moment to make it so.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) sdl->pumpEvents();
  }
  const platform::Size shown = sdl->outputSize();
  auto owned = std::make_unique<WindowBackend>(std::move(sdl));
  WindowBackend& window = *owned;
  auto game = headless::HeadlessGame::start(VORTANOX_DATA_DIR, SEED, error,
                                            std::move(owned));
  if (!game) {
    std::fprintf(stderr, "window_bench: %s\n", error.c_str());
    return 1;
  }
  // The helper thread, for comparison where the window leaves it off.
  if (helper) game->graphics().setHelperThread(true);
  std::printf("window: %d x %d pixels%s%s\n", shown.width, shown.height,
              fullscreen ? ", fullscreen" : "",
              helper ? ", helper thread" : "");
  std::printf("renderer: %s\n", game->graphics().rendererName().c_str());
  measureFirstAppearances(*game, window);
  if (firstOnly) return 0;
  std::printf("%-18s %8s %8s %10s  %9s %6s %5s\n", "scene", "median", "p99",
              "cpu paced", "particles", "shots", "ships");
  std::printf("%-18s %8s %8s %10s\n", "", "ms", "ms", "of a core");

  const int menuFrames = 600;
  print("menu", measure(
                    *game, window,
                    [&] {
                      match.screenState = MENU;
                      game->keys().releaseKey(platform::vk::UP);
                      game->keys().moveMouse(
                          halfWidth, layoutPosition(screenHeight, 0.3f));
                      return MENU;
                    },
                    menuFrames, menuFrames));
  auto battle = [&](const Battle& b) {
    return [&game, &b] {
      startBattle(*game, b);
      return BATTLE;
    };
  };
  // The steady states last about 250 frames (4 seconds) before the fleet
  // lands; the paced run covers them once.
  print("typical battle", measure(*game, window, battle(TYPICAL), 600, 600));
  print("realistic worst", measure(*game, window, battle(REALISTIC), 500, 250));
  print("absolute worst", measure(*game, window, battle(ABSOLUTE), 500, 250));
  // Peak resident memory of the whole run, the busiest battle included.
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      if (std::string(line).rfind("VmHWM:", 0) == 0) {
        std::printf("peak memory (resident): %s", line + 6);
      }
    }
    std::fclose(status);
  }
  return 0;
}
