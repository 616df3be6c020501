// Finding the data folder: beside the program in a build, in the installed
// data directory otherwise.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/files/Files.h"

namespace fs = std::filesystem;
using platform::DataPlace;
using platform::findDataFolder;

namespace {

class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "vortanox-data-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "prefix/bin");
  }
  void TearDown() override { fs::remove_all(root_); }
  void makeFolder(const char* relative) {
    fs::create_directories(root_ / relative);
  }
  std::string bin() const { return (root_ / "prefix/bin").string(); }
  fs::path root_;
};

// Compares folders by what they are, not how they are spelt.
std::string canonical(const std::string& folder) {
  return fs::canonical(folder).string();
}

}  // namespace

TEST_F(DataFolder, TheCopyBesideTheProgramWins) {
  makeFolder("prefix/bin/D");
  makeFolder("prefix/share/vortanox/D");
  std::string folder;
  EXPECT_EQ(findDataFolder(bin(), {"../share/vortanox"}, folder),
            DataPlace::BESIDE_PROGRAM);
  EXPECT_EQ(canonical(folder), canonical(bin()));
}

TEST_F(DataFolder, InstalledFolderRelativeToTheProgramThenAbsolute) {
  makeFolder("prefix/share/vortanox/D");
  makeFolder("elsewhere/D");
  const std::string absolute = (root_ / "elsewhere").string();
  std::string folder;

  // Relative to the program's folder: a moved prefix still works.
  EXPECT_EQ(
      findDataFolder(bin() + "/", {"../share/vortanox", absolute}, folder),
      DataPlace::INSTALLED);
  EXPECT_EQ(canonical(folder),
            canonical((root_ / "prefix/share/vortanox").string()));

  // The compiled-in absolute path when the relative one holds nothing.
  EXPECT_EQ(
      findDataFolder(bin(), {"../share/games/vortanox", absolute}, folder),
      DataPlace::INSTALLED);
  EXPECT_EQ(canonical(folder), canonical(absolute));
}

TEST_F(DataFolder, NothingFoundWhenNoFolderNamedDExists) {
  // A file called D is not a data folder; empty candidates are skipped.
  std::ofstream(root_ / "prefix/bin/D") << "not a folder";
  makeFolder("prefix/share/vortanox");
  std::string folder = "stale";
  EXPECT_EQ(findDataFolder(bin(), {"", "../share/vortanox"}, folder),
            DataPlace::NONE);
  EXPECT_TRUE(folder.empty());
}
