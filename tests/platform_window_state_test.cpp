// The window's remembered state (fullscreen, size): its small file, read
// tolerantly and written safely; the size the window opens at from it;
// and the keys that switch between the window and fullscreen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/Files.h"
#include "platform/window/WindowState.h"

namespace {

using platform::decodeWindowState;
using platform::encodeWindowState;
using platform::Size;
using platform::WindowKey;
using platform::WindowState;

// The usual window size, used when no size is remembered. It is no upper limit: a remembered
// 900x500 is wider and is kept.
constexpr Size GAME{512, 800};

struct DecodeCase {
  const char* name;
  std::string text;
  WindowState expected;
};

// Reading is all or nothing: the version line, the flag and the size must come in this order with
// nothing after them, and one bad line gives the defaults for every field. A size of 0 0 is valid
// and means none is known yet, while 3 4 is refused. Either kind of line end is accepted, and the
// last one may be missing.
TEST(WindowState, DamagedTextMeansTheDefaults) {
  const WindowState defaults;
  const DecodeCase cases[] = {
      {"windowed at a size",
       "vortanox window 1\nfullscreen 0\nsize 448 700\n",
       {false, {448, 700}}},
      {"fullscreen, no size yet",
       "vortanox window 1\nfullscreen 1\nsize 0 0\n",
       {true, {0, 0}}},
      {"CR LF line ends, no last line end",
       "vortanox window 1\r\nfullscreen 1\r\nsize 1024 700",
       {true, {1024, 700}}},
      {"empty", "", defaults},
      {"another file's text", "Spieler 1\r\nSpieler 2\r\n\x01\0\0\0", defaults},
      {"another version", "vortanox window 2\nfullscreen 1\nsize 448 700\n",
       defaults},
      {"cut off after the flag", "vortanox window 1\nfullscreen 1\n", defaults},
      {"flag not 0 or 1", "vortanox window 1\nfullscreen 2\nsize 448 700\n",
       defaults},
      {"size not a number", "vortanox window 1\nfullscreen 0\nsize 448 x\n",
       defaults},
      {"negative size", "vortanox window 1\nfullscreen 0\nsize -448 700\n",
       defaults},
      {"size beyond any screen",
       "vortanox window 1\nfullscreen 0\nsize 448 99999999999\n", defaults},
      {"a tiny size", "vortanox window 1\nfullscreen 1\nsize 3 4\n", defaults},
      {"lines in another order",
       "vortanox window 1\nsize 448 700\nfullscreen 1\n", defaults},
      {"a line more",
       "vortanox window 1\nfullscreen 1\nsize 448 700\nmaximised 1\n",
       defaults},
  };
  for (const DecodeCase& c : cases) {
    const WindowState got = decodeWindowState(c.text);
    // Compared field by field, so that a failure shows which value is wrong.
    EXPECT_EQ(got.fullscreen, c.expected.fullscreen) << c.name;
    EXPECT_EQ(got.size.width, c.expected.size.width) << c.name;
    EXPECT_EQ(got.size.height, c.expected.size.height) << c.name;
  }
  // What is written reads back the same.
  for (const WindowState& state :
       {WindowState{true, {691, 1080}}, WindowState{false, {0, 0}}}) {
    EXPECT_EQ(decodeWindowState(encodeWindowState(state)), state);
  }
}

class WindowStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart. Ids are reused, so anything
    // left by an earlier run is removed first.
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("window-state-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // Only the folder is created; the file itself does not exist until a test writes it.
    path_ = (folder_ / "window").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
  std::string path_;
};

// Loading reports no error, it just gives the defaults, so a start never has to deal with a bad
// state file.
TEST_F(WindowStateFile, MissingOrUnreadableMeansTheDefaults) {
  EXPECT_EQ(platform::loadWindowState(path_), WindowState{});
  EXPECT_EQ(platform::loadWindowState(""), WindowState{});
  // A folder where the file should be.
  std::filesystem::create_directory(path_);
  EXPECT_EQ(platform::loadWindowState(path_), WindowState{});
}

TEST_F(WindowStateFile, SavedStateIsReadAtTheNextStart) {
  std::string error;
  const WindowState state{true, {465, 728}};
  ASSERT_TRUE(platform::saveWindowState(path_, state, error)) << error;
  EXPECT_EQ(platform::loadWindowState(path_), state);
  // Nothing left beside it.
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
  // A failed write keeps the old file whole.
  platform::injectWriteFault(platform::WriteStep::WRITE, ENOSPC);
  EXPECT_FALSE(
      platform::saveWindowState(path_, WindowState{false, {300, 500}}, error));
  // The fault is taken back before going on, so it cannot reach other saves in this process.
  platform::injectWriteFault(platform::WriteStep::NONE);
  EXPECT_EQ(platform::loadWindowState(path_), state);
}

TEST_F(WindowStateFile, AHugeFileIsNotReadWhole) {
  {
    // The inner block closes the stream, so everything is on disk before the file is loaded.
    std::ofstream out(path_, std::ios::binary);
    out << encodeWindowState({true, {448, 700}});
    // One mebibyte of filler after a valid state. A loader that took the good beginning and
    // ignored the rest would return that state; the defaults are required instead.
    out << std::string(1 << 20, 'x');
  }
  EXPECT_EQ(platform::loadWindowState(path_), WindowState{});
}

struct OpeningCase {
  const char* name;
  WindowState state;
  // The part of the screen a window may use; 0 by 0 means it is unknown, and then nothing is cut.
  Size usable;
  Size expected;
};

// The last argument, 40, is kept free in both directions: 1366x740 leaves 1326x700. A remembered
// size is cut on each side separately, so 1500x1000 becomes 1326x700 and its shape changes. The
// usual size keeps its shape instead: 700 / 800 is 0.875, and 512 * 0.875 gives 448x700.
TEST(WindowState, OpensAtTheRememberedSizeCutToTheScreen) {
  const OpeningCase cases[] = {
      {"nothing remembered: the usual size", {}, {1920, 1040}, {512, 800}},
      {"nothing remembered, laptop: scaled down", {}, {1366, 740}, {448, 700}},
      {"remembered, fits", {false, {900, 500}}, {1920, 1040}, {900, 500}},
      {"remembered larger than the room",
       {false, {1500, 1000}},
       {1366, 740},
       {1326, 700}},
      {"remembered, usable area unknown",
       {false, {900, 500}},
       {0, 0},
       {900, 500}},
      {"fullscreen, the size for leaving it",
       {true, {448, 700}},
       {1920, 1040},
       {448, 700}},
  };
  for (const OpeningCase& c : cases) {
    const Size got = platform::openingWindowSize(c.state, GAME, c.usable, 40);
    EXPECT_EQ(got.width, c.expected.width) << c.name;
    EXPECT_EQ(got.height, c.expected.height) << c.name;
  }
}

// F11 switches with or without Alt, Enter only with it. Auto-repeat of a switching key is
// swallowed: it must not switch back and forth while the key is held, nor reach the game as input.
TEST(WindowState, F11AndAltEnterSwitchOncePerPress) {
  struct KeyCase {
    const char* name;
    int key;
    bool alt, repeat;
    WindowKey expected;
  };
  const KeyCase cases[] = {
      {"F11", 0x7A, false, false, WindowKey::SWITCH_FULLSCREEN},
      {"F11 with Alt", 0x7A, true, false, WindowKey::SWITCH_FULLSCREEN},
      {"F11 held: repeats", 0x7A, false, true, WindowKey::SWALLOWED},
      {"Alt+Enter", 0x0D, true, false, WindowKey::SWITCH_FULLSCREEN},
      {"Alt+Enter held: repeats", 0x0D, true, true, WindowKey::SWALLOWED},
      {"Enter alone (the name entry's)", 0x0D, false, false, WindowKey::GAME},
      {"left Alt alone (a fire key)", 0xA4, true, false, WindowKey::GAME},
      {"F10", 0x79, false, false, WindowKey::GAME},
      {"Escape with Alt", 0x1B, true, false, WindowKey::GAME},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(platform::windowKey(c.key, c.alt, c.repeat), c.expected)
        << c.name;
  }
}

// The keys held while the window switches stay held: left Alt, held for
// Alt+Enter, is a fire key, and the gun keeps firing while it is down.
TEST(WindowState, SwitchingLeavesEveryHeldKeyHeld) {
  namespace vk = platform::vk;
  const int held[] = {vk::LMENU,    vk::RMENU, vk::LCONTROL,
                      vk::RCONTROL, vk::UP,    vk::LEFT};
  struct SwitchCase {
    const char* name;
    int key;
    bool alt;
  };
  for (const SwitchCase& c : {SwitchCase{"Alt+Enter", vk::RETURN, true},
                              SwitchCase{"F11", 0x7A, false}}) {
    platform::InputState input;
    for (int key : held) input.pressKey(key);
    // Right Control is now held twice, by the keyboard and by pad 0.
    input.pressPadKey(0, vk::RCONTROL);
    for (int key : held) input.keyHits(key);
    EXPECT_EQ(platform::routeKeyPress(input, c.key, c.alt, false),
              WindowKey::SWITCH_FULLSCREEN)
        << c.name;
    // The same key again as auto-repeat, which must be swallowed without touching the held keys.
    EXPECT_EQ(platform::routeKeyPress(input, c.key, c.alt, true),
              WindowKey::SWALLOWED)
        << c.name;
    for (int key : held) EXPECT_TRUE(input.keyDown(key)) << c.name << key;
    // Letting go on the keyboard ends only that hold; the key counts as down until the pad
    // releases it too.
    input.releaseKey(vk::RCONTROL);
    EXPECT_TRUE(input.keyDown(vk::RCONTROL)) << c.name << ": the pad's hold";
    // The switching key itself is never recorded as a hit, so the game does not also react to it.
    EXPECT_EQ(input.keyHits(c.key), 0) << c.name << ": the game's no key";
  }
  // Every other key is the game's, auto-repeat as such.
  platform::InputState input;
  EXPECT_EQ(platform::routeKeyPress(input, vk::RETURN, false, false),
            WindowKey::GAME);
  EXPECT_EQ(platform::routeKeyPress(input, vk::LMENU, true, false),
            WindowKey::GAME);
  EXPECT_EQ(platform::routeKeyPress(input, vk::LMENU, true, true),
            WindowKey::GAME);
  EXPECT_EQ(input.keyHits(vk::RETURN), 1);
  // Left Alt was routed twice, but the second was auto-repeat, which keeps the key down without
  // counting as another hit.
  EXPECT_EQ(input.keyHits(vk::LMENU), 1);
  EXPECT_TRUE(input.keyDown(vk::LMENU));
}

}  // namespace
