#pragma once
// A test with a whole game on the headless backend (see HeadlessGame).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/Random.h"
#include "core/Resources.h"
#include "planning/PlanningScreen.h"
#include "platform/backend/HeadlessBackend.h"
#include "shell/Game.h"
#include "tools/headless/HeadlessGame.h"

// The planning screen's bottom bar and grid, in game pixels.
constexpr int BAR_Y = 784;  // centre line of the bar buttons
constexpr int FINISH_X = 496;
inline int cellCentre(int index) { return index * 32 + 16; }

// A ship of class classId painted into one cell of the grid.
struct Placement {
  int column, row, classId;
};

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    game_ = headless::HeadlessGame::start(VORTANOX_DATA_DIR, 20261215, error);
    ASSERT_NE(game_, nullptr) << error;
  }

  void TearDown() override { game_.reset(); }

  platform::HeadlessBackend &backend() { return game_->backend(); }
  platform::InputState &keys() { return game_->keys(); }
  platform::Graphics &graphics() { return backend().graphics(); }

  // One pass of the real frame loop.
  void frame() { game_->frame(); }
  void frames(int count) { game_->frames(count); }

  void moveMouse(int x, int y) { keys().moveMouse(x, y); }
  // Press and release between two frames, then run one frame.
  void clickAt(int x, int y) { game_->clickAt(x, y); }
  void tapKey(int vk) { game_->tapKey(vk); }

  // Paints with the mouse as a player would: select the class in the bar,
  // then press over the cell for one frame.
  void plan(const std::vector<Placement> &fleet) {
    for (const Placement &p : fleet) {
      clickAt(112 + 32 * (p.classId - 1), BAR_Y);
      ASSERT_EQ(selectedClass, p.classId);
      moveMouse(cellCentre(p.column), cellCentre(p.row));
      keys().pressButton(0);
      frame();
      keys().releaseButton(0);
      ASSERT_EQ(planGrid[p.column][p.row], p.classId);
    }
  }

  // The finish button: the battle begins.
  void finish() {
    clickAt(FINISH_X, BAR_Y);
    ASSERT_EQ(match.screenState, BATTLE);
    moveMouse(260, 300);
  }

  // Sets the frame snapshot directly, for tests of single operations that
  // do not go through the frame loop.
  void setClock(float clock) {
    setFrameClock(static_cast<std::int64_t>(clock));
  }

  std::uint32_t pixel(int x, int y) { return graphics().readPixel(x, y); }

  // Pixels of [x0, x1) x [y0, y1) that `accept` takes.
  template <class Accept>
  int countPixels(int x0, int y0, int x1, int y1, Accept accept) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) count += accept(pixel(x, y)) ? 1 : 0;
    }
    return count;
  }
  // The yellow of the level banners, anti-aliased edges included.
  static bool isBannerYellow(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) > 150 && ((rgb >> 8) & 0xFF) > 150 &&
           (rgb & 0xFF) < 90;
  }

  // Sounds played since the start, as their file names (e.g. "D/so2.ogg").
  std::vector<std::string> soundsPlayed() {
    std::vector<std::string> names;
    for (const auto &play : backend().recording().played) {
      names.push_back(backend().recording().paths[play.sound]);
    }
    return names;
  }

  std::filesystem::path folder() const { return game_->folder(); }
  bool programEnded() const { return game_->programEnded; }

 private:
  std::unique_ptr<headless::HeadlessGame> game_;
};
