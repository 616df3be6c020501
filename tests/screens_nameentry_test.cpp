// The name entry: loading the name, editing it key by key, and Enter.
#include <fstream>
#include <iterator>
#include <string>

#include "GameFixture.h"
#include "screens/NameEntry.h"

using platform::vk::BACK;
using platform::vk::ESCAPE;
using platform::vk::LEFT;
using platform::vk::RETURN;

namespace {
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Strong red and green with little blue. The high blue of white or grey text keeps it from
// counting.
bool isYellow(std::uint32_t p) {
  return ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) > 150 && (p & 0xFF) < 80;
}
}  // namespace

// Drives the real screen through whole frames. Each helper also runs the frames its input needs,
// so a test can check the edit buffer straight after the call.
class NameEntryTest : public GameTest {
 protected:
  // From the menu's name button into the first frame of the name entry.
  void open(int player) {
    // The two heights are those of the attacker's and the defender's name buttons in the menu.
    clickAt(256, player == 1 ? 359 : 440);
    // A failed assertion here leaves only this helper; the calling test carries on.
    ASSERT_EQ(match.screenState, NAME_ENTRY);
    // The click only switches the screen. The name is loaded in the next frame, so the buffer must
    // not be checked before it.
    frame();
  }
  // Queues the characters at once; they arrive one per frame.
  void type(const std::u16string& units) {
    for (char16_t unit : units) keys().typeUnit(unit);
    // One frame per unit; an empty string runs none.
    frames(static_cast<int>(units.size()));
  }
  void press(int vk) {
    tapKey(vk);
    frame();
  }
  int yellowPixels() {
    int count = 0;
    for (int y = 400; y < 428; ++y) {
      for (int x = 30; x < 400; ++x) count += isYellow(pixel(x, y)) ? 1 : 0;
    }
    return count;
  }
};

TEST_F(NameEntryTest, EnterAtOnceKeepsTheName) {
  open(1);
  EXPECT_EQ(editBuffer, u"Spieler 1");
  press(RETURN);
  EXPECT_EQ(match.screenState, MENU);
  EXPECT_EQ(match.attackerName, "Spieler 1");
  // Enter sets both flags again, so the next visit loads its name afresh and its first Backspace
  // again erases all of it.
  EXPECT_EQ(loadPending, 1);
  EXPECT_EQ(clearOnBackspace, 1);
}

TEST_F(NameEntryTest, FirstBackspaceErasesTheWholeName) {
  open(1);
  press(BACK);
  EXPECT_EQ(editBuffer, u"");
  type(u"Zoe");
  press(BACK);
  EXPECT_EQ(editBuffer, u"Zo") << "later Backspaces remove one character";
  press(RETURN);
  EXPECT_EQ(match.attackerName, "Zo");
}

TEST_F(NameEntryTest, TypingFirstDisarmsTheWholeNameBackspace) {
  open(2);
  type(u"X");
  // Typing adds to the loaded name instead of replacing it, and it clears the flag, so the
  // Backspace below takes only the X.
  EXPECT_EQ(editBuffer, u"Spieler 2X");
  press(BACK);
  EXPECT_EQ(editBuffer, u"Spieler 2");
  press(RETURN);
  EXPECT_EQ(match.defenderName, "Spieler 2");
}

TEST_F(NameEntryTest, LeftArrowEmptiesWithoutReArming) {
  struct Case {
    bool typeFirst;
    // The left arrow leaves the flag as it finds it: still 1 if nothing was typed, 0 once the "a"
    // has cleared it. In both cases typing "Max" leaves it cleared, so Backspace then gives "Ma".
    std::int32_t armedAfter;
  } cases[] = {{false, 1}, {true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeFirst);
    match.screenState = MENU;
    open(1);
    if (c.typeFirst) type(u"a");
    press(LEFT);
    EXPECT_EQ(editBuffer, u"");
    EXPECT_EQ(clearOnBackspace, c.armedAfter);
    type(u"Max");
    press(BACK);
    EXPECT_EQ(editBuffer, u"Ma");
    press(RETURN);
  }
}

TEST_F(NameEntryTest, CutToTenCharactersBeforeTrimming) {
  struct Case {
    int player;
    // "  Friedrich" has 11 characters. Cut to ten it is "  Friedric", and trimming leaves
    // "Friedric"; trimming first would have saved the whole name. If nothing is left, the player's
    // default name is stored.
    std::u16string typed;
    std::string stored;
  } cases[] = {
      {1, u"ABCDEFGHIJKLMNO", "ABCDEFGHIJ"},
      {1, u"   Udo", "Udo"},
      {2, u"  Friedrich", "Friedric"},
      {1, u"Ab  ", "Ab"},
      {1, u"", "Spieler 1"},
      {2, u"", "Spieler 2"},
      {1, u"    ", "Spieler 1"},
      {2, u"   ", "Spieler 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Names unlike the defaults, so that a stored "Spieler 1" must come from this entry. They also
    // show that the other player's name stays untouched.
    match.attackerName = "Anna";
    match.defenderName = "Bert";
    match.screenState = MENU;
    open(c.player);
    press(BACK);
    type(c.typed);
    press(RETURN);
    EXPECT_EQ(c.player == 1 ? match.attackerName : match.defenderName,
              c.stored);
    EXPECT_EQ(c.player == 1 ? match.defenderName : match.attackerName,
              c.player == 1 ? "Bert" : "Anna");
  }
}

TEST_F(NameEntryTest, FastTypingArrivesOneCharacterPerFrameInOrder) {
  open(1);
  press(BACK);
  keys().typeUtf8("Lena");
  // The fifth frame repeats "Lena": once the queue is empty nothing more arrives.
  const std::u16string expected[] = {u"L", u"Le", u"Len", u"Lena", u"Lena"};
  for (const std::u16string& buffer : expected) {
    frame();
    EXPECT_EQ(editBuffer, buffer);
  }
}

TEST_F(NameEntryTest, KeysTypedInTheMenuNeverArrive) {
  frame();
  keys().typeUtf8("zz");
  // Each of these keys would show if it came through: Return would leave the entry, Backspace or
  // Left would empty the buffer.
  tapKey(RETURN);
  tapKey(BACK);
  tapKey(LEFT);
  open(1);
  EXPECT_EQ(editBuffer, u"Spieler 1");
  EXPECT_EQ(match.screenState, NAME_ENTRY);
  // Input comes in one character per frame, so a few more frames give a late one the chance to
  // turn up.
  frames(3);
  EXPECT_EQ(editBuffer, u"Spieler 1");
  EXPECT_EQ(clearOnBackspace, 1);
}

TEST_F(NameEntryTest, OnlyCharactersTheSettingsFileCanHoldAreKept) {
  struct Case {
    // The settings file stores one byte per character, so units above 0xFF are dropped, and so are
    // the control characters below the blank.
    char16_t unit;
    bool kept;
  } cases[] = {{u'a', true},      {u' ', true},      {u'\u00FC', true},
               {u'\u00DF', true}, {u'\u00FF', true}, {u'\t', false},
               {0x1F, false},     {0x100, false},    {0xD83D, false},
               {0xDE00, false},   {0x20AC, false}};
  open(1);
  press(BACK);
  for (const Case& c : cases) {
    std::u16string before = editBuffer;
    type(std::u16string(1, c.unit));
    EXPECT_EQ(editBuffer.size(), before.size() + (c.kept ? 1 : 0))
        << "code " << static_cast<int>(c.unit);
  }
  EXPECT_EQ(editBuffer, u"a \u00FC\u00DF\u00FF");
}

TEST_F(NameEntryTest, UmlautsRoundTripThroughTheSettingsFile) {
  open(1);
  press(BACK);
  // An emoji arrives as two surrogate halves; both are dropped.
  type(u"J\u00FCrgen\U0001F600\u00DF");
  press(RETURN);
  // The same name exists in three forms: UTF-16 units in the buffer, UTF-8 in the match, and
  // single bytes in the file, such as FC for the ü.
  EXPECT_EQ(match.attackerName, "Jürgenß");

  open(1);
  EXPECT_EQ(editBuffer, u"J\u00FCrgen\u00DF") << "loaded back unchanged";
  press(RETURN);
  clickAt(256, 600);  // ENDE
  ASSERT_TRUE(programEnded());
  // The length is given for the last four bytes because a string built from the bare literal would
  // stop at the first zero byte.
  std::string expected = std::string("J\xFCrgen\xDF\r\nSpieler 2\r\n") +
                         std::string("\x01\x00\x00\x00", 4);
  EXPECT_EQ(readBytes((folder() / "D" / "S").string()), expected);
}

TEST_F(NameEntryTest, DrawsTheLineInYellowAndNothingInTheEnterFrame) {
  open(1);
  EXPECT_GT(yellowPixels(), 100);
  EXPECT_EQ(pixel(300, 100), 0u) << "no background";
  // The frame that handles Enter no longer draws the line, so no yellow is left.
  press(RETURN);
  EXPECT_EQ(yellowPixels(), 0);
}

TEST_F(NameEntryTest, CaretShowsAtOnceAndBlinksEveryHalfSecond) {
  open(1);
  EXPECT_EQ(caretVisible, 1);
  float shownSince = frameInput.frameClock;
  // 16-ms frames: the timer comes due in the first frame more than 500 ms
  // after it last fired.
  int framesShown = 1;
  for (;;) {
    frame();
    if (caretVisible != 1) break;
    ++framesShown;
    // Keeps the loop from running forever should the caret never go out.
    ASSERT_LT(framesShown, 100);
  }
  EXPECT_GT(frameInput.frameClock - shownSince, 500.0f);
  EXPECT_LE(frameInput.frameClock - shownSince, 516.0f);
  // After 31 further frames 496 ms have passed, which is not yet enough; the next one reaches 512
  // ms and hides the caret. With the opening frame that makes 32 frames shown.
  EXPECT_EQ(framesShown, 32);
}

TEST_F(NameEntryTest, EscapeAsksAndTheEditContinues) {
  open(2);
  type(u"!");
  tapKey(ESCAPE);
  frame();
  EXPECT_EQ(backend().questions.size(), 1u);
  EXPECT_EQ(match.screenState, NAME_ENTRY);
  type(u"?");
  // Both characters are there, so neither the question nor the Escape key changed the buffer.
  EXPECT_EQ(editBuffer, u"Spieler 2!?");
}
