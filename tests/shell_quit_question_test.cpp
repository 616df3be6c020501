// The quit question asked in the game's own window (where the system's box
// cannot be shown), and the signals that end the game as "ENDE" does.
#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>

#include "GameFixture.h"
#include "battle/BattleScreen.h"
#include "battle/Ship.h"
#include "core/Settings.h"
#include "platform/files/Files.h"
#include "platform/input/Gamepad.h"
#include "platform/input/VirtualPad.h"
#include "platform/quit/EndSignals.h"
#include "platform/quit/QuitQuestion.h"
#include "tools/headless/Replay.h"

namespace vk = platform::vk;

namespace {
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
int red(std::uint32_t rgb) { return static_cast<int>(rgb >> 16) & 0xFF; }
int green(std::uint32_t rgb) { return static_cast<int>(rgb >> 8) & 0xFF; }
int blue(std::uint32_t rgb) { return static_cast<int>(rgb) & 0xFF; }

const platform::QuitQuestion LAYOUT("Vortanox", "Wirklich beenden?", 512, 800);

struct Centre {
  int x, y;
};
Centre centre(const platform::QuestionRect& r) {
  return {r.x + r.width / 2, r.y + r.height / 2};
}
}  // namespace

class QuitQuestionTest : public GameTest {
 protected:
  // A battle under way: ships sinking, the gun firing.
  void startBattle() {
    match.startNewGame();
    match.screenState = BATTLE;
    match.gunX = static_cast<float>(halfWidth);
    for (int i = 0; i < 4; ++i) Ship::spawnShip(0, 100 + 96 * i, 400);
    keys().pressKey(vk::UP);
    frames(30);
  }
};

TEST_F(QuitQuestionTest, OkInTheWindowEndsTheGame) {
  backend().inWindowQuestion = [&](int) { keys().pressKey(vk::RETURN); };
  tapKey(vk::ESCAPE);
  frame();
  EXPECT_TRUE(programEnded());
  EXPECT_EQ(readBytes("D/S").size(), 26u);
}

TEST_F(QuitQuestionTest, AnswersFromKeysAndClicks) {
  const Centre ok = centre(LAYOUT.okButton());
  const Centre cancel = centre(LAYOUT.cancelButton());
  const Centre box = centre(LAYOUT.box());
  struct Case {
    const char* what;
    // What the player does in the frames the question is shown.
    std::vector<std::function<void(platform::InputState&)>> steps;
    bool ends;
  };
  auto key = [](int code) {
    return [code](platform::InputState& in) {
      in.pressKey(code);
      in.releaseKey(code);
    };
  };
  auto click = [](Centre at) {
    return [at](platform::InputState& in) {
      in.moveMouse(at.x, at.y);
      in.pressButton(0);
      in.releaseButton(0);
    };
  };
  auto pressAt = [](Centre at) {
    return [at](platform::InputState& in) {
      in.moveMouse(at.x, at.y);
      in.pressButton(0);
    };
  };
  auto letGoAt = [](Centre at) {
    return [at](platform::InputState& in) {
      in.moveMouse(at.x, at.y);
      in.releaseButton(0);
    };
  };
  auto nothing = [](platform::InputState&) {};
  const Case cases[] = {
      {"Return", {key(vk::RETURN)}, true},
      {"Escape", {key(vk::ESCAPE)}, false},
      {"click on OK", {click(ok)}, true},
      {"click on Cancel", {click(cancel)}, false},
      {"waits, then Return", {nothing, nothing, key(vk::RETURN)}, true},
      {"a click beside the buttons asks on",
       {click(box), click({5, 5}), key(vk::ESCAPE)},
       false},
      {"a click held on Cancel answers when let go",
       {pressAt(cancel), nothing, nothing, letGoAt(cancel)},
       false},
      {"a click held on OK answers when let go",
       {pressAt(ok), nothing, letGoAt(ok)},
       true},
      {"pressed on OK, let go on Cancel: no answer",
       {pressAt(ok), letGoAt(cancel), key(vk::RETURN)},
       true},
      {"pressed on Cancel, let go on OK: no answer",
       {pressAt(cancel), letGoAt(ok), key(vk::ESCAPE)},
       false},
      {"pressed beside, let go on OK: no answer",
       {pressAt(box), letGoAt(ok), key(vk::ESCAPE)},
       false},
      {"let go beside Cancel; pressed again, off and back, let go on it",
       {pressAt(cancel), letGoAt(box), pressAt(cancel), nothing,
        [&](platform::InputState& in) {
          in.moveMouse(box.x, box.y);
          in.moveMouse(cancel.x, cancel.y);
          in.releaseButton(0);
        }},
       false},
      {"the right button answers nothing",
       {[&](platform::InputState& in) {
          in.moveMouse(ok.x, ok.y);
          in.pressButton(1);
          in.releaseButton(1);
        },
        key(vk::ESCAPE)},
       false},
      {"typed letters are not an answer",
       {key(vk::KEY_S), click(cancel)},
       false},
      {"Escape wins over Return in one frame",
       {[&](platform::InputState& in) {
         key(vk::RETURN)(in);
         key(vk::ESCAPE)(in);
       }},
       false},
      {"a pad's south button",
       {[](platform::InputState& in) { in.pressPadConfirm(); }},
       true},
      {"a pad's east button",
       {nothing, [](platform::InputState& in) { in.pressPadCancel(); }},
       false},
      {"a pad's east wins over Return in one frame",
       {[&](platform::InputState& in) {
         key(vk::RETURN)(in);
         in.pressPadCancel();
       }},
       false},
      {"Escape wins over a pad's south in one frame",
       {[&](platform::InputState& in) {
         in.pressPadConfirm();
         key(vk::ESCAPE)(in);
       }},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int shown = 0;
    backend().inWindowQuestion = [&](int step) {
      shown = step + 1;
      ASSERT_LT(static_cast<std::size_t>(step), c.steps.size())
          << "the question stays open after its last step";
      c.steps[static_cast<std::size_t>(step)](keys());
    };
    EXPECT_EQ(backend().confirm("Vortanox", "Wirklich beenden?"), c.ends);
    EXPECT_EQ(shown, static_cast<int>(c.steps.size()));
  }
}

TEST_F(QuitQuestionTest, GameStandsStillAndKeepsNoPresses) {
  startBattle();
  auto shipsY = [] {
    std::vector<float> ys;
    for (Ship* ship : match.ships.snapshot()) ys.push_back(ship->y);
    return ys;
  };
  std::vector<float> asked, during;
  std::size_t shots = 0;
  int fired = 0;
  const std::int32_t sound = match.soundEffectsOn;
  backend().inWindowQuestion = [&](int step) {
    if (step == 0) {
      asked = shipsY();
      shots = match.shots.size();
      fired = shotsFired;
    }
    // The player presses S and the right button while the question is
    // open, the fire key still held...
    keys().pressKey(vk::KEY_S);
    keys().releaseKey(vk::KEY_S);
    keys().pressButton(1);
    keys().releaseButton(1);
    if (step == 20) {
      during = shipsY();
      keys().pressKey(vk::ESCAPE);  // ...and then answers Cancel.
    }
  };
  tapKey(vk::ESCAPE);
  const std::uint64_t clockBefore = backend().clock;
  frame();
  backend().inWindowQuestion = nullptr;
  EXPECT_FALSE(programEnded());
  EXPECT_GE(backend().clock, clockBefore + 16 * 21) << "time went on";
  EXPECT_EQ(during, asked) << "nothing moved";
  EXPECT_EQ(shipsY(), asked);
  EXPECT_EQ(match.shots.size(), shots);
  EXPECT_EQ(shotsFired, fired);

  // The next frame goes on from where the game stood, one step, and sees
  // none of the presses that went to the question.
  frame();
  std::vector<float> next = shipsY();
  ASSERT_EQ(next.size(), asked.size());
  for (std::size_t i = 0; i < next.size(); ++i) {
    EXPECT_FLOAT_EQ(next[i], asked[i] + 0.4f);
  }
  EXPECT_EQ(match.soundEffectsOn, sound);
  EXPECT_EQ(frameInput.mouseHits[1], 0);
}

TEST_F(QuitQuestionTest, ShowsTheFrozenFrameDimmedWithTheQuestionOverIt) {
  startBattle();
  const std::vector<std::uint32_t> before = graphics().readPixels();
  std::vector<std::uint32_t> shown;
  backend().inWindowQuestion = [&](int step) {
    if (step == 0) shown = graphics().readPixels();
    keys().pressKey(vk::ESCAPE);
  };
  ASSERT_FALSE(backend().confirm("Vortanox", "Wirklich beenden?"));
  ASSERT_EQ(shown.size(), before.size());
  auto at = [](const std::vector<std::uint32_t>& p, int x, int y) {
    return p[static_cast<std::size_t>(y) * 512 + static_cast<std::size_t>(x)];
  };
  int dimmed = 0, outside = 0;
  for (int y = 0; y < 800; y += 3) {
    for (int x = 0; x < 512; x += 3) {
      if (LAYOUT.box().contains(x, y)) continue;
      ++outside;
      const std::uint32_t a = at(before, x, y), b = at(shown, x, y);
      // 45 % of each channel, give or take rounding.
      const bool ok = std::abs(red(b) - red(a) * 45 / 100) <= 2 &&
                      std::abs(green(b) - green(a) * 45 / 100) <= 2 &&
                      std::abs(blue(b) - blue(a) * 45 / 100) <= 2;
      dimmed += ok ? 1 : 0;
    }
  }
  EXPECT_EQ(dimmed, outside) << "the frozen frame, dimmed, around the box";
  // The message and the button labels are written in white.
  auto whitePixels = [&](const platform::QuestionRect& r) {
    int count = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
      for (int x = r.x; x < r.x + r.width; ++x) {
        const std::uint32_t p = at(shown, x, y);
        count += red(p) > 230 && green(p) > 230 && blue(p) > 230;
      }
    }
    return count;
  };
  const platform::QuestionRect& box = LAYOUT.box();
  const platform::QuestionRect message{box.x + 80, box.y + 30, box.width - 90,
                                       LAYOUT.okButton().y - box.y - 30};
  EXPECT_GT(whitePixels(message), 150) << "Wirklich beenden?";
  EXPECT_GT(whitePixels(LAYOUT.okButton()), 20) << "OK";
  EXPECT_GT(whitePixels(LAYOUT.cancelButton()), 40) << "Cancel";
}

// The buttons as a player finds them on the screen, not as the layout
// says: OK on the left, Cancel on the right, both inside the box, each
// with its word, and a click on each answers what its word says.
TEST_F(QuitQuestionTest, TheButtonsAreWhereThePlayerSeesThem) {
  graphics().clear();
  LAYOUT.draw(graphics(), 0, 0);
  const std::vector<std::uint32_t> shown = graphics().readPixels();
  struct Found {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    void add(int x, int y) {
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  };
  auto colour = [&](int x, int y) {
    return shown[static_cast<std::size_t>(y) * 512 + x] & 0xFFFFFFu;
  };
  // The box: its title bar and body. The buttons' faces: rows of their
  // colour at least 10 pixels long (the text's edges may blend to it).
  constexpr std::uint32_t TITLE = 0x30365C, BODY = 0x1A1C2C, FACE = 0x3A4064;
  Found box;
  std::vector<std::pair<int, int>> faceRuns;  // first x, last x
  std::vector<int> faceRows;
  for (int y = 0; y < 800; ++y) {
    for (int x = 0; x < 512; ++x) {
      if (colour(x, y) == TITLE || colour(x, y) == BODY) box.add(x, y);
      if (colour(x, y) != FACE) continue;
      int end = x;
      while (end + 1 < 512 && colour(end + 1, y) == FACE) ++end;
      if (end - x + 1 >= 10) {
        faceRuns.push_back({x, end});
        faceRows.push_back(y);
      }
      x = end;
    }
  }
  ASSERT_FALSE(faceRuns.empty());
  // Two faces side by side: those left of the middle of all runs, and
  // those right of it.
  int left = 512, right = 0;
  for (const auto& [first, last] : faceRuns) {
    left = std::min(left, first);
    right = std::max(right, last);
  }
  Found faces[2];
  for (std::size_t i = 0; i < faceRuns.size(); ++i) {
    const auto [first, last] = faceRuns[i];
    const int side = (first + last) / 2 < (left + right) / 2 ? 0 : 1;
    faces[side].add(first, faceRows[i]);
    faces[side].add(last, faceRows[i]);
  }
  const char* const words[2] = {"OK", "Cancel"};
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(words[side]);
    const Found& f = faces[side];
    EXPECT_GE(f.x0, box.x0);
    EXPECT_LE(f.x1, box.x1);
    EXPECT_GE(f.y0, box.y0);
    EXPECT_LE(f.y1, box.y1);
    // The word's ink, as wide as the word is in the game's font.
    Found ink;
    for (int y = f.y0; y <= f.y1; ++y) {
      for (int x = f.x0; x <= f.x1; ++x) {
        const std::uint32_t p = shown[static_cast<std::size_t>(y) * 512 + x];
        if (red(p) > 150 && green(p) > 150 && blue(p) > 150) ink.add(x, y);
      }
    }
    ASSERT_GE(ink.x1, ink.x0) << "no word on the button";
    EXPECT_NEAR(ink.x1 - ink.x0 + 1, graphics().textWidth(words[side]), 3);
  }
  EXPECT_LT(faces[0].x1, faces[1].x0) << "OK stands left of Cancel";

  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(words[side]);
    const int x = (faces[side].x0 + faces[side].x1) / 2;
    const int y = (faces[side].y0 + faces[side].y1) / 2;
    int shownFrames = 0;
    backend().inWindowQuestion = [&](int step) {
      shownFrames = step + 1;
      keys().moveMouse(x, y);
      if (step == 0) keys().pressButton(0);
      if (step == 1) keys().releaseButton(0);
    };
    EXPECT_EQ(backend().confirm("Vortanox", "Wirklich beenden?"), side == 0);
    EXPECT_EQ(shownFrames, 2);
  }
}

// A player who never answers: the test fails with a message instead of
// waiting for ever.
TEST_F(QuitQuestionTest, AQuestionNeverAnsweredGivesUp) {
  backend().questionStepLimit = 50;
  int shownFrames = 0;
  backend().inWindowQuestion = [&](int step) { shownFrames = step + 1; };
  EXPECT_FALSE(backend().confirm("Vortanox", "Wirklich beenden?"));
  EXPECT_EQ(shownFrames, 50);
  EXPECT_THAT(backend().errors,
              ::testing::ElementsAre(
                  "the quit question was not answered in 50 frames"));
  EXPECT_FALSE(keys().questionOpen()) << "the input is the game's again";
}

TEST_F(QuitQuestionTest, DrawingStateIsLeftAsItWas) {
  startBattle();
  graphics().setColor(12, 34, 56);
  graphics().setAlpha(0.5f);
  graphics().setScale(2.0f, 3.0f);
  graphics().setRotation(45.0f);
  graphics().setBlend(platform::BlendMode::ADDITIVE);
  const platform::DrawState before = graphics().state();
  backend().inWindowQuestion = [&](int) { keys().pressKey(vk::ESCAPE); };
  ASSERT_FALSE(backend().confirm("Vortanox", "Wirklich beenden?"));
  const platform::DrawState& after = graphics().state();
  EXPECT_EQ(after.red, before.red);
  EXPECT_EQ(after.green, before.green);
  EXPECT_EQ(after.blue, before.blue);
  EXPECT_EQ(after.alpha, before.alpha);
  EXPECT_EQ(after.scaleX, before.scaleX);
  EXPECT_EQ(after.scaleY, before.scaleY);
  EXPECT_EQ(after.rotation, before.rotation);
  EXPECT_EQ(after.blend, before.blend);
}

class EndSignalTest : public QuitQuestionTest {
 protected:
  void SetUp() override {
    QuitQuestionTest::SetUp();
    platform::clearEndSignal();
    platform::installEndSignals();
  }
  void TearDown() override {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) std::signal(signal, SIG_DFL);
    platform::clearEndSignal();
    QuitQuestionTest::TearDown();
  }
};

TEST_F(EndSignalTest, EachSignalSavesAndEndsLikeEnde) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    platform::clearEndSignal();
    match.attackerName = "Rot";
    match.defenderName = "Blau";
    match.soundEffectsOn = 0;
    std::raise(signal);
    EXPECT_FALSE(platform::pathExists("D/S")) << "the handler only sets a flag";
    frame();
    EXPECT_TRUE(programEnded());
    EXPECT_TRUE(backend().questions.empty()) << "no question asked";
    EXPECT_EQ(readBytes("D/S"),
              std::string("Rot\r\nBlau\r\n") + std::string("\0\0\0\0", 4));
    std::remove("D/S");
  }
}

TEST_F(EndSignalTest, SignalWhileTheQuestionIsOpenEnds) {
  startBattle();
  int shown = 0;
  backend().inWindowQuestion = [&](int step) {
    shown = step + 1;
    if (step == 3) std::raise(SIGTERM);
  };
  tapKey(vk::ESCAPE);
  frame();
  EXPECT_EQ(shown, 4);
  EXPECT_TRUE(programEnded());
  EXPECT_EQ(readBytes("D/S").substr(0, 11), "Spieler 1\r\n");
}

// What a player does with one hand at one moment: a tick is one frame of
// the game or of the question, whichever is showing.
struct HandMove {
  int tick;
  std::function<void(platform::InputState&)> act;
  // Aimed at the question (a click on Cancel, a key pressed while it
  // shows); a game that never asked sees none of these.
  bool forQuestion;
};

struct ScreenCase {
  std::string what;
  // Brings the game to the screen.
  std::function<void(headless::HeadlessGame&)> setUp;
  // In the frame whose end asks the question, before the Escape: pending
  // when it opens, the game's after Cancel.
  std::function<void(platform::InputState&)> before;
  std::vector<HandMove> hand;  // ticks from the question's first frame
};

// The match as a player sees it, for a readable failure.
std::string describe() {
  std::string grid;
  for (const auto& column : planGrid)
    for (std::int32_t cell : column) grid += static_cast<char>('0' + cell);
  std::string name;
  for (char16_t unit : editBuffer) name += static_cast<char>(unit);
  return "screen " + std::to_string(match.screenState) + ", EP " +
         std::to_string(match.epBudget) + ", placed " +
         std::to_string(placedCount) + ", gun " + std::to_string(match.gunX) +
         ", fired " + std::to_string(shotsFired) + ", shots " +
         std::to_string(match.shots.size()) + ", name \"" + name + "\", grid " +
         grid;
}

struct RunResult {
  std::uint32_t checksum;
  std::string seen;
  int questionFrames;
};

constexpr int LAST_TICK = 45;

// Plays a case through to LAST_TICK and a few frames more. With the
// question, Escape opens it and the hand plays on through it; without,
// the game stands still for `pause` frames (as long as the question
// showed) and the moves aimed at the question are left out.
RunResult playCase(const ScreenCase& c, bool asked, int pause) {
  std::string error;
  auto game = headless::HeadlessGame::start(VORTANOX_DATA_DIR, 7, error);
  EXPECT_NE(game, nullptr) << error;
  if (!game) return {};
  platform::InputState& in = game->keys();
  c.setUp(*game);
  int tick = 0;
  auto handAt = [&](int t) {
    for (const HandMove& move : c.hand) {
      if (move.tick == t && (asked || !move.forQuestion)) move.act(in);
    }
  };
  // The presses that come with the Escape arrive after the screen has run,
  // while the frame waits: nothing reads them before the question opens.
  game->backend().duringWait = [&] {
    if (c.before) c.before(in);
    if (asked) game->tapKey(vk::ESCAPE);
    game->backend().duringWait = nullptr;
  };
  int shown = 0;
  if (asked) {
    game->backend().inWindowQuestion = [&](int step) {
      shown = step + 1;
      handAt(tick++);
    };
    game->frame();
    game->backend().inWindowQuestion = nullptr;
    EXPECT_EQ(game->backend().questions.size(), 1u);
    EXPECT_THAT(game->backend().errors, ::testing::IsEmpty());
  } else {
    game->frame();
    for (; tick < pause; ++tick) {
      game->backend().clock += game->backend().frameStep;
      handAt(tick);
    }
  }
  for (; tick <= LAST_TICK; ++tick) {
    handAt(tick);
    game->frame();
  }
  game->frames(5);
  EXPECT_FALSE(game->programEnded);
  return {headless::stateChecksum(), describe(), shown};
}

TEST(QuitQuestionLeavesTheGame, AsItWasOnEveryScreen) {
  const Centre cancel = centre(LAYOUT.cancelButton());
  auto moveTo = [](Centre at) {
    return [at](platform::InputState& in) { in.moveMouse(at.x, at.y); };
  };
  auto press = [](platform::InputState& in) { in.pressButton(0); };
  auto letGo = [](platform::InputState& in) { in.releaseButton(0); };
  auto keyDown = [](int code) {
    return [code](platform::InputState& in) { in.pressKey(code); };
  };
  auto keyUp = [](int code) {
    return [code](platform::InputState& in) { in.releaseKey(code); };
  };
  // A click on Cancel held for 0.4 s, as people click.
  const std::vector<HandMove> heldCancelClick = {{0, press, true},
                                                 {25, letGo, true}};

  std::vector<ScreenCase> cases;
  // Planning: the mouse rests over the grid where Cancel will show, with
  // each tool; under the delete tool, ships lie there.
  for (int tool = 0; tool <= 4; ++tool) {
    cases.push_back({"planning, tool " + std::to_string(tool),
                     [tool, cancel](headless::HeadlessGame&) {
                       match.startNewGame();
                       match.level = 6;
                       match.epBudget = 40;
                       selectedClass = tool;
                       if (tool == 0) {
                         for (int dx = -32; dx <= 32; dx += 32) {
                           planGrid[(cancel.x + dx) / 32][cancel.y / 32] = 1;
                           ++placedCount;
                         }
                       }
                     },
                     moveTo(cancel), heldCancelClick});
  }
  // The battle: the gun moving, and each fire key either held all along
  // (it keeps firing after Cancel) or pressed while the question shows
  // and held past the answer (it fires only once pressed again).
  const int fireKeys[] = {vk::UP, vk::LCONTROL, vk::RCONTROL, vk::LMENU,
                          vk::RMENU};
  auto battle = [](headless::HeadlessGame&) {
    match.startNewGame();
    match.screenState = BATTLE;
    match.gunX = static_cast<float>(halfWidth);
    for (int i = 0; i < 4; ++i) Ship::spawnShip(0, 100 + 96 * i, 200);
  };
  for (int key : fireKeys) {
    cases.push_back({"battle, fire key " + std::to_string(key) + " held along",
                     battle,
                     [key](platform::InputState& in) {
                       in.pressKey(vk::LEFT);
                       in.pressKey(key);
                     },
                     {{0, keyDown(vk::ESCAPE), true},
                      {3, keyUp(vk::ESCAPE), true},
                      {30, keyUp(key), false}}});
    cases.push_back(
        {"battle, fire key " + std::to_string(key) + " pressed at the question",
         battle,
         [](platform::InputState& in) { in.pressKey(vk::RIGHT); },
         {{0, keyDown(key), true},
          {4, keyDown(vk::ESCAPE), true},
          {6, keyUp(vk::ESCAPE), true},
          {30, keyUp(key), true}}});
  }
  // A pad's east button answers Cancel and fires to the right: held on
  // past the answer, it does not fire.
  platform::Gamepads pads;
  ASSERT_TRUE(pads.start());
  std::string error;
  std::unique_ptr<platform::VirtualPad> pad = platform::VirtualPad::plug(error);
  ASSERT_NE(pad, nullptr) << error;
  cases.push_back(
      {"battle, a pad's east button held through Cancel",
       [&](headless::HeadlessGame& game) {
         game.backend().attachGamepads(&pads);
         battle(game);
       },
       [](platform::InputState& in) { in.pressKey(vk::LEFT); },
       {{0, [&](auto&) { pad->press(platform::PadButton::EAST); }, true},
        {25, [&](auto&) { pad->release(platform::PadButton::EAST); }, true}}});
  // The name entry: a letter typed in the frame that asks stays typed; a
  // letter held down while the question shows types nothing, not even
  // when it repeats after Cancel.
  {
    std::vector<HandMove> hand = heldCancelClick;
    hand.insert(hand.begin(), {0, moveTo(cancel), false});
    hand.push_back({2, keyDown('B'), true});
    hand.push_back(
        {2, [](platform::InputState& in) { in.typeUtf8("b"); }, true});
    for (int t = 8; t < 40; t += 3) {
      hand.push_back({t,
                      [](platform::InputState& in) {
                        in.pressKey('B', /*isRepeat=*/true);
                        in.typeUtf8("b");
                      },
                      true});
    }
    hand.push_back({40, keyUp('B'), true});
    cases.push_back({"name entry, a typed letter",
                     [](headless::HeadlessGame&) {
                       match.screenState = NAME_ENTRY;
                       match.editedPlayer = 1;
                       loadPending = 1;
                       runFrame();
                     },
                     [](platform::InputState& in) {
                       in.pressKey('X');
                       in.typeUtf8("x");
                       in.releaseKey('X');
                     },
                     hand});
  }
  // The result screen: a click on "Zum Menu" made in the frame that asks
  // still leads to the menu after Cancel.
  cases.push_back(
      {"result screen, a click made as it asks",
       [](headless::HeadlessGame&) {
         match.startNewGame();
         match.screenState = RESULT;
         runFrame();
       },
       [](platform::InputState& in) {
         in.moveMouse(256, 640);
         in.pressButton(0);
         in.releaseButton(0);
       },
       {{0, keyDown(vk::ESCAPE), true}, {20, keyUp(vk::ESCAPE), true}}});

  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult asked = playCase(c, true, 0);
    ASSERT_GT(asked.questionFrames, 0);
    const RunResult notAsked = playCase(c, false, asked.questionFrames);
    EXPECT_EQ(asked.seen, notAsked.seen);
    EXPECT_EQ(asked.checksum, notAsked.checksum);
  }
}
