// The quit question asked in the game's own window (where the system's box
// cannot be shown), and the signals that end the game as "ENDE" does.
#include <csignal>
#include <fstream>
#include <iterator>

#include "GameFixture.h"
#include "battle/BattleScreen.h"
#include "battle/Ship.h"
#include "core/Settings.h"
#include "platform/EndSignals.h"
#include "platform/Files.h"
#include "platform/QuitQuestion.h"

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
