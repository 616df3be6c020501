// The defender on a game controller: SDL's virtual pads plugged into a
// headless game, through the same frame loop and input as the keyboard.
// The attacker plans with the mouse as ever.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "battle/BattleScreen.h"
#include "battle/Ship.h"
#include "battle/Shot.h"
#include "planning/PlanningScreen.h"
#include "platform/input/Gamepad.h"
#include "platform/input/InputState.h"
#include "platform/input/VirtualPad.h"

namespace {

using platform::PadAxis;
using platform::PadButton;
using platform::VirtualPad;
namespace vk = platform::vk;

constexpr float GUN_Y = 736.0f;

std::unique_ptr<VirtualPad> plugPad() {
  std::string error;
  auto pad = VirtualPad::plug(error);
  EXPECT_NE(pad, nullptr) << error;
  return pad;
}

}  // namespace

class PadBattleTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    ASSERT_TRUE(pads_.start());
    backend().attachGamepads(&pads_);
    match.startNewGame();
    frame();
  }

  void TearDown() override {
    pad.reset();
    backend().attachGamepads(nullptr);
    GameTest::TearDown();
  }

  // A battle against one Aufklärer in the far left column, out of reach of
  // the gun near the middle (and its shots out of the gun's reach).
  void startQuietBattle() {
    plan({{0, 0, 1}});
    finish();
  }

  // Angles of the gun shots fired in the last frame: they sit on the gun
  // line, not moved yet.
  std::vector<int> newGunShotAngles() {
    std::vector<int> angles;
    for (Shot* s : match.shots.snapshot()) {
      if (s->kind == GUN_SHOT && s->y == GUN_Y) angles.push_back(s->angle);
    }
    return angles;
  }

  // Runs frames and collects the angles of every gun shot fired in them.
  std::vector<int> framesFiring(int count) {
    std::vector<int> angles;
    for (int i = 0; i < count; ++i) {
      frame();
      for (int a : newGunShotAngles()) angles.push_back(a);
    }
    return angles;
  }

  std::unique_ptr<VirtualPad> pad;

 private:
  platform::Gamepads pads_;
};

TEST_F(PadBattleTest,
       PadPluggedInBattleSteersAndFiresUnplugReleasesReplugWorks) {
  startQuietBattle();
  frames(10);
  pad = plugPad();
  ASSERT_NE(pad, nullptr);
  frame();

  // Held is held: the gun moves every frame and fires whenever the reload
  // allows (every 16th frame of 16 ms), slanted to the right.
  pad->press(PadButton::EAST);
  pad->setAxis(PadAxis::LEFT_X, 32767);
  const float startX = match.gunX;
  std::vector<int> angles = framesFiring(40);
  EXPECT_EQ(angles, std::vector<int>({85, 85, 85}));
  EXPECT_EQ(match.gunX, startX + 2.5f * 40);

  // Unplugged while firing and steering: both let go at once.
  pad->unplug();
  frame();
  const float stopX = match.gunX;
  EXPECT_FALSE(keys().keyDown(vk::RCONTROL));
  EXPECT_FALSE(keys().keyDown(vk::RIGHT));
  EXPECT_TRUE(framesFiring(40).empty());
  EXPECT_EQ(match.gunX, stopX);

  // Plugged in again, the pad plays on.
  pad = plugPad();
  ASSERT_NE(pad, nullptr);
  frame();
  pad->press(PadButton::DPAD_LEFT);
  pad->press(PadButton::LEFT_SHOULDER);
  angles = framesFiring(20);
  EXPECT_EQ(angles, std::vector<int>({95, 95}));
  EXPECT_EQ(match.gunX, stopX - 2.5f * 20);
  EXPECT_EQ(match.screenState, BATTLE);
}

TEST_F(PadBattleTest, KeyboardAndPadShareTheFireGroupsAndTheOneReload) {
  startQuietBattle();
  pad = plugPad();
  ASSERT_NE(pad, nullptr);
  frame();
  frames(20);  // the reload is due

  // The up arrow's group comes first, and two sources fire no faster than
  // one: frames 0, 16 and 32.
  keys().pressKey(vk::UP);
  pad->press(PadButton::WEST);
  EXPECT_EQ(framesFiring(40), std::vector<int>({90, 90, 90}));

  // The pad's south button holds the same key: the keyboard letting go
  // does not stop it, and the reload runs on (frame 48, then 64).
  pad->press(PadButton::SOUTH);
  keys().releaseKey(vk::UP);
  EXPECT_EQ(framesFiring(8), std::vector<int>({}));
  EXPECT_EQ(framesFiring(1), std::vector<int>({90}));
  pad->release(PadButton::SOUTH);
  EXPECT_EQ(framesFiring(16), std::vector<int>({95}));

  // The keyboard steers on when the pad that also steered is unplugged.
  pad->release(PadButton::WEST);
  pad->press(PadButton::DPAD_RIGHT);
  keys().pressKey(vk::RIGHT);
  frame();
  const float x = match.gunX;
  pad->unplug();
  frames(4);
  EXPECT_EQ(match.gunX, x + 2.5f * 4);
  keys().releaseKey(vk::RIGHT);
}

TEST_F(PadBattleTest, StartAsksTheQuitQuestionAndBackSwitchesTheSound) {
  startQuietBattle();
  pad = plugPad();
  ASSERT_NE(pad, nullptr);
  frame();

  // Back, held for many frames, switches once, like S.
  ASSERT_EQ(match.soundEffectsOn, 1);
  pad->press(PadButton::BACK);
  frames(30);
  EXPECT_EQ(match.soundEffectsOn, 0);
  pad->release(PadButton::BACK);
  frame();
  pad->press(PadButton::BACK);
  frame();
  EXPECT_EQ(match.soundEffectsOn, 1);
  pad->release(PadButton::BACK);

  // Start asks once however long it is held; Cancel plays on.
  const float shipY = match.ships.snapshot()[0]->y;
  pad->press(PadButton::START);
  frames(20);
  ASSERT_EQ(backend().questions.size(), 1u);
  EXPECT_EQ(backend().questions[0], "Vortanox: Wirklich beenden?");
  EXPECT_EQ(match.screenState, BATTLE);
  EXPECT_GT(match.ships.snapshot()[0]->y, shipY);
  EXPECT_FALSE(programEnded());
  pad->release(PadButton::START);
  frame();

  backend().answers.push_back(true);
  pad->press(PadButton::START);
  frame();
  EXPECT_EQ(backend().questions.size(), 2u);
  EXPECT_TRUE(programEnded()) << "OK ends the program";
}

namespace {

// A defender who touches nothing but the pad. It takes the lowest ship
// first and, by how many ships are left, fires at it straight up (south)
// or slanted from beside its column (west or left shoulder, east or right
// shoulder, taking turns). The stick covers long ways, the d-pad the last
// pixels; it steps aside from shots falling towards the gun and waits
// rather than walk into one.
class PadPilot {
 public:
  explicit PadPilot(VirtualPad& pad) : pad_(pad) {}

  // Sets the pad for the coming frame; returns the fire button held, or
  // PadButton::COUNT for none.
  PadButton steer() {
    const float gunX = match.gunX;
    Ship* target = nullptr;
    for (Ship* s : match.ships.snapshot()) {
      if (target == nullptr || s->y > target->y) target = s;
    }
    if (target == nullptr) return release();

    // A gun shot meets a ship sinking 0.4 pixels per frame after climbing
    // 4 sin(a) per frame: it drifts SLANT pixels sideways per pixel of
    // the distance between them.
    const float climb = GUN_Y - target->y;
    const int mode = static_cast<int>(match.ships.size() % 3);
    float aimX = target->x;
    if (mode == 1) aimX += SLANT * climb;  // 95 degrees leans left
    if (mode == 2) aimX -= SLANT * climb;  // 85 degrees leans right

    bool dodging = dodgeFrames_ > 0;
    if (dodging) {
      --dodgeFrames_;
    } else if (const Shot* s = threat(gunX - 40, gunX + 40)) {
      dodgeX_ = s->x < gunX ? s->x + 72 : s->x - 72;
      if (dodgeX_ < 16 || dodgeX_ > 496) {
        dodgeX_ = s->x < gunX ? s->x - 72 : s->x + 72;
      }
      dodgeFrames_ = 40;
      dodging = true;
    } else if (threat(std::min(gunX, aimX) - 40, std::max(gunX, aimX) + 40)) {
      aimX = gunX;  // a shot falls across the way: wait for it
    }
    if (dodging) aimX = dodgeX_;

    const float dx = aimX - gunX;
    pad_.setAxis(PadAxis::LEFT_X, dx < -16 ? -32768 : dx > 16 ? 32767 : 0);
    pad_.setButton(PadButton::DPAD_LEFT, dx >= -16 && dx < -1.5f);
    pad_.setButton(PadButton::DPAD_RIGHT, dx <= 16 && dx > 1.5f);

    PadButton fire = PadButton::COUNT;
    const bool twin = shotsFired % 2 == 0;
    if (!dodging && target->y > -40 && std::fabs(aimX - gunX) < 6) {
      if (mode == 0) fire = PadButton::SOUTH;
      if (mode == 1) fire = twin ? PadButton::WEST : PadButton::LEFT_SHOULDER;
      if (mode == 2) fire = twin ? PadButton::EAST : PadButton::RIGHT_SHOULDER;
    }
    holdFire(fire);
    return fire;
  }

 private:
  static constexpr float SLANT = 0.0795f;
  static constexpr PadButton FIRE_BUTTONS[] = {
      PadButton::SOUTH, PadButton::WEST, PadButton::LEFT_SHOULDER,
      PadButton::EAST, PadButton::RIGHT_SHOULDER};

  // A ship's shot low enough to reach the gun soon, within [x0, x1].
  static const Shot* threat(float x0, float x1) {
    for (Shot* s : match.shots.snapshot()) {
      if (s->kind == SHIP_SHOT && s->y > GUN_Y - 220 && s->y < GUN_Y + 32 &&
          s->x > x0 && s->x < x1) {
        return s;
      }
    }
    return nullptr;
  }

  void holdFire(PadButton fire) {
    for (PadButton b : FIRE_BUTTONS) pad_.setButton(b, b == fire);
  }

  PadButton release() {
    pad_.setAxis(PadAxis::LEFT_X, 0);
    pad_.release(PadButton::DPAD_LEFT);
    pad_.release(PadButton::DPAD_RIGHT);
    holdFire(PadButton::COUNT);
    return PadButton::COUNT;
  }

  VirtualPad& pad_;
  int dodgeFrames_ = 0;
  float dodgeX_ = 0.0f;
};

}  // namespace

// A whole level: the attacker paints five Aufklärer with the mouse, then
// the defender clears the sky with nothing but the pad.
TEST_F(PadBattleTest, WholeLevelWonFromThePad) {
  pad = plugPad();
  ASSERT_NE(pad, nullptr);
  ASSERT_EQ(match.level, 1);
  ASSERT_EQ(match.epBudget, 10);
  plan({{2, 0, 1}, {13, 1, 1}, {6, 3, 1}, {10, 2, 1}, {8, 0, 1}});
  finish();
  ASSERT_EQ(match.ships.size(), 5u);

  PadPilot pilot(*pad);
  std::set<int> anglesFired;
  std::set<PadButton> buttonsThatFired;
  int battleFrames = 0, lives = match.defenderLives;
  while (match.screenState == BATTLE && battleFrames < 3000) {
    const PadButton fire = pilot.steer();
    lives = match.defenderLives;
    frame();
    ++battleFrames;
    for (int a : newGunShotAngles()) {
      anglesFired.insert(a);
      buttonsThatFired.insert(fire);
    }
  }

  ASSERT_EQ(match.screenState, PLANNING) << "after " << battleFrames;
  EXPECT_EQ(match.level, 2) << "the level was won";
  EXPECT_TRUE(match.ships.empty());
  EXPECT_EQ(match.defenderLives, lives + 1);
  EXPECT_GE(match.epBudget, 20);
  EXPECT_EQ(anglesFired, std::set<int>({85, 90, 95})) << "every fire group";
  EXPECT_EQ(buttonsThatFired.size(), 5u) << "every fire button";
  std::fprintf(stderr, "won in %d frames, lives %d, budget %d\n", battleFrames,
               match.defenderLives, match.epBudget);
}

// Where the game asks in its own window, the pad answers: south OK, east
// Cancel. South presses that fired in the battle are no answer.
TEST_F(PadBattleTest, QuestionInTheWindowIsAnsweredFromThePad) {
  startQuietBattle();
  pad = plugPad();
  ASSERT_NE(pad, nullptr);
  frame();
  for (int i = 0; i < 3; ++i) {
    pad->press(PadButton::SOUTH);
    frames(2);
    pad->release(PadButton::SOUTH);
    frames(2);
  }
  ASSERT_GT(shotsFired, 0);

  int shown = 0;
  backend().inWindowQuestion = [&](int step) {
    shown = step + 1;
    if (step == 0) pad->release(PadButton::START);
    if (step == 2) pad->press(PadButton::EAST);
  };
  pad->press(PadButton::START);
  frame();
  EXPECT_EQ(shown, 3) << "open until east was pressed";
  EXPECT_FALSE(programEnded());
  pad->release(PadButton::EAST);
  frame();
  EXPECT_EQ(match.screenState, BATTLE);

  backend().inWindowQuestion = [&](int step) {
    if (step == 0) pad->release(PadButton::START);
    if (step == 1) pad->press(PadButton::SOUTH);
  };
  pad->press(PadButton::START);
  frame();
  EXPECT_TRUE(programEnded()) << "south answers OK";
}
