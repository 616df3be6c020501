/*
 * Drives a platform::InputState the way a window system would, sending key, text, mouse, pad and
 * close events, then checks what the game reads back. Reading hit counts, typed units, the close
 * request or question input uses them up, so the order of queries matters; asking whether a key is
 * held changes nothing. Tests share no state, as each one builds its own InputState. UTF-8
 * decoding and keys held by several sources run from tables of cases. The question tests open,
 * take and close in that order, then check what reached the game.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/InputState.h"

namespace {

using platform::InputState;
namespace vk = platform::vk;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Reads until nextChar() gives 0, its sign for an empty queue, so nothing is left for a second
// call. A typed unit of value 0 would end the loop early, which is why the tests type none.
std::vector<int> drainTyped(InputState& input) {
  std::vector<int> units;
  for (int unit = input.nextChar(); unit != 0; unit = input.nextChar()) {
    units.push_back(unit);
  }
  return units;
}

// Three presses, two of them repeats, make one hit. A single release ends the hold, so repeats
// must not stack up as further holds.
TEST(InputKeys, AutoRepeatKeepsTheKeyHeldWithoutCountingHits) {
  InputState input;
  input.pressKey(vk::LEFT);
  input.pressKey(vk::LEFT, /*isRepeat=*/true);
  input.pressKey(vk::LEFT, /*isRepeat=*/true);
  EXPECT_TRUE(input.keyDown(vk::LEFT));
  EXPECT_EQ(input.keyHits(vk::LEFT), 1);
  input.releaseKey(vk::LEFT);
  EXPECT_FALSE(input.keyDown(vk::LEFT));
}

TEST(InputKeys, HitsAccumulateUntilQueriedAndEachKeyCountsAlone) {
  InputState input;
  input.pressKey(vk::KEY_S);
  input.releaseKey(vk::KEY_S);
  input.pressKey(vk::KEY_S);
  input.pressKey(vk::RETURN);
  // Two presses with a release between them count 2. Reading the count also resets it, so the same
  // question asked again gets 0.
  EXPECT_EQ(input.keyHits(vk::KEY_S), 2);
  EXPECT_EQ(input.keyHits(vk::KEY_S), 0);
  EXPECT_TRUE(input.keyDown(vk::KEY_S)) << "querying hits must not release";
  // RETURN's hit outlives both queries on S, because reading resets the count of the asked key
  // alone.
  EXPECT_EQ(input.keyHits(vk::RETURN), 1);
}

TEST(InputKeys, OutOfRangeCodesAreIgnored) {
  InputState input;
  // Codes run from 0 to 255: -1 and 256 lie just outside the two ends, 1000 well beyond.
  for (int code : {-1, 256, 1000}) {
    input.pressKey(code);
    input.releaseKey(code);
    // The second press leaves the code down, so a wrongly accepted code would show up both as hits
    // and as a held key.
    input.pressKey(code);
    EXPECT_EQ(input.keyHits(code), 0) << code;
    EXPECT_FALSE(input.keyDown(code)) << code;
  }
  // A bad code must not land on a valid one either: clamping would turn -1 into 0 and 256 into
  // 255, wrapping would turn them into 255 and 0.
  EXPECT_EQ(input.keyHits(0), 0);
  EXPECT_EQ(input.keyHits(255), 0);
  EXPECT_FALSE(input.keyDown(255));
}

TEST(InputTyping, QueueKeepsTheFirst256UnitsInOrder) {
  InputState input;
  // Starting at 0x100 keeps 0 out of the queue, which would stop drainTyped early, and needs more
  // than eight bits per unit. Of the 300 units, 0x100 to 0x1FF stay and the last 44 are dropped;
  // the oldest are not pushed out.
  for (int i = 0; i < 300; ++i) input.typeUnit(char16_t(0x100 + i));
  std::vector<int> expected;
  for (int i = 0; i < 256; ++i) expected.push_back(0x100 + i);
  EXPECT_THAT(drainTyped(input), ElementsAreArray(expected));
  EXPECT_EQ(input.nextChar(), 0);
}

TEST(InputTyping, Utf8TextObeysTheSameLimit) {
  InputState input;
  std::string text;
  for (int i = 0; i < 300; ++i) text += char('a' + i % 26);
  input.typeUtf8(text);
  const std::vector<int> units = drainTyped(input);
  // Has to stop the test on failure, since units[255] below would read past the end of a shorter
  // vector.
  ASSERT_EQ(units.size(), 256u);
  EXPECT_EQ(units[0], 'a');
  // The letters repeat every 26, and 255 % 26 is 21, so the last one kept is 'v'.
  EXPECT_EQ(units[255], 'a' + 255 % 26);
}

TEST(InputTyping, SurrogatePairThatDoesNotFitIsDroppedWhole) {
  InputState input;
  // Leaves room for exactly one unit, while the emoji typed next needs two, 0xD83D and 0xDE00.
  // Keeping just the first would leave half a character in the queue.
  for (int i = 0; i < 255; ++i) input.typeUnit(u'x');
  input.typeUtf8("\xF0\x9F\x98\x80");
  const std::vector<int> units = drainTyped(input);
  ASSERT_EQ(units.size(), 255u);
  EXPECT_EQ(units.back(), 'x');
}

struct Utf8Case {
  const char* name;
  // Built from a C string, so a case cannot hold a zero byte: the text would end there.
  std::string bytes;
  std::vector<int> units;
};

// GoogleTest finds this through the argument's namespace, so it must stay in the same one as
// Utf8Case. Without it a failure would print the struct's raw bytes instead of the case's name.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8Decoding : public ::testing::TestWithParam<Utf8Case> {};

// A character above 0xFFFF comes out as two units. For U+1F600, subtracting 0x10000 leaves 0xF600;
// its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
TEST_P(Utf8Decoding, QueuesUtf16Units) {
  InputState input;
  input.typeUtf8(GetParam().bytes);
  EXPECT_THAT(drainTyped(input), ElementsAreArray(GetParam().units));
}

// The replacement character, expected wherever bytes cannot be decoded.
constexpr int R = 0xFFFD;

// A sequence cut short gives one R for the part that was valid so far: E2 82 before z becomes R,
// z. A byte that cannot follow the one before it is looked at afresh: in E0 80 AF, 80 may not
// follow E0, so each of the three bytes gets its own R, while in E2 C3 BC the C3 starts a new
// character. The lambda makes the names part of the test names, so they must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Input, Utf8Decoding,
    ::testing::Values(
        Utf8Case{"Ascii", "Az 9", {'A', 'z', ' ', '9'}},
        Utf8Case{"TwoBytes", "\xC3\xBC", {0x00FC}},
        Utf8Case{"ThreeBytes", "\xE2\x82\xAC", {0x20AC}},
        Utf8Case{"Emoji", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        Utf8Case{"Mixed",
                 "a\xC3\xBC\xF0\x9F\x98\x80z",
                 {'a', 0xFC, 0xD83D, 0xDE00, 'z'}},
        Utf8Case{"LoneContinuation", "a\x80z", {'a', R, 'z'}},
        Utf8Case{"InvalidByte", "\xFF\xFE", {R, R}},
        Utf8Case{"TruncatedAtEnd", "a\xC3", {'a', R}},
        Utf8Case{"TruncatedBeforeAscii", "\xE2\x82z", {R, 'z'}},
        Utf8Case{"TruncatedEmojiThenAscii", "\xF0\x9F\x98z", {R, 'z'}},
        Utf8Case{"OverlongTwoBytes", "\xC0\xAF", {R, R}},
        Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", {R, R, R}},
        Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", {R, R, R}},
        Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", {R, R, R, R}},
        Utf8Case{"NewStartInsideSequence", "\xE2\xC3\xBC", {R, 0xFC}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputFlush, FlushKeysClearsKeysAndTypingButNotTheMouse) {
  InputState input;
  input.pressKey(vk::ESCAPE);
  input.pressKey(vk::UP);
  input.typeUtf8("hi");
  input.moveMouse(10, 20);
  input.pressButton(0);
  // Both keys are still down with a hit each and two letters are waiting, so every check below has
  // something to lose.
  input.flushKeys();
  EXPECT_FALSE(input.keyDown(vk::ESCAPE));
  EXPECT_FALSE(input.keyDown(vk::UP));
  EXPECT_EQ(input.keyHits(vk::ESCAPE), 0);
  EXPECT_EQ(input.keyHits(vk::UP), 0);
  EXPECT_EQ(input.nextChar(), 0);
  EXPECT_TRUE(input.mouseDown(0));
  EXPECT_EQ(input.mouseHits(0), 1);
}

TEST(InputFlush, FlushMouseClearsButtonsButKeepsPositionAndKeys) {
  InputState input;
  input.moveMouse(300, 700);
  for (int b = 0; b < 3; ++b) input.pressButton(b);
  input.pressKey(vk::DOWN);
  input.flushMouse();
  // All three buttons were down with one hit each; the flush must drop the hold and the count of
  // each, not of the left button alone.
  for (int b = 0; b < 3; ++b) {
    EXPECT_FALSE(input.mouseDown(b)) << b;
    EXPECT_EQ(input.mouseHits(b), 0) << b;
  }
  EXPECT_EQ(input.mouseX(), 300);
  EXPECT_EQ(input.mouseY(), 700);
  EXPECT_TRUE(input.keyDown(vk::DOWN));
  EXPECT_EQ(input.keyHits(vk::DOWN), 1);
}

// A hit outlives the release, so a click that begins and ends between two queries is not lost:
// button 1 is up again yet still reports 1.
TEST(InputMouse, ButtonsCountHitsUntilQueried) {
  InputState input;
  input.pressButton(0);
  input.releaseButton(0);
  input.pressButton(0);
  input.pressButton(1);
  input.releaseButton(1);
  EXPECT_TRUE(input.mouseDown(0));
  EXPECT_FALSE(input.mouseDown(1));
  EXPECT_EQ(input.mouseHits(0), 2);
  EXPECT_EQ(input.mouseHits(0), 0);
  EXPECT_EQ(input.mouseHits(1), 1);
  EXPECT_EQ(input.mouseHits(2), 0);
}

TEST(InputMouse, UnknownButtonsAreIgnored) {
  InputState input;
  for (int b : {-1, 3, 4}) {
    input.pressButton(b);
    EXPECT_EQ(input.mouseHits(b), 0) << b;
    EXPECT_FALSE(input.mouseDown(b)) << b;
    input.releaseButton(b);
  }
  // Buttons are numbered 0 to 2, and a bad number must not be counted on one of them.
  for (int b = 0; b < 3; ++b) EXPECT_EQ(input.mouseHits(b), 0) << b;
}

TEST(InputClose, RequestIsReadOnce) {
  InputState input;
  EXPECT_FALSE(input.closeRequested());
  input.requestClose();
  // A second request before the first is read adds nothing: it is a flag rather than a count, so
  // one read clears both.
  input.requestClose();
  EXPECT_TRUE(input.closeRequested());
  EXPECT_FALSE(input.closeRequested());
}

// Keyboard and pads together: a key stays held while any of them holds it,
// and every press counts except a pad pressing what it already holds.
enum class Source { KEYBOARD, PAD_0, PAD_1 };
// UNPLUG makes sense for pads; with KEYBOARD as its source, apply() does nothing.
enum class Act { PRESS, RELEASE, UNPLUG };
struct HoldStep {
  Source source;
  Act act;
  // What keyDown must say right after this step, not just at the end of the case.
  bool heldAfter;
};
struct HoldCase {
  const char* name;
  std::vector<HoldStep> steps;
  // Presses counted over the whole case. It is read once, after the last step, because reading
  // resets it.
  int hits;
};

// Turns one table row into one call. UNPLUG frees everything the pad holds, so vkCode plays no
// part in it.
void apply(InputState& input, const HoldStep& step, int vkCode) {
  const int pad = step.source == Source::PAD_1 ? 1 : 0;
  if (step.source == Source::KEYBOARD) {
    if (step.act == Act::PRESS) input.pressKey(vkCode);
    if (step.act == Act::RELEASE) input.releaseKey(vkCode);
    return;
  }
  if (step.act == Act::PRESS) input.pressPadKey(pad, vkCode);
  if (step.act == Act::RELEASE) input.releasePadKey(pad, vkCode);
  if (step.act == Act::UNPLUG) input.releasePad(pad);
}

TEST(InputSources, KeyIsHeldWhileAnySourceHoldsIt) {
  using S = Source;
  using A = Act;
  // Each source has its own hold on the key, and the key goes up when the last hold ends. In
  // "unplugged pad" three sources press, giving 3 hits, and the key stays down through two
  // departures until pad 1 goes too. In the last case the pad's second press is ignored, so one
  // release frees the key and the next press makes the count 2.
  const HoldCase cases[] = {
      {"keyboard lets go first",
       {{S::KEYBOARD, A::PRESS, true},
        {S::PAD_0, A::PRESS, true},
        {S::KEYBOARD, A::RELEASE, true},
        {S::PAD_0, A::RELEASE, false}},
       2},
      {"pad lets go first",
       {{S::PAD_0, A::PRESS, true},
        {S::KEYBOARD, A::PRESS, true},
        {S::PAD_0, A::RELEASE, true},
        {S::KEYBOARD, A::RELEASE, false}},
       2},
      {"a keyboard release of a key it never held",
       {{S::PAD_0, A::PRESS, true}, {S::KEYBOARD, A::RELEASE, true}},
       1},
      {"two pads",
       {{S::PAD_0, A::PRESS, true},
        {S::PAD_1, A::PRESS, true},
        {S::PAD_0, A::RELEASE, true},
        {S::PAD_1, A::RELEASE, false}},
       2},
      {"unplugged pad",
       {{S::PAD_0, A::PRESS, true},
        {S::PAD_1, A::PRESS, true},
        {S::KEYBOARD, A::PRESS, true},
        {S::PAD_0, A::UNPLUG, true},
        {S::KEYBOARD, A::RELEASE, true},
        {S::PAD_1, A::UNPLUG, false}},
       3},
      {"a pad pressing what it holds",
       {{S::PAD_0, A::PRESS, true},
        {S::PAD_0, A::PRESS, true},
        {S::PAD_0, A::RELEASE, false},
        {S::PAD_0, A::PRESS, true}},
       2},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, or holds and hits would carry over into the next one.
    InputState input;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      apply(input, c.steps[i], vk::UP);
      EXPECT_EQ(input.keyDown(vk::UP), c.steps[i].heldAfter) << "step " << i;
    }
    EXPECT_EQ(input.keyHits(vk::UP), c.hits);
    EXPECT_FALSE(input.keyDown(vk::LEFT)) << "other keys untouched";
  }
}

TEST(InputSources, UnplugReleasesOnlyThatPadsKeys) {
  InputState input;
  input.pressPadKey(0, vk::LEFT);
  input.pressPadKey(0, vk::LCONTROL);
  input.pressPadKey(1, vk::RCONTROL);
  input.pressKey(vk::LCONTROL);
  // Pad 0 alone holds LEFT, but shares LCONTROL with the keyboard, so the same call frees the
  // first key and not the second.
  input.releasePad(0);
  EXPECT_FALSE(input.keyDown(vk::LEFT));
  EXPECT_TRUE(input.keyDown(vk::LCONTROL)) << "still held on the keyboard";
  EXPECT_TRUE(input.keyDown(vk::RCONTROL)) << "still held on pad 1";
}

TEST(InputSources, PadNumbersOutOfRangeHoldNothing) {
  InputState input;
  for (int pad : {-1, InputState::PAD_LIMIT, 40}) {
    input.pressPadKey(pad, vk::UP);
    EXPECT_FALSE(input.keyDown(vk::UP)) << pad;
    EXPECT_EQ(input.keyHits(vk::UP), 0) << pad;
  }
  // The highest valid number, showing that the limit itself is the first one refused.
  input.pressPadKey(InputState::PAD_LIMIT - 1, vk::UP);
  EXPECT_TRUE(input.keyDown(vk::UP));
  // An invalid number must not free another pad's hold.
  input.releasePad(-1);
  EXPECT_TRUE(input.keyDown(vk::UP));
}

TEST(InputSources, FlushKeysDropsEveryHold) {
  InputState input;
  input.pressKey(vk::LEFT);
  input.pressPadKey(0, vk::LEFT);
  input.pressPadKey(3, vk::UP);
  input.flushKeys();
  EXPECT_FALSE(input.keyDown(vk::LEFT));
  EXPECT_FALSE(input.keyDown(vk::UP));
  // The flush drops the unread hits together with the holds.
  EXPECT_EQ(input.keyHits(vk::LEFT), 0);
  // The pad's hold is gone too: its next press counts.
  input.pressPadKey(0, vk::LEFT);
  EXPECT_TRUE(input.keyDown(vk::LEFT));
  // Had the pad's hold survived the flush, this press would be taken for one it already holds and
  // the count would be 0.
  EXPECT_EQ(input.keyHits(vk::LEFT), 1);
}

using platform::QuestionInput;
using Kind = platform::QuestionInput::Kind;

// Everything a player can do, before a question, while it is open and
// after: the game keeps what it had and never sees what went to the
// question.
TEST(InputQuestion, TheGameKeepsItsOwnAndNeverSeesTheQuestions) {
  // Each thing done before the question has a counterpart during it, so a mix-up between the two
  // shows in the checks after closing.
  InputState input;
  // Held from before: the gun moving on the keyboard, firing on a pad,
  // the left mouse button painting; and a shift that is let go meanwhile.
  input.pressKey(vk::LEFT);
  input.pressPadKey(0, vk::UP);
  input.moveMouse(10, 20);
  input.pressButton(0);
  input.pressKey(vk::LCONTROL);
  // Pending from before: an S, a typed letter, a right click, a close.
  input.pressKey(vk::KEY_S);
  input.releaseKey(vk::KEY_S);
  input.typeUtf8("x");
  input.pressButton(1);
  input.releaseButton(1);
  input.requestClose();

  input.openQuestion();
  // A release while the question is open must still reach the game's held keys, or LCONTROL would
  // seem stuck down afterwards.
  input.releaseKey(vk::LCONTROL);
  // LEFT was down before the question opened, so its repeat is no answer and is missing from the
  // list below.
  input.pressKey(vk::LEFT, /*isRepeat=*/true);
  input.pressKey(vk::RCONTROL);
  input.typeUtf8("y");
  input.pressPadKey(1, vk::LMENU);
  input.pressPadConfirm();
  input.pressPadCancel();
  input.moveMouse(30, 40);
  input.pressButton(1);
  // Entries come in order of arrival. A pad's key arrives as the same KEY kind as a keyboard's,
  // and a button carries the mouse position at its press. The release, the repeat, the typed "y"
  // and the mouse move make no entries.
  EXPECT_THAT(input.takeQuestionInput(),
              ElementsAreArray(
                  std::vector<QuestionInput>{{Kind::KEY, vk::RCONTROL},
                                             {Kind::KEY, vk::LMENU},
                                             {Kind::PAD_CONFIRM},
                                             {Kind::PAD_CANCEL},
                                             {Kind::BUTTON_DOWN, 1, 30, 40}}));
  EXPECT_THAT(input.takeQuestionInput(), IsEmpty()) << "taken once";
  input.closeQuestion();

  EXPECT_TRUE(input.keyDown(vk::LEFT)) << "held from before";
  EXPECT_TRUE(input.keyDown(vk::UP)) << "held on the pad from before";
  EXPECT_TRUE(input.mouseDown(0)) << "held from before";
  EXPECT_FALSE(input.keyDown(vk::LCONTROL)) << "let go meanwhile";
  EXPECT_FALSE(input.keyDown(vk::RCONTROL)) << "pressed for the question";
  EXPECT_FALSE(input.keyDown(vk::LMENU)) << "pressed on a pad for it";
  EXPECT_FALSE(input.mouseDown(1)) << "pressed for the question";
  EXPECT_EQ(input.keyHits(vk::KEY_S), 1);
  EXPECT_EQ(input.keyHits(vk::RCONTROL), 0);
  EXPECT_EQ(input.keyHits(vk::LMENU), 0);
  // Button 1 was pressed once before and once during the question; a count of 2 would mean the
  // second click leaked through.
  EXPECT_EQ(input.mouseHits(1), 1) << "the click from before alone";
  EXPECT_THAT(drainTyped(input), ElementsAreArray({'x'}));
  EXPECT_TRUE(input.closeRequested());

  // The question's key repeats after the answer: still not the game's,
  // nor is the text it types; let go and pressed again, it is.
  input.pressKey(vk::RCONTROL, /*isRepeat=*/true);
  // Text names no key of its own, so the repeat sent just before it stands for the key that typed
  // it.
  input.typeUtf8("r");
  EXPECT_FALSE(input.keyDown(vk::RCONTROL));
  EXPECT_THAT(drainTyped(input), IsEmpty());
  // Ends the question's claim on the key, so the press that follows belongs to the game and
  // counts.
  input.releaseKey(vk::RCONTROL);
  input.pressKey(vk::RCONTROL);
  input.typeUtf8("r");
  EXPECT_TRUE(input.keyDown(vk::RCONTROL));
  EXPECT_EQ(input.keyHits(vk::RCONTROL), 1);
  EXPECT_THAT(drainTyped(input), ElementsAreArray({'r'}));
  // The same for the pad's and the mouse's.
  input.pressPadKey(1, vk::LMENU);
  EXPECT_FALSE(input.keyDown(vk::LMENU)) << "a pad repeats no press";
  input.releasePadKey(1, vk::LMENU);
  input.pressPadKey(1, vk::LMENU);
  EXPECT_TRUE(input.keyDown(vk::LMENU));
  // Button 1 has been down since the question, so it too must be let go before a press counts for
  // the game.
  input.releaseButton(1);
  input.pressButton(1);
  EXPECT_TRUE(input.mouseDown(1));
  EXPECT_EQ(input.mouseHits(1), 1);
}

TEST(InputQuestion, AKeyOfNoCodeHeldForTheQuestionTypesNothing) {
  InputState input;
  input.openQuestion();
  input.pressKey(vk::OTHER);  // an ü, say
  input.typeUtf8("\xC3\xBC");
  input.closeQuestion();
  // The key is still down from the question, so the text its repeat brings must stay out of the
  // game's queue.
  input.pressKey(vk::OTHER, /*isRepeat=*/true);
  input.typeUtf8("\xC3\xBC");
  EXPECT_THAT(drainTyped(input), IsEmpty());
  // Another key of no code pressed afresh types again.
  input.pressKey(vk::OTHER);
  input.typeUtf8("\xC3\xB6");
  // No release of OTHER was sent in between, so the fresh press alone has to let the text through.
  EXPECT_THAT(drainTyped(input), ElementsAreArray({0xF6}));
}

TEST(InputQuestion, UnpluggingAPadFreesWhatItHeldForTheQuestion) {
  InputState input;
  input.openQuestion();
  input.pressPadKey(2, vk::RCONTROL);
  input.closeQuestion();
  // Without this the next press would be ignored as one the pad already holds.
  input.releasePad(2);
  input.pressPadKey(2, vk::RCONTROL);  // plugged in again, pressed afresh
  EXPECT_TRUE(input.keyDown(vk::RCONTROL));
  EXPECT_EQ(input.keyHits(vk::RCONTROL), 1);
}

}  // namespace
