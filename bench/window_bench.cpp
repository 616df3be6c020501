// The game's frames in a real window, as players get them: the real window
// backend (renderer chosen as the game chooses it, every frame presented to
// the display) with scripted input. Needs a display; bench/window_figures.sh
// starts one on Xvfb.
//
// Two figures per scene:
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
#include "platform/SdlBackend.h"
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
      inner_->waitFrame();
    } else {
      clock_ += 16;
    }
  }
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

void print(const char* name, const Figures& f) {
  std::printf("%-18s %8.2f %8.2f %8.1f %%  %9.0f %6.0f %5.0f\n", name, f.median,
              f.p99, 100.0 * f.cpuShare, f.particles, f.shots, f.ships);
  std::fflush(stdout);
}

}  // namespace

int main() {
  std::string error;
  auto sdl = platform::SdlBackend::create("Vortanox", 512, 800, error);
  if (!sdl) {
    std::fprintf(stderr, "window_bench: %s\n", error.c_str());
    return 1;
  }
  auto owned = std::make_unique<WindowBackend>(std::move(sdl));
  WindowBackend& window = *owned;
  auto game = headless::HeadlessGame::start(VORTANOX_DATA_DIR, SEED, error,
                                            std::move(owned));
  if (!game) {
    std::fprintf(stderr, "window_bench: %s\n", error.c_str());
    return 1;
  }
  std::printf("renderer: %s\n", game->graphics().rendererName().c_str());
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
