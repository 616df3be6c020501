// The settings file: its bytes both ways, its edges, and the safe save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/GameState.h"
#include "core/Settings.h"
#include "platform/files/Files.h"

namespace fs = std::filesystem;

namespace {

// XDG_DATA_HOME pointed at a test's folder, and put back however the test
// ends.
class ScopedDataHome {
 public:
  explicit ScopedDataHome(const fs::path& folder) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    hadOne_ = saved != nullptr;
    if (hadOne_) saved_ = saved;
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  ~ScopedDataHome() {
    if (hadOne_) {
      ::setenv("XDG_DATA_HOME", saved_.c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  ScopedDataHome(const ScopedDataHome&) = delete;
  ScopedDataHome& operator=(const ScopedDataHome&) = delete;

 private:
  bool hadOne_ = false;
  std::string saved_;
};

std::string bytesOf(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

const std::string SOUND_ON = bytesOf({1, 0, 0, 0});

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    std::string pattern =
        (fs::temp_directory_path() / "vortanox-settings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    fs::current_path(folder_);
    match = MatchState{};
    setSettingsPath("D/S");
  }
  void TearDown() override {
    platform::injectWriteFault(platform::WriteStep::NONE);
    fs::current_path(previous_);
    fs::remove_all(folder_);
    setSettingsPath("D/S");
  }
  fs::path folder_;
  fs::path previous_;
};

}  // namespace

TEST(SettingsBytes, RotAndBlauWithSoundOnAreFifteenBytes) {
  Settings settings{"Rot", "Blau", 1};
  EXPECT_EQ(encodeSettings(settings),
            bytesOf({0x52, 0x6F, 0x74, 0x0D, 0x0A, 0x42, 0x6C, 0x61, 0x75, 0x0D,
                     0x0A, 0x01, 0x00, 0x00, 0x00}));
}

TEST(SettingsBytes, UmlautIsOneByteAndNegativeValuesKeepAllBits) {
  Settings settings{"Jürgen", "Spieler 2", -2};
  EXPECT_EQ(encodeSettings(settings),
            "J\xFCrgen\r\nSpieler 2\r\n" + bytesOf({0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(SettingsBytes, ReadsWhatTheFileHolds) {
  const std::string longName(NAME_LINE_LIMIT, 'A');
  struct Case {
    const char* what;
    std::string bytes;
    const char* attacker;
    const char* defender;
    std::int32_t sound;
  };
  const Case cases[] = {
      {"CR LF lines", "Rot\r\nBlau\r\n" + bytesOf({0, 0, 0, 0}), "Rot", "Blau",
       0},
      {"LF-only lines", "Rot\nBlau\n" + SOUND_ON, "Rot", "Blau", 1},
      {"stray CR inside a line", "R\rot\r\nBl\rau\r\n" + SOUND_ON, "Rot",
       "Blau", 1},
      {"umlaut byte FC", "J\xFCrgen\r\nA\xDF\r\n" + SOUND_ON, "Jürgen", "Aß",
       1},
      {"value other than 0 or 1", "A\r\nB\r\n" + bytesOf({7, 1, 0, 0}), "A",
       "B", 263},
      {"NUL ends a line", std::string("Rot\0Blau\r\n", 10) + SOUND_ON, "Rot",
       "Blau", 1},
      {"integer cut short", "Rot\r\nBlau\r\n" + bytesOf({0, 0}), "Rot", "Blau",
       1},
      {"second line missing", "Rot\r\n", "Rot", "Spieler 2", 1},
      {"last line without end", "Rot\r\nBlau", "Rot", "Blau", 1},
      {"empty file", "", "Spieler 1", "Spieler 2", 1},
      {"overlong name line is cut, the next line still read",
       std::string(5000, 'A') + "\r\nBlau\r\n" + SOUND_ON, longName.c_str(),
       "Blau", 1},
  };
  for (const Case& c : cases) {
    Settings settings{"Spieler 1", "Spieler 2", 1};
    decodeSettings(c.bytes, settings);
    EXPECT_EQ(settings.attackerName, c.attacker) << c.what;
    EXPECT_EQ(settings.defenderName, c.defender) << c.what;
    EXPECT_EQ(settings.soundEffectsOn, c.sound) << c.what;
  }
}

TEST(SettingsBytes, EveryOneByteCharacterRoundTrips) {
  std::string latin1;
  for (int code = 32; code <= 255; ++code) latin1 += static_cast<char>(code);
  Settings written{latin1ToUtf8(latin1), "B", 0};
  Settings read{"", "", 1};
  decodeSettings(encodeSettings(written), read);
  EXPECT_EQ(read.attackerName, written.attackerName);
  EXPECT_EQ(utf8ToLatin1(read.attackerName), latin1);
}

using SettingsFile = TempFolder;

TEST_F(SettingsFile, NoFileKeepsTheDefaultsAndSavingCreatesIt) {
  fs::create_directory("D");
  loadSettings();
  EXPECT_EQ(match.attackerName, "Spieler 1");
  EXPECT_EQ(match.defenderName, "Spieler 2");
  EXPECT_EQ(match.soundEffectsOn, 1);
  saveSettings();
  EXPECT_EQ(readBytes("D/S"), "Spieler 1\r\nSpieler 2\r\n" + SOUND_ON);
}

TEST_F(SettingsFile, SaveThenLoadRestoresNamesAndSwitch) {
  fs::create_directory("D");
  match.attackerName = "Jürgen";
  match.defenderName = "Zoë";
  match.soundEffectsOn = 0;
  saveSettings();
  match = MatchState{};
  loadSettings();
  EXPECT_EQ(match.attackerName, "Jürgen");
  EXPECT_EQ(match.defenderName, "Zoë");
  EXPECT_EQ(match.soundEffectsOn, 0);
}

TEST_F(SettingsFile, UnreadableFileKeepsTheDefaults) {
  fs::create_directories("D/S");  // a folder where the file should be
  loadSettings();
  EXPECT_EQ(match.attackerName, "Spieler 1");
  EXPECT_EQ(match.soundEffectsOn, 1);
}

TEST_F(SettingsFile, ReplaceIsAtomicAndLeavesNoTemporaryFile) {
  fs::create_directory("D");
  writeBytes("D/S", "Alt\r\nAlt\r\n" + SOUND_ON);
  std::string error;
  ASSERT_TRUE(platform::writeFileAtomically("D/S", "neu", error)) << error;
  EXPECT_EQ(readBytes("D/S"), "neu");
  EXPECT_EQ(
      std::distance(fs::directory_iterator("D"), fs::directory_iterator{}), 1);
}

TEST_F(SettingsFile, FailedSaveNamesThePathAndCleansUp) {
  fs::create_directory("D");
  // The rename cannot replace a non-empty folder: the save fails after the
  // temporary file has been written.
  fs::create_directories("D/S/inside");
  std::string error;
  EXPECT_FALSE(platform::writeFileAtomically("D/S", "neu", error));
  EXPECT_NE(error.find("D/S"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory("D/S/inside"));
  EXPECT_FALSE(fs::exists("D/S.tmp")) << "the temporary file is cleaned up";

  EXPECT_FALSE(platform::writeFileAtomically("missing/S", "neu", error));
  EXPECT_NE(error.find("missing/S"), std::string::npos) << error;
}

TEST_F(SettingsFile, UnwritableDataFolderMovesTheFileToTheUserFolder) {
  // No data folder to write into here: the per-user folder is chosen, and
  // loading and saving both use it.
  fs::path xdg = folder_ / "xdg";
  const ScopedDataHome dataHome(xdg);

  chooseSettingsPath();
  std::string path = settingsPath();
  EXPECT_EQ(path.rfind(xdg.string(), 0), 0u) << path;
  EXPECT_EQ(fs::path(path).filename(), "S");

  match.attackerName = "Rot";
  saveSettings();
  EXPECT_EQ(readBytes(path), "Rot\r\nSpieler 2\r\n" + SOUND_ON);
  match = MatchState{};
  loadSettings();
  EXPECT_EQ(match.attackerName, "Rot");
  EXPECT_FALSE(fs::exists("D"));
}

TEST_F(SettingsFile, WritableDataFolderKeepsTheFileBesideTheData) {
  fs::create_directory("D");
  chooseSettingsPath();
  EXPECT_EQ(settingsPath(), "D/S");
  EXPECT_EQ(
      std::distance(fs::directory_iterator("D"), fs::directory_iterator{}), 0)
      << "the write probe leaves nothing behind";
}

// Peak resident memory of this process so far, in kB.
long peakKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(SettingsFile, HugeFileWithoutLineEndIsNotReadWhole) {
  fs::create_directory("D");
  {
    // 1 GiB: a name line far longer than any cap, then a sparse tail.
    int fd = ::open("D/S", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string line(1 << 16, 'A');
    ASSERT_EQ(::write(fd, line.data(), line.size()),
              static_cast<ssize_t>(line.size()));
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
  }
  long before = peakKb();
  loadSettings();
  EXPECT_EQ(match.attackerName, std::string(NAME_LINE_LIMIT, 'A'));
  EXPECT_EQ(match.defenderName, "Spieler 2") << "the read stops at its cap";
  EXPECT_EQ(match.soundEffectsOn, 1);
  EXPECT_LT(peakKb() - before, 64 * 1024) << "kB more at the peak";
}

TEST_F(SettingsFile, PipesAndDevicesAreNotSettingsFiles) {
  fs::create_directory("D");
  ASSERT_EQ(::mkfifo("D/S", 0644), 0);  // no writer: opening must not block
  for (const char* path : {"D/S", "/dev/zero", "/dev/urandom"}) {
    setSettingsPath(path);
    match.attackerName = "Rot";
    loadSettings();
    EXPECT_EQ(match.attackerName, "Rot") << path;
  }
}

// A save that cannot finish says so on stderr, names the file and leaves
// the old file as it was, with no temporary file beside it.
TEST_F(SettingsFile, FailedSaveKeepsTheOldFile) {
  const std::string old = "Alt\r\nAlt\r\n" + SOUND_ON;
  struct Case {
    const char* what;
    platform::WriteStep step;
    int error;
    const char* reason;
  };
  const Case cases[] = {
      {"disk full (/dev/full)", platform::WriteStep::NONE, 0,
       "No space left on device"},
      {"disk full while writing", platform::WriteStep::WRITE, ENOSPC,
       "No space left on device"},
      {"flush to disk fails", platform::WriteStep::SYNC, EIO,
       "Input/output error"},
      {"read-only file system", platform::WriteStep::OPEN, EROFS,
       "Read-only file system"},
      {"rename refused", platform::WriteStep::RENAME, EACCES,
       "Permission denied"},
      {"read-only file", platform::WriteStep::NONE, 0, "read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("D");
    fs::create_directory("D");
    writeBytes("D/S", old);
    if (std::string(c.what) == "disk full (/dev/full)") {
      // The temporary file lands on a device that is always full.
      fs::create_symlink("/dev/full", "D/S.tmp");
    }
    if (std::string(c.what) == "read-only file") {
      fs::permissions("D/S", fs::perms::owner_read | fs::perms::group_read |
                                 fs::perms::others_read);
    }
    platform::injectWriteFault(c.step, c.error);
    match.attackerName = "Neu";
    testing::internal::CaptureStderr();
    saveSettings();
    std::string said = testing::internal::GetCapturedStderr();
    platform::injectWriteFault(platform::WriteStep::NONE);
    EXPECT_NE(said.find("settings not saved"), std::string::npos) << said;
    EXPECT_NE(said.find("D/S"), std::string::npos) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    EXPECT_EQ(readBytes("D/S"), old);
    EXPECT_FALSE(fs::exists(fs::symlink_status("D/S.tmp")));
  }
}

TEST_F(SettingsFile, KilledBeforeTheRenameLeavesTheOldFileWhole) {
  fs::create_directory("D");
  const std::string old = "Alt\r\nAlt\r\n" + SOUND_ON;
  writeBytes("D/S", old);
  match.attackerName = "Neu";
  EXPECT_EXIT(
      {
        platform::injectWriteFault(platform::WriteStep::KILL_BEFORE_RENAME);
        saveSettings();
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(readBytes("D/S"), old) << "the old file, not a mix";
  EXPECT_EQ(readBytes("D/S.tmp"), "Neu\r\nSpieler 2\r\n" + SOUND_ON)
      << "the new file was complete but not yet in place";

  // The next start reads the old names; its save replaces the leftover.
  match = MatchState{};
  loadSettings();
  EXPECT_EQ(match.attackerName, "Alt");
  match.attackerName = "Neu";
  saveSettings();
  EXPECT_EQ(readBytes("D/S"), "Neu\r\nAlt\r\n" + SOUND_ON);
  EXPECT_FALSE(fs::exists("D/S.tmp"));
}

TEST_F(SettingsFile, InstalledDataFolderKeepsTheFileInTheUserFolder) {
  // An installed data folder is shared even when this user may write to it
  // (root, or an installation in the home folder): the settings are still
  // each user's own, and nothing is written into the installation.
  fs::create_directory("D");
  fs::path xdg = folder_ / "xdg";
  const ScopedDataHome dataHome(xdg);

  chooseSettingsPath(true);
  const std::string path = settingsPath();
  EXPECT_EQ(path.rfind(xdg.string(), 0), 0u) << path;
  saveSettings();
  EXPECT_EQ(readBytes(path), "Spieler 1\r\nSpieler 2\r\n" + SOUND_ON);
  EXPECT_FALSE(fs::exists("D/S"));
}

// The first start where the settings go to the per-user folder (an
// installed or read-only data folder) brings the names of the data
// folder's own file along; from then on the per-user file holds.
TEST_F(SettingsFile, ReadOnlyDataFolderFileSeedsTheUserFile) {
  fs::create_directory("D");
  writeBytes("D/S", "Rot\r\nBlau\r\n" + bytesOf({0, 0, 0, 0}));
  fs::path xdg = folder_ / "xdg";
  const ScopedDataHome dataHome(xdg);

  // Root may write into a folder without write permission, so the test
  // takes the path an installed (shared) data folder takes; others see
  // the read-only folder itself.
  const bool root = ::geteuid() == 0;
  if (!root)
    fs::permissions("D", fs::perms::owner_read | fs::perms::owner_exec);
  chooseSettingsPath(root);
  const std::string path = settingsPath();
  ASSERT_EQ(path.rfind(xdg.string(), 0), 0u) << path;

  loadSettings();
  EXPECT_EQ(match.attackerName, "Rot");
  EXPECT_EQ(match.defenderName, "Blau");
  EXPECT_EQ(match.soundEffectsOn, 0);

  // Saved in the per-user file; the next start reads that one.
  match.attackerName = "Gelb";
  saveSettings();
  match = MatchState{};
  loadSettings();
  EXPECT_EQ(match.attackerName, "Gelb");
  EXPECT_EQ(match.defenderName, "Blau");
  EXPECT_EQ(readBytes("D/S"), "Rot\r\nBlau\r\n" + bytesOf({0, 0, 0, 0}))
      << "the data folder's file is only read";

  fs::permissions("D", fs::perms::owner_all);
}

// A per-user file that exists but cannot be read is the player's own, not
// a first start: the data folder's names are not taken in its place.
TEST_F(SettingsFile, UnreadableUserFileDoesNotTakeTheDataFolderNames) {
  fs::create_directory("D");
  writeBytes("D/S", "Rot\r\nBlau\r\n" + bytesOf({0, 0, 0, 0}));
  fs::path xdg = folder_ / "xdg";
  const ScopedDataHome dataHome(xdg);

  chooseSettingsPath(true);
  const std::string path = settingsPath();
  ASSERT_EQ(path.rfind(xdg.string(), 0), 0u) << path;
  fs::create_directory(path);  // a folder where the file should be

  loadSettings();
  EXPECT_EQ(match.attackerName, "Spieler 1");
  EXPECT_EQ(match.defenderName, "Spieler 2");
  EXPECT_EQ(match.soundEffectsOn, 1);
}

// A settings file that is a symbolic link stays one: the save replaces the
// file it points to, with that file's permissions.
TEST_F(SettingsFile, LinkedFileIsWrittenThroughWithItsMode) {
  struct Case {
    const char* what;
    const char* link;    // what D/S points to
    const char* target;  // the file that must receive the bytes
    fs::perms mode;      // of the target before the save
    bool targetExists;
  };
  const fs::perms privateMode = fs::perms::owner_read | fs::perms::owner_write;
  const fs::perms sharedMode = privateMode | fs::perms::group_read |
                               fs::perms::group_write | fs::perms::others_read;
  const Case cases[] = {
      {"relative link, private file", "../keep/S", "keep/S", privateMode, true},
      {"relative link, group-writable file", "../keep/S", "keep/S", sharedMode,
       true},
      {"absolute link", "", "keep/S", privateMode, true},
      {"link to a link", "S2", "keep/S", privateMode, true},
      {"dangling link", "../keep/S", "keep/S", privateMode, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("D");
    fs::remove_all("keep");
    fs::create_directory("D");
    fs::create_directory("keep");
    if (c.targetExists) {
      writeBytes("keep/S", "Alt\r\nAlt\r\n" + SOUND_ON);
      fs::permissions("keep/S", c.mode);
    }
    std::string link = c.link;
    if (link.empty()) link = (folder_ / "keep/S").string();
    if (link == "S2") {
      fs::create_symlink("../keep/S", "D/S2");
    }
    fs::create_symlink(link, "D/S");

    match.attackerName = "Neu";
    saveSettings();
    EXPECT_TRUE(fs::is_symlink("D/S")) << "still a link";
    EXPECT_EQ(fs::read_symlink("D/S"), link);
    EXPECT_EQ(readBytes(c.target), "Neu\r\nSpieler 2\r\n" + SOUND_ON);
    if (c.targetExists) {
      EXPECT_EQ(fs::status(c.target).permissions(), c.mode);
    }
    EXPECT_FALSE(fs::exists(std::string(c.target) + ".tmp"));
    EXPECT_FALSE(fs::exists(fs::symlink_status("D/S.tmp")));
  }
}
