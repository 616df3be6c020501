// The frame loop: snapshot, quit question, and the way out.
#include <fstream>
#include <iterator>

#include "GameFixture.h"
#include "core/Settings.h"
#include "platform/files/Files.h"

using platform::vk::ESCAPE;

namespace {
// Binary mode and the raw stream iterators keep line ends and zero bytes as they are on disk,
// which the exact comparison of the settings needs. A file that cannot be opened reads as an empty
// string.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

class FrameLoopTest : public GameTest {};

TEST_F(FrameLoopTest, StartUpSetsMetricsAndDefaults) {
  EXPECT_EQ(screenWidth, 512);
  EXPECT_EQ(screenHeight, 800);
  EXPECT_EQ(halfWidth, 256);
  EXPECT_EQ(halfHeight, 400);
  EXPECT_EQ(match.attackerName, "Spieler 1");
  EXPECT_EQ(match.defenderName, "Spieler 2");
  EXPECT_EQ(match.soundEffectsOn, 1);
  EXPECT_EQ(match.screenState, MENU);
  EXPECT_EQ(settingsPath(), "D/S");
}

TEST_F(FrameLoopTest, SnapshotTakesClockAndMouseOncePerFrame) {
  backend().clock = 123456;
  moveMouse(40, 50);
  keys().pressButton(0);
  // Pressed twice and never released: two hits are counted, but the button is down only once. The
  // next frame therefore sees no hits and still a held button.
  keys().pressButton(0);
  frame();
  EXPECT_EQ(frameInput.frameClock, 123456.0f);
  EXPECT_EQ(frameInput.mouseX, 40);
  EXPECT_EQ(frameInput.mouseY, 50);
  EXPECT_EQ(frameInput.mouseHits[0], 2);
  EXPECT_EQ(frameInput.mouseDowns[0], 1);
  EXPECT_EQ(frameInput.mouseHits[1], 0);
  frame();
  EXPECT_EQ(frameInput.mouseHits[0], 0) << "reading the count clears it";
  EXPECT_EQ(frameInput.mouseDowns[0], 1);
}

TEST_F(FrameLoopTest, EscapeAsksAndCancelContinues) {
  tapKey(ESCAPE);
  // No answer has been queued, and the program goes on as after Cancel.
  frame();
  ASSERT_EQ(backend().questions.size(), 1u);
  EXPECT_EQ(backend().questions[0], "Vortanox: Wirklich beenden?");
  EXPECT_FALSE(programEnded());
  frame();
  EXPECT_EQ(backend().questions.size(), 1u) << "one press asks once";
}

TEST_F(FrameLoopTest, EscapeAndCloseInOneFrameAskTwice) {
  tapKey(ESCAPE);
  keys().requestClose();
  frame();
  EXPECT_EQ(backend().questions.size(), 1u);
  frame();
  EXPECT_EQ(backend().questions.size(), 2u)
      << "the close request waits while Escape is pending";
  frame();
  EXPECT_EQ(backend().questions.size(), 2u);
}

TEST_F(FrameLoopTest, OkEndsAndWritesTheDefaultSettings) {
  keys().requestClose();
  // The answer has to be queued before the frame, because the question is asked and answered
  // within it.
  backend().answers.push_back(true);
  frame();
  EXPECT_TRUE(programEnded());
  // Each name takes 9 characters plus a line end of 2, so both take 22; the sound setting adds 4
  // bytes, lowest first. The explicit length 4 is needed because the string would otherwise stop
  // at the first zero byte.
  std::string expected = std::string("Spieler 1\r\nSpieler 2\r\n") +
                         std::string("\x01\x00\x00\x00", 4);
  EXPECT_EQ(readBytes("D/S"), expected);
  EXPECT_EQ(expected.size(), 26u);
}

TEST_F(FrameLoopTest, EveryFrameWaitsForTheTimerOnce) {
  frames(5);
  EXPECT_EQ(backend().waits, 5);
}
