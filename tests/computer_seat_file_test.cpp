// The player's file that keeps who plays each seat for the next start: what
// a cut file gives, and a save that replaces the file as safely as the
// settings' save does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/GameState.h"
#include "core/SeatChoice.h"
#include "platform/files/Files.h"

namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

int filesIn(const fs::path& folder) {
  return static_cast<int>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

const std::int32_t SEATS[] = {PERSON, COMPUTER_LEICHT, COMPUTER_MITTEL,
                              COMPUTER_SCHWER};

class SeatFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "vortanox-seats-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = folder_ / "computer";
    match = MatchState{};
    setSeatChoicePath(file_.string());
    keepSeatChoice(true);
  }
  void TearDown() override {
    platform::injectWriteFault(platform::WriteStep::NONE);
    setSeatChoicePath("");
    keepSeatChoice(true);
    match = MatchState{};
    fs::remove_all(folder_);
  }
  fs::path folder_;
  fs::path file_;
};

// A file cut anywhere (a full disk, a crash of an older save) gives a seat
// to the computer only where the seat's line holds its whole word: a cut
// line is no choice.
TEST(SeatChoiceCut, EveryCutGivesOnlyTheSeatsNamedWhole) {
  for (std::int32_t attacker : SEATS) {
    for (std::int32_t defender : SEATS) {
      const std::string bytes = encodeSeatChoice(attacker, defender);
      const std::size_t end = bytes.find('\n');
      const std::string attackerLine = bytes.substr(0, end);
      const std::string defenderLine =
          bytes.substr(end + 1, bytes.size() - end - 2);
      for (std::size_t length = 0; length <= bytes.size(); ++length) {
        const std::string cut = bytes.substr(0, length);
        std::int32_t readAttacker = -1, readDefender = -1;
        decodeSeatChoice(cut, readAttacker, readDefender);
        const bool attackerWhole = cut.find(attackerLine) != std::string::npos;
        const bool defenderWhole = cut.find(defenderLine) != std::string::npos;
        EXPECT_EQ(readAttacker, attackerWhole ? attacker : PERSON) << cut;
        EXPECT_EQ(readDefender, defenderWhole ? defender : PERSON) << cut;
      }
    }
  }
}

TEST_F(SeatFile, ACutFileLoadsNoSeatNobodyChose) {
  struct Case {
    std::string bytes;
    std::int32_t attacker, defender;
  } cases[] = {
      {"attacker schwer\ndefender", COMPUTER_SCHWER, PERSON},
      {"attacker schwer\ndefender ", COMPUTER_SCHWER, PERSON},
      {"attacker leicht\ndefender\n", COMPUTER_LEICHT, PERSON},
      {"defender mittel\nattacker", PERSON, COMPUTER_MITTEL},
      {"attacker", PERSON, PERSON},
      {"attacker ", PERSON, PERSON},
  };
  for (const Case& c : cases) {
    writeBytes(file_, c.bytes);
    match.attackerComputer = COMPUTER_MITTEL;
    match.defenderComputer = COMPUTER_MITTEL;
    loadSeatChoice();
    EXPECT_EQ(match.attackerComputer, c.attacker) << c.bytes;
    EXPECT_EQ(match.defenderComputer, c.defender) << c.bytes;
  }
}

// A player who keeps the file elsewhere and links it: the link stays a
// link, the file it points to gets the seats and keeps its permissions.
TEST_F(SeatFile, ALinkedFileStaysLinkedAndKeepsItsPermissions) {
  const fs::path elsewhere = folder_ / "elsewhere";
  fs::create_directory(elsewhere);
  const fs::path target = elsewhere / "seats";
  writeBytes(target, encodeSeatChoice(PERSON, PERSON));
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("elsewhere/seats", file_);

  match.attackerComputer = COMPUTER_SCHWER;
  match.defenderComputer = COMPUTER_LEICHT;
  saveSeatChoice();

  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file_)));
  EXPECT_EQ(fs::read_symlink(file_), "elsewhere/seats");
  EXPECT_EQ(readBytes(target),
            encodeSeatChoice(COMPUTER_SCHWER, COMPUTER_LEICHT));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(filesIn(elsewhere), 1) << "no temporary file left behind";
  EXPECT_EQ(filesIn(folder_), 2);
}

// A save that fails at any step leaves the old file whole, says so, and
// leaves no temporary file behind.
TEST_F(SeatFile, AFailedSaveLeavesTheOldFileWhole) {
  const std::string old = encodeSeatChoice(COMPUTER_LEICHT, PERSON);
  struct Case {
    const char* what;
    platform::WriteStep step;
    int error;
    bool readOnly;
  };
  const Case cases[] = {
      {"disk full while writing", platform::WriteStep::WRITE, ENOSPC, false},
      {"flush to disk fails", platform::WriteStep::SYNC, EIO, false},
      {"rename refused", platform::WriteStep::RENAME, EACCES, false},
      {"a read-only file", platform::WriteStep::NONE, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file_);
    writeBytes(file_, old);
    if (c.readOnly) fs::permissions(file_, fs::perms::owner_read);
    platform::injectWriteFault(c.step, c.error);
    match.attackerComputer = COMPUTER_SCHWER;
    match.defenderComputer = COMPUTER_SCHWER;
    testing::internal::CaptureStderr();
    saveSeatChoice();
    const std::string said = testing::internal::GetCapturedStderr();
    platform::injectWriteFault(platform::WriteStep::NONE);
    EXPECT_EQ(readBytes(file_), old);
    EXPECT_NE(said.find(file_.string()), std::string::npos) << said;
    EXPECT_EQ(filesIn(folder_), 1) << "no temporary file left behind";
  }
}

}  // namespace
