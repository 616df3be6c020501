// Whole matches recorded as they are played and played again from their
// files in the game's own screens: the same state after every frame, at
// every speed; a file cut off as by a crash plays up to its last whole
// chunk and says where it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/Seats.h"
#include "replay/ReplayFolder.h"
#include "replay/ReplaySession.h"
#include "replay/StateChecksum.h"
#include "tools/headless/HeadlessGame.h"
#include "tools/headless/MatchPlayer.h"

namespace {

struct RecordedMatch {
  std::string path;
  std::vector<std::uint32_t> checksums;  // after each of its frames
};

class ReplayMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("vortanox-replay-match-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    replay::setReplayFolder(folder_.string());
  }
  void TearDown() override {
    replay::setReplayFolder("");
    std::filesystem::remove_all(folder_);
  }

  // Plays a session with the seeded player; each match it played, with
  // the checksums of the state after each of its frames.
  std::vector<RecordedMatch> playSession(std::uint64_t seed, int frames) {
    std::string error;
    auto game = headless::HeadlessGame::start(VORTANOX_DATA_DIR, seed, error);
    EXPECT_NE(game, nullptr) << error;
    std::vector<RecordedMatch> matches;
    if (!game) return matches;
    // The state's checksums need the logic alone.
    game->graphics().setDrawingEnabled(false);
    headless::MatchPlayer player(*game, seed);
    player.setMarathonChance(0);
    player.setSessionLength(frames);
    while (!player.ended() && player.observer.frames < frames + 2000) {
      const bool before = replay::recordingMatch();
      player.step();
      const bool after = replay::recordingMatch();
      if (after && !before) matches.emplace_back();
      if (before || after) {
        matches.back().checksums.push_back(stateChecksum(false));
      }
    }
    EXPECT_EQ(player.trouble(), "");
    // Newest first in the folder: the matches' order reversed.
    const auto recent = replay::recentReplays();
    EXPECT_EQ(recent.size(), matches.size());
    for (std::size_t i = 0; i < matches.size() && i < recent.size(); ++i) {
      matches[i].path = recent[recent.size() - 1 - i].path;
    }
    return matches;
  }

  // Plays the replay in a fresh game at `speed` (pressing its key first):
  // the checksum after each frame it played, and the passes it took.
  std::vector<std::uint32_t> playReplay(const std::string& path, int speed,
                                        std::string& notice,
                                        int* passes = nullptr) {
    std::string error;
    auto game = headless::HeadlessGame::start(VORTANOX_DATA_DIR, 999, error);
    EXPECT_NE(game, nullptr) << error;
    std::vector<std::uint32_t> sums;
    if (!game) return sums;
    game->graphics().setDrawingEnabled(false);
    EXPECT_TRUE(replay::openReplay(path, error)) << error;
    if (speed > 1) {
      const int key = replay::KEY_SPEED_1 + (speed == 2   ? 1
                                             : speed == 4 ? 2
                                                          : 3);
      game->keys().pressKey(key);
      game->keys().releaseKey(key);
    }
    replay::observeReplayFrames([&] { sums.push_back(stateChecksum(false)); });
    int pass = 0;
    while (replay::watchingReplay() && pass < 100000) {
      game->frame();
      ++pass;
    }
    replay::observeReplayFrames({});
    if (passes) *passes = pass;
    notice = replay::replayNotice();
    // What the viewer had comes back.
    EXPECT_EQ(match.attackerName, "Spieler 1");
    EXPECT_EQ(match.screenState, MENU);
    return sums;
  }

  std::filesystem::path folder_;
};

}  // namespace

TEST_F(ReplayMatchTest, EveryMatchPlaysAgainFrameForFrameAtEverySpeed) {
  const std::vector<RecordedMatch> matches = playSession(13, 2000);
  ASSERT_GE(matches.size(), 1u);
  for (const RecordedMatch& m : matches) {
    ASSERT_FALSE(m.path.empty());
    for (int speed : {1, 2, 4, 8}) {
      std::string notice;
      int passes = 0;
      const std::vector<std::uint32_t> sums =
          playReplay(m.path, speed, notice, &passes);
      EXPECT_EQ(notice, "") << m.path << " at " << speed;
      ASSERT_EQ(sums.size(), m.checksums.size()) << m.path << " at " << speed;
      for (std::size_t f = 0; f < sums.size(); ++f) {
        ASSERT_EQ(sums[f], m.checksums[f])
            << m.path << " at " << speed << "x, frame " << f;
      }
      // One pass of the frame loop plays `speed` frames (and one more
      // finds the end of a match the program's end cut short).
      const int least = static_cast<int>((sums.size() + speed - 1) / speed);
      EXPECT_GE(passes, least);
      EXPECT_LE(passes, least + 1);
    }
  }
}

TEST_F(ReplayMatchTest, AMatchAgainstTheComputerPlaysAgainWithoutIt) {
  // The computer in both seats: the replay holds its hands as input, and
  // plays without the computer.
  std::vector<std::uint32_t> recorded;
  {
    std::string error;
    auto game = headless::HeadlessGame::start(VORTANOX_DATA_DIR, 77, error);
    ASSERT_NE(game, nullptr) << error;
    game->graphics().setDrawingEnabled(false);
    match.attackerComputer = COMPUTER_SCHWER;
    match.defenderComputer = COMPUTER_MITTEL;
    // The computer starts a match from the idle menu and plays it.
    for (int f = 0; f < 4000; ++f) {
      const bool before = replay::recordingMatch();
      game->frame();
      if (before || replay::recordingMatch()) {
        recorded.push_back(stateChecksum(false));
      }
      if (before && !replay::recordingMatch()) break;
    }
  }
  ASSERT_GT(recorded.size(), 600u);
  const auto recent = replay::recentReplays();
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].summary.header.attackerSeat, COMPUTER_SCHWER);
  std::string notice;
  const std::vector<std::uint32_t> sums = playReplay(recent[0].path, 8, notice);
  EXPECT_EQ(notice, "");
  ASSERT_EQ(sums.size(), recorded.size());
  for (std::size_t f = 0; f < sums.size(); ++f) {
    ASSERT_EQ(sums[f], recorded[f]) << "frame " << f;
  }
}

TEST_F(ReplayMatchTest, AFileCutOffPlaysToItsLastWholeChunkAndSaysWhere) {
  const std::vector<RecordedMatch> matches = playSession(22, 1500);
  ASSERT_GE(matches.size(), 1u);
  const RecordedMatch& m = matches[0];
  ASSERT_GT(m.checksums.size(), 400u);
  // As a crash leaves it: the header and some chunks whole, the next one
  // half written.
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(replay::readReplayFile(m.path, bytes, error)) << error;
  std::size_t cut = bytes.size() * 2 / 3;
  // Within a chunk, not at its end.
  while (replay::summarize({bytes.data(), cut})->whole) --cut;
  std::filesystem::resize_file(m.path, cut);
  std::string notice;
  const std::vector<std::uint32_t> sums = playReplay(m.path, 1, notice);
  ASSERT_GE(sums.size(), replay::CHUNK_FRAMES);
  EXPECT_EQ(sums.size() % replay::CHUNK_FRAMES, 0u);
  EXPECT_LT(sums.size(), m.checksums.size());
  for (std::size_t f = 0; f < sums.size(); ++f) {
    ASSERT_EQ(sums[f], m.checksums[f]) << "frame " << f;
  }
  EXPECT_EQ(notice, "Die Aufzeichnung bricht nach Bild " +
                        std::to_string(sums.size()) + " ab (der Rest fehlt)");
}

TEST_F(ReplayMatchTest, AReplayThatPartsWaysIsStoppedWithAMessage) {
  const std::vector<RecordedMatch> matches = playSession(22, 1500);
  ASSERT_GE(matches.size(), 1u);
  std::string error;
  auto game = headless::HeadlessGame::start(VORTANOX_DATA_DIR, 1, error);
  ASSERT_NE(game, nullptr) << error;
  // Another game's rules, as a changed copy would play them: a budget
  // other than the replay's game had.
  ASSERT_TRUE(replay::openReplay(matches[0].path, error)) << error;
  match.epBudget += 1;
  int passes = 0;
  while (replay::watchingReplay() && passes < 100000) {
    game->frame();
    ++passes;
  }
  // Found at the first checksum the replay kept.
  EXPECT_EQ(passes, static_cast<int>(replay::CHECK_EVERY));
  EXPECT_EQ(replay::replayNotice(),
            "Die Wiederholung weicht nach Bild " +
                std::to_string(replay::CHECK_EVERY) +
                " vom aufgezeichneten Spiel ab; sie wurde beendet");
}

TEST_F(ReplayMatchTest, FilesThatAreNoReplayOfThisGameAreRefusedAtOnce) {
  std::string error;
  auto game = headless::HeadlessGame::start(VORTANOX_DATA_DIR, 1, error);
  ASSERT_NE(game, nullptr) << error;
  std::filesystem::create_directories(folder_);
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream((folder_ / name).string(), std::ios::binary) << bytes;
    return (folder_ / name).string();
  };
  const std::string picture = write("bild.vtxr", "\x89PNG\r\n\x1a\n....");
  const std::string newer = write("neu.vtxr", std::string("VTXR\x07\x00", 6));
  struct Case {
    std::string path, message;
  };
  const Case cases[] = {
      {picture, "Keine Vortanox-Aufzeichnung: " + picture},
      {newer, "Die Aufzeichnung " + newer +
                  " hat Format 7, dieses Spiel liest Format 1"},
      {(folder_ / "fehlt.vtxr").string(),
       "Aufzeichnung nicht gefunden: " + (folder_ / "fehlt.vtxr").string()},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(replay::openReplay(c.path, error)) << c.path;
    EXPECT_EQ(error, c.message);
    EXPECT_FALSE(replay::watchingReplay());
  }
}
