// Plays scripted scenes on the headless backend and saves what the window
// would show: the main menu, a planning screen with a fleet being painted,
// a busy battle and the result screen after it. The README's pictures come from
// here, so they follow the code and the generated art.
//
// Usage: screenshots <data folder> <output folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "battle/Ship.h"
#include "core/GameState.h"
#include "effects/Explosion.h"
#include "planning/PlanningScreen.h"
#include "platform/input/InputState.h"
#include "tools/headless/HeadlessGame.h"

namespace {

constexpr int CELL = 32;

bool save(headless::HeadlessGame &game, const std::filesystem::path &file) {
  if (!game.backend().graphics().savePng(file.string())) {
    std::fprintf(stderr, "screenshots: cannot write %s\n",
                 file.string().c_str());
    return false;
  }
  std::printf("%s\n", file.string().c_str());
  return true;
}

// Holds the left button over each listed cell for one frame, as a player
// dragging the mouse across the grid does.
void paintCells(headless::HeadlessGame &game, int column0, int row, int count,
                int step = 1) {
  auto &keys = game.keys();
  keys.pressButton(0);
  for (int i = 0; i < count; ++i) {
    keys.moveMouse((column0 + i * step) * CELL + 16, row * CELL + 16);
    game.frame();
  }
  keys.releaseButton(0);
}

// The bar button of a ship class (1..4) or the delete tool (0).
int barButtonX(int classId) { return classId == 0 ? 48 : 80 + 32 * classId; }

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: screenshots <data folder> <output folder>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path out = fs::absolute(argv[2]);
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "screenshots: cannot make %s: %s\n",
                 out.string().c_str(), ec.message().c_str());
    return 1;
  }
  std::string error;
  auto game =
      headless::HeadlessGame::start(fs::absolute(argv[1]), 20261215, error);
  if (!game) {
    std::fprintf(stderr, "screenshots: %s\n", error.c_str());
    return 1;
  }

  // The menu, with the title half faded into the subtitle.
  game->keys().moveMouse(halfWidth, layoutPosition(screenHeight, 0.3f));
  game->frames(40);
  if (!save(*game, out / "menu.png")) return 1;

  // A planning screen in a later level: a mixed fleet painted by mouse,
  // the pointer resting on the Kreuzer's button to show its tooltip.
  game->clickAt(halfWidth, layoutPosition(screenHeight, 0.3f));
  match.level = 6;
  match.epBudget = 600;
  const int bar = screenHeight - 16;
  struct Stroke {
    int classId, column, row, count, step;
  };
  const Stroke fleet[] = {
      {4, 1, 3, 4, 4}, {3, 0, 5, 16, 1}, {1, 1, 7, 8, 2},
      {3, 2, 9, 6, 2}, {2, 3, 11, 5, 2}, {1, 0, 13, 16, 1},
  };
  for (const Stroke &s : fleet) {
    game->clickAt(barButtonX(s.classId), bar);
    paintCells(*game, s.column, s.row, s.count, s.step);
  }
  game->keys().moveMouse(barButtonX(4), bar);
  game->frames(24);
  if (!save(*game, out / "planning.png")) return 1;

  // The battle of that fleet: the defender sweeps left and right, firing,
  // while the fleet comes down and shoots back. The picture is taken once
  // the battle is well under way and two explosions at their height and a
  // shield flash are on screen together.
  game->clickAt(496, bar);
  auto &keys = game->keys();
  keys.pressKey(platform::vk::UP);
  for (int i = 0; i < 2000 && match.screenState == BATTLE; ++i) {
    int sweep = (i / 70) % 2 == 0 ? platform::vk::LEFT : platform::vk::RIGHT;
    keys.releaseKey(platform::vk::LEFT);
    keys.releaseKey(platform::vk::RIGHT);
    keys.pressKey(sweep);
    match.defenderLives = 3;  // the picture wants the battle, not its end
    game->frame();
    int blazing = 0;
    for (const Explosion *e : match.explosions.snapshot()) {
      blazing += e->frame >= 2 && e->frame <= 4;
    }
    if (i > 700 && blazing >= 2 && !match.shieldFlashes.empty()) break;
  }
  if (match.screenState != BATTLE) {
    std::fprintf(stderr, "screenshots: the battle ended too early\n");
    return 1;
  }
  if (!save(*game, out / "battle.png")) return 1;

  // The defender stops defending: the fleet's shots end the game and the
  // result screen shows the score.
  keys.releaseKey(platform::vk::UP);
  keys.releaseKey(platform::vk::LEFT);
  keys.releaseKey(platform::vk::RIGHT);
  for (int i = 0; i < 3000 && match.screenState == BATTLE; ++i) game->frame();
  if (match.screenState != RESULT) {
    std::fprintf(stderr, "screenshots: the battle did not end in a defeat\n");
    return 1;
  }
  game->frames(60);
  if (!save(*game, out / "result.png")) return 1;

  // The computer in the attacker's seat: the menu's control beside the
  // name says so, and in a later level its fleet appears cell by cell.
  game->clickAt(halfWidth, layoutPosition(screenHeight, 0.8f));
  match.attackerComputer = COMPUTER_SCHWER;
  game->keys().moveMouse(halfWidth, layoutPosition(screenHeight, 0.3f));
  game->frames(40);
  if (!save(*game, out / "menu-computer.png")) return 1;
  game->clickAt(halfWidth, layoutPosition(screenHeight, 0.3f));
  match.level = 6;
  match.epBudget = 300;
  for (int i = 0; i < 600 && match.screenState == PLANNING; ++i) {
    game->frame();
    if (match.epBudget <= 120) break;  // a good part of the fleet is out
  }
  if (match.screenState != PLANNING) {
    std::fprintf(stderr, "screenshots: the computer's planning ended early\n");
    return 1;
  }
  return save(*game, out / "planning-computer.png") ? 0 : 1;
}
