// Whole screens of the game drawn the usual way and the straightforward way
// (every copy and particle handed to SDL) must be the same pixels: the
// menu, a battle with every kind of object (turned shots, scaled pips,
// added light, thousands of particles) and the result screen with its
// turned planet.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/Ship.h"
#include "core/GameState.h"
#include "planning/PlanningScreen.h"
#include "platform/drawing/Graphics.h"
#include "platform/input/InputState.h"
#include "tools/headless/HeadlessGame.h"

namespace {

namespace vk = platform::vk;

struct Checkpoint {
  std::string scene;
  std::vector<std::uint32_t> pixels;
  std::size_t particles = 0, shots = 0, explosions = 0, flashes = 0;
};

// Plays the same seeded game with one drawing path and keeps the frame at
// fixed points.
std::vector<Checkpoint> play(bool straightforward) {
  std::string error;
  auto game = headless::HeadlessGame::start(VORTANOX_DATA_DIR, 99, error);
  EXPECT_NE(game, nullptr) << error;
  if (!game) return {};
  game->graphics().setStraightforward(straightforward);
  std::vector<Checkpoint> kept;
  auto keep = [&](const std::string& scene) {
    kept.push_back({scene, game->graphics().readPixels(),
                    match.particles.size(), match.shots.size(),
                    match.explosions.size(), match.shieldFlashes.size()});
  };

  game->keys().moveMouse(halfWidth, layoutPosition(screenHeight, 0.3f));
  game->frames(30);
  keep("menu");

  // Three rows of every class at the bottom of the grid, in level 6.
  for (int i = 0; i < 3 * GRID_COLUMNS; ++i) {
    const int cell = GRID_COLUMNS * GRID_ROWS - 1 - i;
    planGrid[cell % GRID_COLUMNS][cell / GRID_COLUMNS] = 1 + (i / 3) % 4;
  }
  match.level = 6;
  match.gunX = static_cast<float>(halfWidth);
  match.bannerAlpha = 1.0f;
  match.screenState = BATTLE;
  Ship::deployFleet();
  auto& keys = game->keys();
  // The defender fires straight and slanted and sweeps to and fro.
  const int fireKeys[] = {vk::UP, vk::LCONTROL, vk::LMENU, vk::UP};
  for (int frame = 1; frame <= 900 && match.screenState == BATTLE; ++frame) {
    for (int key : fireKeys) keys.releaseKey(key);
    keys.pressKey(fireKeys[(frame / 20) % 4]);
    keys.releaseKey(vk::LEFT);
    keys.releaseKey(vk::RIGHT);
    keys.pressKey((frame / 90) % 2 ? vk::LEFT : vk::RIGHT);
    match.defenderLives = 3;
    game->frame();
    if (frame % 150 == 0) keep("battle frame " + std::to_string(frame));
  }
  match.screenState = RESULT;
  game->frames(2);
  keep("result");
  return kept;
}

TEST(DrawingPathsInGame, UsualPathDrawsTheSamePixelsAsTheStraightforwardOne) {
  const std::vector<Checkpoint> plain = play(true);
  const std::vector<Checkpoint> usual = play(false);
  ASSERT_EQ(plain.size(), usual.size());
  ASSERT_GE(plain.size(), 5u) << "the battle ran its course";

  // The scenes hold what they are meant to show.
  std::size_t particles = 0, shots = 0, explosions = 0, flashes = 0;
  for (const Checkpoint& c : plain) {
    particles = std::max(particles, c.particles);
    shots = std::max(shots, c.shots);
    explosions += c.explosions;
    flashes += c.flashes;
  }
  EXPECT_GT(particles, 1000u);
  EXPECT_GT(shots, 20u);
  EXPECT_GT(explosions + flashes, 0u);

  for (std::size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE(plain[i].scene);
    ASSERT_EQ(plain[i].scene, usual[i].scene);
    ASSERT_EQ(plain[i].pixels.size(), 512u * 800u);
    ASSERT_EQ(usual[i].pixels.size(), plain[i].pixels.size());
    // The same game: the same objects at the same moment.
    EXPECT_EQ(plain[i].particles, usual[i].particles);
    EXPECT_EQ(plain[i].shots, usual[i].shots);
    int differing = 0, firstX = -1, firstY = -1;
    std::uint32_t expected = 0, actual = 0;
    for (std::size_t p = 0; p < plain[i].pixels.size(); ++p) {
      if (plain[i].pixels[p] == usual[i].pixels[p]) continue;
      if (differing++ == 0) {
        firstX = static_cast<int>(p % 512);
        firstY = static_cast<int>(p / 512);
        expected = plain[i].pixels[p];
        actual = usual[i].pixels[p];
      }
    }
    EXPECT_EQ(differing, 0)
        << "first at (" << firstX << ", " << firstY << "): expected "
        << std::hex << expected << ", got " << actual;
  }
}

}  // namespace
