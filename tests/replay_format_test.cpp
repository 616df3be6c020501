// The bytes of a replay: frames and chunks come back as they went, a file
// cut off as by a crash reads up to its last whole chunk, and a damaged,
// foreign or other format's file is refused, never misread.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/AppendFile.h"
#include "platform/files/Files.h"
#include "replay/ReplayFolder.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayRecorder.h"

using namespace replay;
using platform::InputRecord;
using Kind = InputRecord::Kind;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Holds values that a careless encoding would lose: a name with a two-byte UTF-8 letter, a seed
// whose top bit is set, a negative mouse position, two holders on one key, and a lone high
// surrogate among the typed units.
ReplayHeader sampleHeader() {
  ReplayHeader h;
  h.gameVersion = "1.0";
  h.date = 1797552000;
  h.attackerName = "J\xC3\xBCrgen";
  h.defenderName = "Spieler 2";
  h.attackerSeat = 2;
  h.seed = 0xFEDCBA9876543210ull;
  h.startClock = 123456;
  h.input.mouseX = 250;
  h.input.mouseY = -3;
  h.input.holders[0x25] = 1 | 4;
  h.input.keyHits[0x25] = 2;
  h.input.typed = {u'a', 0xD83D};
  h.input.mouseDown[0] = true;
  return h;
}

// A frame of every kind of input now and then, a reseed, a long frame.
ReplayFrame sampleFrame(std::uint64_t i, std::int64_t clock) {
  // Depends on i and clock alone, so any test can build the same frame again and compare. A frame
  // that meets none of the conditions below has no records.
  ReplayFrame f;
  f.clock = clock;
  if (i % 7 == 3) {
    // The remainder is cast to int before 40 is taken off, as i is unsigned and would wrap. Frame
    // 3 gives 39 - 40 = -1 and y = 21, so positions left of the window occur too.
    f.records = {{Kind::MOVE, static_cast<int>(i * 13 % 600) - 40,
                  static_cast<int>(i * 7 % 900)},
                 {Kind::BUTTON_DOWN, 0},
                 {Kind::KEY_DOWN, 0x27},
                 {Kind::PAD_DOWN, 3, 0x20},
                 {Kind::TYPE, 0xFC}};
  }
  // Assigns rather than appends: frame 38 meets both conditions (38 % 7 = 3, 38 % 11 = 5) and
  // keeps this set only. The last move carries the extreme 32-bit values.
  if (i % 11 == 5) {
    f.records = {{Kind::BUTTON_UP, 0},
                 {Kind::KEY_UP, 0x27},
                 {Kind::PAD_UP, 3, 0x20},
                 {Kind::PAD_GONE, 3},
                 {Kind::MOVE, INT32_MIN, INT32_MAX}};
  }
  if (i == 40) {
    // Frame 40 meets neither condition above, so it holds exactly these 40 records. The codes run
    // from 97 to 136 and so leave ASCII.
    for (int k = 0; k < 40; ++k) f.records.push_back({Kind::TYPE, 'a' + k});
  }
  if (i % 50 == 49) f.reseed = i * 0x9E3779B97F4A7C15ull;
  return f;
}

// `count` sample frames through a recorder: the replay's bytes, and the
// frames as the recorder kept them (checksums set where it asked).
Bytes record(std::uint64_t count, std::vector<ReplayFrame>* frames = nullptr) {
  ReplayRecorder recorder(sampleHeader());
  std::int64_t clock = sampleHeader().startClock;
  for (std::uint64_t i = 0; i < count; ++i) {
    ReplayFrame f = sampleFrame(i, clock);
    // The reseed is handed over before beginFrame so that it belongs to the frame about to begin;
    // the frames read back are compared with it in that place.
    if (f.reseed) recorder.reseed(*f.reseed);
    recorder.beginFrame(f.clock, f.records);
    // The product is cut to its low 32 bits. The factor is odd, so every frame has a sum of its
    // own and a checksum stored with the wrong frame would show.
    const std::uint32_t sum = static_cast<std::uint32_t>(i * 2654435761u);
    recorder.endFrame(static_cast<std::int32_t>(1 + i / 100),
                      [&] { return sum; });
    // The recorder keeps a sum for every CHECK_EVERY-th frame only, the first at i = CHECK_EVERY -
    // 1. The expected frame gets one at the same places, otherwise the comparison would fail.
    if ((i + 1) % CHECK_EVERY == 0) f.checksum = sum;
    if (frames) frames->push_back(f);
    // Sets the clock of the next frame. Steps of 16 and 17 alternate unevenly, and the jump of
    // 5000 after frame 77 tests a long pause; 77 is no multiple of 9, so that branch is reached.
    clock += i % 9 == 0 ? 17 : (i == 77 ? 5000 : 16);
  }
  // Closes the last, partly filled chunk; it must come before chunks() is collected, or the frames
  // since the last full chunk would be missing.
  recorder.finish(static_cast<std::int32_t>(1 + count / 100));
  Bytes bytes = recorder.headerBytes();
  for (const Bytes& chunk : recorder.chunks()) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  }
  return bytes;
}

std::vector<ReplayFrame> readAll(const Bytes& bytes, ReplayReader& reader) {
  reader.feed(bytes);
  // Tells the reader that nothing more comes, so an unfinished tail counts as CUT instead of being
  // waited for.
  reader.end();
  std::vector<ReplayFrame> frames;
  while (auto f = reader.next()) frames.push_back(std::move(*f));
  return frames;
}

}  // namespace

// With 60 frames to a chunk, 250 frames make four full chunks and one of 10. They include the long
// frame 40, the clock jump and five reseeds, the last of them in the final frame 249.
TEST(ReplayFormat, FramesAndHeaderComeBackAsTheyWent) {
  std::vector<ReplayFrame> recorded;
  const Bytes bytes = record(250, &recorded);
  ReplayReader reader;
  const std::vector<ReplayFrame> read = readAll(bytes, reader);
  EXPECT_EQ(reader.problem(), ReplayReader::Problem::NONE);
  ASSERT_TRUE(reader.header().has_value());
  EXPECT_EQ(*reader.header(), sampleHeader());
  ASSERT_EQ(read.size(), recorded.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i], recorded[i]) << "frame " << i;
  }
  // record() raises the level every 100 frames, so frames 200 to 249 were played at level 3.
  EXPECT_EQ(reader.level(), 3);
}

TEST(ReplayFormat, AFileCutAnywhereReadsUpToItsLastWholeChunk) {
  ReplayRecorder recorder(sampleHeader());
  for (int i = 0; i < 200; ++i) {
    recorder.beginFrame(sampleHeader().startClock + 16 * i,
                        sampleFrame(i, 0).records);
    recorder.endFrame(1, [] { return 5u; });
  }
  recorder.finish(1);
  // Where each chunk ends.
  Bytes bytes = recorder.headerBytes();
  // ends[0] is the size of the header and ends[k] the offset just behind the k-th chunk.
  std::vector<std::size_t> ends = {bytes.size()};
  for (const Bytes& chunk : recorder.chunks()) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    ends.push_back(bytes.size());
  }
  ASSERT_EQ(ends.size(), 5u);  // the header, three whole chunks and the rest
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    ReplayReader reader;
    const std::vector<ReplayFrame> frames =
        readAll(Bytes(bytes.begin(), bytes.begin() + length), reader);
    // Counts the chunks that lie wholly within the cut. A cut one byte before ends[2] gives 1, a
    // cut exactly at ends[2] gives 2.
    std::size_t whole = 0;
    while (whole + 1 < ends.size() && ends[whole + 1] <= length) ++whole;
    const bool atAnEnd = length >= ends[0] && ends[whole] == length;
    // Two whole chunks give 120 frames. All four would give 240, but the last holds only 20, hence
    // the limit of 200.
    EXPECT_EQ(frames.size(), std::min<std::size_t>(whole * CHUNK_FRAMES, 200))
        << "cut at " << length;
    // A cut on a boundary can't be told from a shorter replay, so it is no problem. Below four
    // bytes the file's opening mark is incomplete and the file counts as foreign; any other cut,
    // even within the header, is CUT.
    EXPECT_EQ(reader.problem(), atAnEnd      ? ReplayReader::Problem::NONE
                                : length < 4 ? ReplayReader::Problem::FOREIGN
                                             : ReplayReader::Problem::CUT)
        << "cut at " << length;
    EXPECT_EQ(reader.header().has_value(), length >= ends[0]);
  }
}

TEST(ReplayFormat, DamagedForeignAndOtherFormatsAreRefused) {
  const Bytes bytes = record(200);
  struct Case {
    const char* what;
    Bytes bytes;
    ReplayReader::Problem problem;
    std::size_t framesBefore;
  };
  // Returns a copy with a single bit changed, so each case starts from the undamaged bytes.
  auto flipped = [&](std::size_t at) {
    Bytes b = bytes;
    b[at] ^= 0x40;
    return b;
  };
  Bytes otherFormat = bytes;
  // The format number follows the four-byte mark. A reader must report FORMAT here, not DAMAGED.
  otherFormat[4] = 9;
  const std::size_t headerSize =
      ReplayRecorder(sampleHeader()).headerBytes().size();
  // Damage costs only the chunk it is in and what follows: with the last chunk hit, the 3 * 60 =
  // 180 frames before it are still delivered.
  const Case cases[] = {
      {"a picture",
       {0x89, 'P', 'N', 'G', 0, 0, 0, 0},
       ReplayReader::Problem::FOREIGN,
       0},
      {"empty", {}, ReplayReader::Problem::FOREIGN, 0},
      {"another format", otherFormat, ReplayReader::Problem::FORMAT, 0},
      {"a name changed", flipped(12), ReplayReader::Problem::DAMAGED, 0},
      {"the first chunk", flipped(headerSize + 5),
       ReplayReader::Problem::DAMAGED, 0},
      {"the last chunk", flipped(bytes.size() - 6),
       ReplayReader::Problem::DAMAGED, 180},
  };
  for (const Case& c : cases) {
    ReplayReader reader;
    const std::vector<ReplayFrame> frames = readAll(c.bytes, reader);
    EXPECT_EQ(reader.problem(), c.problem) << c.what;
    EXPECT_EQ(frames.size(), c.framesBefore) << c.what;
  }
}

TEST(ReplayFormat, AStreamReadsChunksThenSingleFramesAsTheyCome) {
  std::vector<ReplayFrame> recorded;
  ReplayRecorder recorder(sampleHeader());
  std::int64_t clock = sampleHeader().startClock;
  ReplayReader reader;
  reader.feed(recorder.headerBytes());
  std::size_t chunksFed = 0;
  std::vector<ReplayFrame> read;
  for (std::uint64_t i = 0; i < 150; ++i) {
    ReplayFrame f = sampleFrame(i, clock);
    clock += 16;
    if (f.reseed) recorder.reseed(*f.reseed);
    recorder.beginFrame(f.clock, f.records);
    recorder.endFrame(1, [] { return 7u; });
    if ((i + 1) % CHECK_EVERY == 0) f.checksum = 7;
    recorded.push_back(f);
    // The first two chunks as chunks (a watcher catching up), then each
    // frame on its own (following live).
    if (i < 120) {
      // Before following live, the chunk being squeezed is waited for,
      // as the host's hub waits for it.
      if (i == 119) recorder.waitForFile();
      // chunksFed lasts across frames, so each chunk is fed once, even if it turns up some frames
      // after it was filled.
      while (chunksFed < recorder.chunks().size()) {
        reader.feed(recorder.chunks()[chunksFed++]);
      }
    } else {
      const auto bytes = recorder.frameBytes(i);
      ASSERT_TRUE(bytes.has_value());
      ASSERT_TRUE(reader.feedFrames(*bytes, 1)) << i;
    }
    while (auto frame = reader.next()) read.push_back(std::move(*frame));
  }
  EXPECT_EQ(reader.problem(), ReplayReader::Problem::NONE);
  // Equality also shows that the change from chunks to single frames at 120 neither skips nor
  // repeats a frame.
  EXPECT_EQ(read, recorded);
  // Frames older than the chunk before the open one are not kept apart.
  EXPECT_FALSE(recorder.frameBytes(59).has_value());
  // After 150 frames the open chunk holds 120 to 149 and the one before it 60 to 119, so 60 is the
  // oldest frame still available.
  EXPECT_TRUE(recorder.frameBytes(60).has_value());
}

namespace {
class ReplayFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("vortanox-replays-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    setReplayFolder(folder_.string());
  }
  void TearDown() override {
    setReplayFolder("");
    // TearDown also runs after a failed ASSERT, so a write fault set in one test can't reach the
    // next.
    platform::injectWriteFault(platform::WriteStep::NONE);
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
};
}  // namespace

TEST_F(ReplayFolderTest, TheNewestFiftyAreKeptAndListedNewestFirst) {
  for (int i = 0; i < 52; ++i) {
    ReplayHeader header = sampleHeader();
    // Distinct dates make the order certain: of A0 to A51 the two oldest, A0 and A1, have to go.
    header.date += i;  // a second apart, oldest first
    header.attackerName = "A" + std::to_string(i);
    ReplayRecorder recorder(header);
    recorder.writeTo(newReplayFile(header));
    recorder.beginFrame(header.startClock, {});
    recorder.endFrame(1, [] { return 0u; });
    recorder.finish(1);
  }
  const std::vector<RecentReplay> recent = recentReplays();
  ASSERT_EQ(recent.size(), KEPT_REPLAYS);
  EXPECT_EQ(recent.front().summary.header.attackerName, "A51");
  EXPECT_EQ(recent.back().summary.header.attackerName, "A2");
  // Counts the files themselves, as dropped replays must leave the disk and not just the list.
  EXPECT_EQ(platform::filesInFolder(folder_.string()).size(), KEPT_REPLAYS);
  // Two matches begun in the same second keep a file each.
  ReplayHeader same = sampleHeader();
  // The same second as A51, whose file is still there and must not be taken over.
  same.date += 51;
  auto again = newReplayFile(same);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->path(), recent.front().path);
}

TEST_F(ReplayFolderTest, AFullDiskCostsOneMessageAndKeepsWhatWasWritten) {
  std::vector<ReplayFrame> recorded;
  record(130, &recorded);
  ReplayRecorder recorder(sampleHeader());
  recorder.writeTo(newReplayFile(sampleHeader()));
  testing::internal::CaptureStderr();
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    // The disk fills up after the first chunk.
    if (i == 70) {
      // The first chunk, frames 0 to 59, must be on disk before the fault is set, or the fault
      // could strike that chunk as well.
      recorder.waitForFile();
      platform::injectWriteFault(platform::WriteStep::WRITE, ENOSPC);
    }
    if (recorded[i].reseed) recorder.reseed(*recorded[i].reseed);
    recorder.beginFrame(recorded[i].clock, recorded[i].records);
    recorder.endFrame(1, [&] { return recorded[i].checksum.value_or(0); });
  }
  recorder.finish(2);
  const std::string said = testing::internal::GetCapturedStderr();
  platform::injectWriteFault(platform::WriteStep::NONE);
  EXPECT_NE(said.find("No space left"), std::string::npos) << said;
  // The first line break is also the last character, so the later chunks that can't be written
  // either add no message.
  EXPECT_EQ(said.find("\n"), said.size() - 1) << "one line: " << said;
  // The recorder went on in memory; the file keeps its first chunk whole.
  EXPECT_EQ(recorder.chunks().size(), 3u);
  const std::vector<RecentReplay> recent = recentReplays();
  ASSERT_EQ(recent.size(), 1u);
  // One chunk and a whole file: the failed write left no partial chunk behind the first.
  EXPECT_EQ(recent[0].summary.chunks, 1u);
  EXPECT_TRUE(recent[0].summary.whole);
}

TEST_F(ReplayFolderTest, AProgramKilledMidMatchKeepsTheChunksOfItsLastSecond) {
  std::vector<ReplayFrame> recorded;
  record(130, &recorded);
  // The frames are made before the fork, so the child has its own copy of them. It ends by SIGKILL
  // and never returns into the test framework.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ReplayRecorder recorder(sampleHeader());
    recorder.writeTo(newReplayFile(sampleHeader()));
    for (const ReplayFrame& frame : recorded) {
      if (frame.reseed) recorder.reseed(*frame.reseed);
      recorder.beginFrame(frame.clock, frame.records);
      recorder.endFrame(1, [&] { return frame.checksum.value_or(0); });
    }
    // The match goes on for a second, its frames paced (no chunk closes);
    // then the program is killed, with no chance to finish the file.
    for (int i = 0; i < 30; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      recorder.beginFrame(recorded.back().clock + 16 * (i + 1), {});
      recorder.endFrame(1, [] { return 0u; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Makes sure the child died by a signal and did not leave through a normal exit, which would
  // prove nothing about a crash.
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::vector<RecentReplay> recent = recentReplays();
  ASSERT_EQ(recent.size(), 1u);
  // Whole-number division: 130 / 60 = 2. The frames from 120 on were in the open chunk and are
  // lost.
  EXPECT_EQ(recent[0].summary.chunks, recorded.size() / CHUNK_FRAMES);
  EXPECT_TRUE(recent[0].summary.whole);
}

TEST_F(ReplayFolderTest, NoFolderWritesNothing) {
  setReplayFolder("");
  // Both sides are asked: the maker of files answers with null and the list comes back empty,
  // neither by throwing.
  EXPECT_EQ(newReplayFile(sampleHeader()), nullptr);
  EXPECT_TRUE(recentReplays().empty());
}
