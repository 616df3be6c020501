// The game played headless through the menu, the planning screen, a
// battle, the result, a name typed and the network screen, every frame handed
// on as a window gets it: with the rows the drawing marked as changed. A window
// that looks only at those rows must show what one that compares every row
// shows; the idle screens must mark few rows; and the screens drawn with their
// still layers must give the pixels of drawing everything every frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "platform/drawing/Graphics.h"
#include "platform/input/InputState.h"
#include "platform/pixels/FramePresenter.h"
#include "tools/headless/HeadlessGame.h"

namespace {

namespace vk = platform::vk;
using platform::FramePresenter;
using platform::PixelBuffer;
using platform::PixelRect;

// A window's surface and what reached its display.
struct Window {
  int width, height;
  FramePresenter presenter;
  std::vector<std::uint32_t> pixels, display;
  Window(int w, int h)
      : width(w),
        height(h),
        pixels(static_cast<std::size_t>(w) * h),
        display(static_cast<std::size_t>(w) * h) {}
  void show(const std::uint8_t* frame, int pitch,
            const std::vector<char>* rows) {
    const std::vector<PixelRect>& rects =
        presenter.present(frame, pitch, {512, 800},
                          {reinterpret_cast<std::uint8_t*>(pixels.data()),
                           width * 4, width, height},
                          rows);
    for (const PixelRect& r : rects) {
      for (int y = r.y; y < r.y + r.height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * width + r.x;
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(at), r.width,
                    display.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
  }
};

struct Scene {
  std::string name;
  std::vector<std::uint32_t> pixels;
};

struct Played {
  std::vector<Scene> scenes;
  int framesShown = 0, framesDiffering = 0;
  std::string firstDiffering;
  // Rows marked per frame in the idle stretches (-1: all).
  std::vector<int> idleMenuRows, idlePlanningRows;
};

// One seeded session. Usual drawing hands each frame to windows that look
// only at the marked rows, and to twins that compare every row.
Played play(bool straightforward, bool windows) {
  Played played;
  std::string error;
  auto game = headless::HeadlessGame::start(VORTANOX_DATA_DIR, 21, error);
  EXPECT_NE(game, nullptr) << error;
  if (!game) return played;
  platform::Graphics& graphics = game->graphics();
  graphics.setStraightforward(straightforward);
  // Native, and scaled into a 1366 x 768 screen (the scaling itself is
  // checked at more sizes by platform_frame_presenter_test).
  const int sizes[][2] = {{512, 800}, {465, 728}};
  std::vector<std::unique_ptr<Window>> marked, compared;
  for (const auto& size : sizes) {
    if (!windows) break;
    marked.push_back(std::make_unique<Window>(size[0], size[1]));
    compared.push_back(std::make_unique<Window>(size[0], size[1]));
  }
  std::string scene = "start";
  int lastRows = -1;
  graphics.setFrameHook(
      [&](const std::uint8_t* frame, int pitch, const std::vector<char>* rows) {
        lastRows = rows ? static_cast<int>(std::count(
                              rows->begin(), rows->end(), static_cast<char>(1)))
                        : -1;
        for (std::size_t i = 0; i < marked.size(); ++i) {
          marked[i]->show(frame, pitch, rows);
          compared[i]->show(frame, pitch, nullptr);
          if (marked[i]->display != compared[i]->display) {
            if (played.framesDiffering++ == 0) {
              played.firstDiffering = scene + " at " +
                                      std::to_string(marked[i]->width) + " x " +
                                      std::to_string(marked[i]->height);
            }
            // Set right again, so that one fault is counted once.
            marked[i]->display = compared[i]->display;
            marked[i]->presenter.redrawAll();
          }
        }
        ++played.framesShown;
      });
  auto keep = [&](const std::string& name) {
    played.scenes.push_back({name, graphics.readPixels()});
  };
  auto& keys = game->keys();

  scene = "the idle menu";
  keys.moveMouse(20, 790);
  game->frames(10);
  for (int i = 0; i < 60; ++i) {
    game->frame();
    played.idleMenuRows.push_back(lastRows);
    if (i % 20 == 19) keep(scene + " " + std::to_string(i));
  }
  scene = "the menu with the pointer on a button";
  keys.moveMouse(256, 240);
  for (int i = 0; i < 30; ++i) {
    game->frame();
    if (i % 10 == 9) keep(scene + " " + std::to_string(i));
  }
  scene = "the swap clicked";
  game->clickAt(256, 400);
  game->frames(5);
  keep(scene);

  scene = "the planning screen";
  game->clickAt(256, 240);
  keys.moveMouse(100, 300);
  game->frames(20);
  for (int i = 0; i < 30; ++i) {
    game->frame();
    played.idlePlanningRows.push_back(lastRows);
  }
  keep(scene);
  scene = "cells painted in a drag";
  keys.moveMouse(16, 720);
  keys.pressButton(0);
  for (int x = 16; x < 400; x += 8) {
    keys.moveMouse(x, 720 + (x / 64) % 2 * 32);
    game->frame();
    if (x % 128 == 16) keep(scene + " " + std::to_string(x));
  }
  keys.releaseButton(0);
  game->frames(10);
  keep(scene);
  scene = "a tool's tooltip";
  keys.moveMouse(112, 784);
  game->frames(15);
  keep(scene);

  scene = "the battle";
  game->clickAt(496, 784);
  const int fireKeys[] = {vk::UP, vk::LCONTROL, vk::LMENU};
  for (int frame = 1; frame <= 240 && match.screenState == BATTLE; ++frame) {
    for (int key : fireKeys) keys.releaseKey(key);
    keys.pressKey(fireKeys[(frame / 20) % 3]);
    keys.releaseKey(vk::LEFT);
    keys.releaseKey(vk::RIGHT);
    keys.pressKey((frame / 60) % 2 ? vk::LEFT : vk::RIGHT);
    game->frame();
    if (frame % 60 == 0) keep(scene + " " + std::to_string(frame));
  }
  scene = "the result screen";
  match.screenState = RESULT;
  keys.moveMouse(20, 20);
  game->frames(30);
  keep(scene);
  scene = "the menu again";
  match.screenState = MENU;
  game->frames(20);
  scene = "a name typed";
  game->clickAt(256, 360);
  game->frames(5);
  keys.typeUtf8("Jörg");
  game->frames(10);
  keep(scene);
  game->tapKey(vk::RETURN);
  game->frames(5);
  scene = "the network screen";
  game->clickAt(256, 300);
  game->frames(30);
  keep(scene);
  graphics.setFrameHook(nullptr);
  return played;
}

TEST(ChangedRows, WindowsGivenOnlyTheMarkedRowsShowEveryFrameExactly) {
  const Played played = play(false, true);
  EXPECT_GT(played.framesShown, 300);
  EXPECT_EQ(played.framesDiffering, 0) << "first: " << played.firstDiffering;
  // Idle, only the greeting and the sparks change on the menu, and the
  // fading banner, the pointer's cell and the bar on the planning screen:
  // few rows are looked at.
  ASSERT_FALSE(played.idleMenuRows.empty());
  for (int rows : played.idleMenuRows) {
    EXPECT_GE(rows, 0) << "the idle menu marked every row";
    EXPECT_LT(rows, 800 / 4);
  }
  for (int rows : played.idlePlanningRows) {
    EXPECT_GE(rows, 0) << "the idle planning screen marked every row";
    EXPECT_LT(rows, 800 / 5);
  }
}

TEST(ChangedRows, StillLayersGiveThePixelsOfDrawingEverything) {
  const Played everything = play(true, false);
  const Played layered = play(false, false);
  ASSERT_EQ(everything.scenes.size(), layered.scenes.size());
  // The battle's four checkpoints were reached too.
  ASSERT_EQ(layered.scenes.size(), 20u);
  for (std::size_t i = 0; i < layered.scenes.size(); ++i) {
    SCOPED_TRACE(layered.scenes[i].name);
    ASSERT_EQ(everything.scenes[i].name, layered.scenes[i].name);
    ASSERT_EQ(layered.scenes[i].pixels.size(), 512u * 800u);
    int differing = 0, firstX = -1, firstY = -1;
    for (std::size_t p = 0; p < layered.scenes[i].pixels.size(); ++p) {
      if (everything.scenes[i].pixels[p] == layered.scenes[i].pixels[p]) {
        continue;
      }
      if (differing++ == 0) {
        firstX = static_cast<int>(p % 512);
        firstY = static_cast<int>(p / 512);
      }
    }
    EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << ")";
  }
}

}  // namespace
