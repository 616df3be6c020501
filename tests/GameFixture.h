#pragma once
// A whole game on the headless backend: a fresh folder with the generated
// data files (so no test touches the build's own settings file), the real
// start-up, and frames driven through the same function the real loop
// calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/HeadlessBackend.h"
#include "shell/FrameInput.h"
#include "shell/Game.h"
#include "shell/MatchState.h"
#include "shell/Random.h"
#include "shell/Resources.h"

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    previousFolder_ = fs::current_path();
    std::string pattern =
        (fs::temp_directory_path() / "vortanox-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    fs::create_directory(folder_ / "D");
    for (const auto& entry : fs::directory_iterator(VORTANOX_DATA_DIR)) {
      std::string name = entry.path().filename().string();
      if (name == "S" || name.rfind(".", 0) == 0) continue;
      fs::create_symlink(entry.path(), folder_ / "D" / name);
    }
    fs::current_path(folder_);

    backend_ = platform::HeadlessBackend::create();
    ASSERT_NE(backend_, nullptr);
    platform::installBackend(backend_.get());
    resetGameState();
    programEnded = false;
    setProgramTerminator([this] { programEnded = true; });
    std::string error;
    ASSERT_TRUE(startUp(error)) << error;
    // Fixed seed: every run of a test plays the same game.
    seedRandom(20261215);
  }

  void TearDown() override {
    setProgramTerminator([] { std::exit(0); });
    registerExitHandler(nullptr);
    std::filesystem::current_path(previousFolder_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    platform::installBackend(nullptr);
    backend_.reset();
  }

  platform::HeadlessBackend& backend() { return *backend_; }
  platform::InputState& keys() { return backend_->input(); }
  platform::Graphics& graphics() { return backend_->graphics(); }

  // One pass of the real frame loop.
  void frame() { runFrame(); }
  void frames(int count) {
    for (int i = 0; i < count; ++i) runFrame();
  }

  void moveMouse(int x, int y) { keys().moveMouse(x, y); }
  // Press and release between two frames, then run one frame.
  void clickAt(int x, int y) {
    keys().moveMouse(x, y);
    keys().pressButton(0);
    keys().releaseButton(0);
    runFrame();
  }
  void tapKey(int vk) {
    keys().pressKey(vk);
    keys().releaseKey(vk);
  }

  // Sets the frame snapshot directly, for tests of single operations that
  // do not go through the frame loop.
  void setClock(float clock) { frameInput.frameClock = clock; }

  std::uint32_t pixel(int x, int y) { return graphics().readPixel(x, y); }

  // Sounds played since the start, as their file names (e.g. "D/so2.ogg").
  std::vector<std::string> soundsPlayed() {
    std::vector<std::string> names;
    for (const auto& play : backend_->recording().played) {
      names.push_back(backend_->recording().paths[play.sound]);
    }
    return names;
  }

  std::filesystem::path folder() const { return folder_; }

  bool programEnded = false;

 private:
  std::unique_ptr<platform::HeadlessBackend> backend_;
  std::filesystem::path folder_;
  std::filesystem::path previousFolder_;
};
