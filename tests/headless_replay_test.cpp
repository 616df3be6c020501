// The seeded player and recorded matches. The recordings in
// tests/data/replays are whole short matches; when a rule changes on
// purpose, record them again with
//   build/tools/play_matches --data build/D --marathon 0 --frames 3000
//     --seed 13 --record names_and_swaps.replay
//     --expected names_and_swaps.expected
// (seed 32 for draw_after_swap) and review the diff of the .expected file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "core/GameState.h"
#include "tools/headless/HeadlessGame.h"
#include "tools/headless/MatchPlayer.h"
#include "tools/headless/Replay.h"

namespace {

// Binary mode keeps the bytes as they are on disk, so the comparison with the .expected file is
// exact on platforms that translate line ends. A file that cannot be opened gives an empty string,
// not an error; the caller's own checks have to notice it.
std::string readText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The closing slash matters: test names are appended to this directly.
const std::string REPLAYS = VORTANOX_SOURCE_DIR "/tests/data/replays/";

// Plays `frames` frames with the player and returns the recording.
headless::Recording playAndRecord(std::uint64_t seed, int frames,
                                  headless::MatchObserver *observer = nullptr) {
  std::string error;
  auto game = headless::HeadlessGame::start(VORTANOX_DATA_DIR, seed, error);
  // EXPECT, not ASSERT: ASSERT returns without a value, which does not compile in a function that
  // returns a recording. Hence the separate null check below, which hands back a recording with no
  // frames.
  EXPECT_NE(game, nullptr) << error;
  headless::Recording recording;
  // replay() is given no seed apart from the recording, so it has to be stored here.
  recording.seed = seed;
  if (!game) return recording;
  headless::MatchPlayer player(*game, seed);
  player.setMarathonChance(0);
  player.setSessionLength(frames);
  // Set before the first step so that no frame is missed. The player holds a pointer to the local
  // recording, which is declared earlier and so outlives it.
  player.recording = &recording;
  while (!player.ended() && player.observer.frames < frames) player.step();
  EXPECT_EQ(player.trouble(), "");
  if (observer) *observer = player.observer;
  return recording;
}

}  // namespace

class StoredReplay : public ::testing::TestWithParam<const char *> {};

TEST_P(StoredReplay, ReplaysToTheRecordedStateInEveryFrame) {
  const std::string name = GetParam();
  headless::Recording recording;
  std::string error;
  ASSERT_TRUE(recording.fromText(readText(REPLAYS + name + ".replay"), error))
      << name << ".replay: " << error;
  // Keeps a recording that was cut short from passing after only a few matching frames.
  ASSERT_GT(recording.frames.size(), 1000u);

  headless::ReplayResult result;
  // True means the replay ran through, not that it matched: the tests below that alter a recording
  // expect true together with a mismatch.
  ASSERT_TRUE(headless::replay(VORTANOX_DATA_DIR, recording, result, error))
      << error;
  // firstMismatch counts frames from 0 and is -1 when none differs. The message counts from 1, so
  // index 700 is printed as 701, in decimal because std::hex only follows it.
  EXPECT_EQ(result.firstMismatch, -1)
      << "first frame that differs: " << result.firstMismatch + 1 << std::hex
      << " (checksum " << result.actual << ", recorded " << result.expected
      << ")";
  // Levels, budgets, lives, scores and names along the match, and the end.
  EXPECT_EQ(result.endState, readText(REPLAYS + name + ".expected"));
}

INSTANTIATE_TEST_SUITE_P(Recordings, StoredReplay,
                         ::testing::Values("names_and_swaps",
                                           "draw_after_swap"));

TEST(MatchPlayer, SameSeedPlaysTheSameGameAndAnotherSeedDoesNot) {
  headless::Recording first = playAndRecord(5, 2500);
  headless::Recording second = playAndRecord(5, 2500);
  headless::Recording other = playAndRecord(6, 2500);
  ASSERT_EQ(first.frames.size(), second.frames.size());
  EXPECT_EQ(first.toText(), second.toText());
  EXPECT_NE(first.toText(), other.toText());
}

TEST(MatchPlayer, RecordingSurvivesItsTextFormAndReplaysItself) {
  headless::Recording recorded = playAndRecord(21, 2000);
  headless::Recording loaded;
  std::string error;
  ASSERT_TRUE(loaded.fromText(recorded.toText(), error)) << error;
  ASSERT_EQ(loaded.frames.size(), recorded.frames.size());
  // Comparing frame by frame makes a failure name the first index that was lost in the text form.
  for (std::size_t i = 0; i < loaded.frames.size(); ++i) {
    ASSERT_EQ(loaded.frames[i].clock, recorded.frames[i].clock) << i;
    ASSERT_EQ(loaded.frames[i].events, recorded.frames[i].events) << i;
  }
  headless::ReplayResult result;
  // Replays the copy read back from text, not the original, so whatever the replay needs must have
  // survived the text form.
  ASSERT_TRUE(headless::replay(VORTANOX_DATA_DIR, loaded, result, error));
  EXPECT_EQ(result.firstMismatch, -1);
}

TEST(MatchPlayer, AChangedInputShowsFromTheFrameItChanges) {
  headless::Recording recording = playAndRecord(21, 2000);
  // Drop the first mouse press after frame 100: the checksum must differ
  // from that frame on (the press paints, clicks or is counted).
  std::size_t changed = 0;
  // The search starts at 100, so changed == 0 can stand for "nothing found yet" and also ends the
  // outer loop after one removal.
  for (std::size_t i = 100; i < recording.frames.size() && changed == 0; ++i) {
    auto &events = recording.frames[i].events;
    for (std::size_t j = 0; j < events.size(); ++j) {
      if (events[j].kind == headless::InputEvent::BUTTON_DOWN) {
        // Erasing invalidates the positions behind it, so the loop is left right after.
        events.erase(events.begin() + static_cast<long>(j));
        changed = i;
        break;
      }
    }
  }
  ASSERT_GT(changed, 0u) << "no mouse press after frame 100";
  headless::ReplayResult result;
  std::string error;
  ASSERT_TRUE(headless::replay(VORTANOX_DATA_DIR, recording, result, error));
  // The recorded checksums stay as they were. If the press was dropped from frame 137, frames 0 to
  // 136 must still match and 137 must be the first to differ.
  EXPECT_EQ(result.firstMismatch, static_cast<std::int64_t>(changed));
}

TEST(MatchPlayer, ClockStepsAreReplayedToo) {
  headless::Recording recording = playAndRecord(21, 1500);
  // A frame that starts one millisecond later moves the frame clock.
  recording.frames[700].clock += 1;
  headless::ReplayResult result;
  std::string error;
  ASSERT_TRUE(headless::replay(VORTANOX_DATA_DIR, recording, result, error));
  // Frames 0 to 699 are untouched and must still match; a later index would mean the clock step
  // was not fed into the game.
  EXPECT_EQ(result.firstMismatch, 700);
}

TEST(MatchPlayer, PlaysEveryPartOfTheGame) {
  // A few short sessions, each one match or so and the program's end.
  headless::MatchObserver total;
  for (std::uint64_t seed : {1, 2, 3, 4}) {
    headless::MatchObserver seen;
    playAndRecord(seed, 4000, &seen);
    total.matches += seen.matches;
    total.games += seen.games;
    total.levelsWon += seen.levelsWon;
    total.levelsLost += seen.levelsLost;
    total.seatSwaps += seen.seatSwaps;
    total.nameChanges += seen.nameChanges;
    total.soundSwitches += seen.soundSwitches;
    // The largest fleet is a peak, so the sessions are combined by maximum where the counters are
    // added up.
    total.largestFleet = std::max(total.largestFleet, seen.largestFleet);
  }
  // The minimums apply to the four sessions together; a single seed may miss some of these events.
  EXPECT_GE(total.matches, 4);
  EXPECT_GE(total.games, 4);
  EXPECT_GE(total.levelsWon, 2);
  EXPECT_GE(total.levelsLost, 4);
  EXPECT_GE(total.seatSwaps, 2);
  EXPECT_GE(total.nameChanges, 1);
  EXPECT_GE(total.soundSwitches, 1);
  EXPECT_GE(total.largestFleet, 10u);
}

TEST(RecordingText, NamesTheLineOfAMistake) {
  const std::string header = "vortanox-replay 1\nseed 3\nclock 100\n";
  struct Case {
    std::string text;
    const char *error;
  };
  const Case cases[] = {
      {"vortanox-replay 2\n", "line 1: not a version 1 recording"},
      {"vortanox-replay 1\nseed x\n", "line 2: expected seed"},
      {header + "frames 1\n16 00000000 Z1\n", "line 5: unknown event Z1"},
      {header + "frames 1\n16 00000000 M3\n", "line 5: bad move M3"},
      {header + "frames 1\n16\n", "line 5: expected a clock step"},
      {header + "frames 2\n16 00000000 K13\n",
       "line 5: expected 2 frames, found 1"},
  };
  for (const Case &c : cases) {
    headless::Recording recording;
    std::string error;
    EXPECT_FALSE(recording.fromText(c.text, error)) << c.text;
    // rfind from position 0 matches only at the start, so the message may go on after the expected
    // text.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}
