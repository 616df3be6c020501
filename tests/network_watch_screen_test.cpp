// The watching screen: reached from the network screen by a click held as
// a hand holds it, its list of recent replays newest first, a replay
// played from it and the screen back when the replay ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/GameState.h"
#include "network/LanDiscovery.h"
#include "network/NetSession.h"
#include "network/NetWatch.h"
#include "network/WatchScreen.h"
#include "platform/input/InputState.h"
#include "platform/net/EnetLink.h"
#include "replay/ReplayFolder.h"
#include "replay/ReplayPlayer.h"
#include "replay/ReplayRecorder.h"
#include "replay/ReplaySession.h"
#include "tools/headless/HeadlessGame.h"

namespace {

class WatchScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("vortanox-watch-screen-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    replay::setReplayFolder(folder_.string());
    std::string error;
    game_ = headless::HeadlessGame::start(VORTANOX_DATA_DIR, 3, error);
    ASSERT_NE(game_, nullptr) << error;
  }
  void TearDown() override {
    closeNetworkGame();
    setNetworkServices({});
    game_.reset();
    replay::setReplayFolder("");
    std::filesystem::remove_all(folder_);
  }

  // A replay of a match that ended at once, begun at `date`.
  void writeReplay(const std::string& attacker, std::int64_t date) {
    replay::ReplayHeader header = replay::headerOfMatch(false);
    header.date = date;
    header.attackerName = attacker;
    header.defenderName = "B";
    replay::ReplayRecorder recorder(header);
    recorder.writeTo(replay::newReplayFile(header));
    recorder.finish(0);
  }

  // Held over three frames, as a hand clicks.
  void click(int x, int y) {
    game_->keys().moveMouse(x, y);
    game_->keys().pressButton(0);
    game_->frames(3);
    game_->keys().releaseButton(0);
    game_->frame();
  }

  std::filesystem::path folder_;
  std::unique_ptr<headless::HeadlessGame> game_;
};

}  // namespace

TEST(ReplayLine, SaysWhenWhoAndHowFar) {
  const std::string line = replayLine("Anna", "Ben", 0, 4);
  EXPECT_NE(line.find("Anna gegen Ben, Level 4"), std::string::npos) << line;
  EXPECT_EQ(replayLine("Anna", "Ben", 0, 0).find("Level"), std::string::npos);
}

TEST_F(WatchScreenTest, ListsTheNewestFirstAndPlaysTheOneClicked) {
  writeReplay("Alt", 1797550000);
  writeReplay("Neu", 1797560000);
  match.screenState = NET_SETUP;
  game_->frame();
  click(256, layoutPosition(800, 0.535f));
  ASSERT_EQ(match.screenState, WATCH);
  // The first line is the newest match.
  click(256, layoutPosition(800, 0.375f));
  // It ended at once: the screen is back, and nothing of it stayed.
  game_->frames(2);
  EXPECT_FALSE(replay::watchingReplay());
  EXPECT_EQ(match.screenState, WATCH);
  EXPECT_EQ(match.attackerName, "Spieler 1");
  click(256, layoutPosition(800, 0.76f));
  EXPECT_EQ(match.screenState, NET_SETUP);
}

TEST_F(WatchScreenTest,
       AMatchPlayedOnTheLocalNetworkIsListedAndAClickWatchesIt) {
  // The test's own game on a free port, answering on a port of its own.
  std::string error;
  std::unique_ptr<platform::net::EnetLink> game =
      platform::net::EnetLink::host(0, error);
  ASSERT_NE(game, nullptr) << error;
  auto announcer = LanAnnouncer::open(0);
  ASSERT_NE(announcer, nullptr);
  NetworkServices services;
  services.lanTargets = [] {
    return std::vector<platform::net::Ipv4>{0x7F000001u};
  };
  services.discoveryPort = announcer->port();
  setNetworkServices(services);
  match.screenState = NET_SETUP;
  game_->frame();
  click(256, layoutPosition(800, 0.535f));
  ASSERT_EQ(match.screenState, WATCH);

  // A game still waiting for its player is one to join, not to watch.
  for (int i = 0; i < 90; ++i) {
    announcer->answer("Wartet", game->port(), false);
    game_->frame();
  }
  EXPECT_TRUE(shownWatchableGames().empty());
  bool shown = false;
  for (int i = 0; i < 200 && !shown; ++i) {
    announcer->answer("Carla", game->port(), true);
    game_->frame();
    shown = !shownWatchableGames().empty();
  }
  ASSERT_TRUE(shown);
  EXPECT_EQ(shownWatchableGames()[0].name, "Carla");
  EXPECT_EQ(shownWatchableGames()[0].port, game->port());

  click(256, watchableGameY(0));
  ASSERT_NE(networkWatch(), nullptr) << "the click watches the match";
  EXPECT_TRUE(shownWatchableGames().empty()) << "the search ends with it";

  // Escape stops watching, also when it comes while the frame waits; it
  // never asks to quit the game.
  game_->frames(3);
  ASSERT_NE(networkWatch(), nullptr);
  game_->backend().duringWait = [this] {
    game_->tapKey(platform::vk::ESCAPE);
    game_->backend().duringWait = nullptr;
  };
  game_->frames(2);
  EXPECT_EQ(networkWatch(), nullptr);
  EXPECT_TRUE(game_->backend().questions.empty());
  EXPECT_FALSE(game_->programEnded);
}

TEST_F(WatchScreenTest, TheAddressTypedOnTheNetworkScreenIsOfferedToWatch) {
  std::string error;
  std::unique_ptr<platform::net::EnetLink> game =
      platform::net::EnetLink::host(0, error);
  ASSERT_NE(game, nullptr) << error;
  const int watchButton = layoutPosition(800, 0.535f);
  const auto typeAndOpen = [&](const std::string& address) {
    match.screenState = NET_SETUP;
    game_->frame();
    game_->keys().typeUtf8(address);
    game_->frames(static_cast<int>(address.size()) + 3);
    click(256, watchButton);
    ASSERT_EQ(match.screenState, WATCH);
  };

  // What is no address (port 0) is not offered: a click there hits nothing.
  typeAndOpen("127.0.0.1:0");
  click(256, typedAddressY());
  EXPECT_EQ(networkWatch(), nullptr);
  EXPECT_EQ(match.screenState, WATCH);
  game_->tapKey(platform::vk::ESCAPE);
  game_->frame();

  // A game's address is, and a click watches the game there.
  match.screenState = NET_SETUP;
  game_->frame();
  for (int i = 0; i < 12; ++i) {
    game_->tapKey(platform::vk::BACK);
    game_->frame();
  }
  typeAndOpen("127.0.0.1:" + std::to_string(game->port()));
  click(256, typedAddressY());
  ASSERT_NE(networkWatch(), nullptr);
  // The waiting screen names the game it waits for.
  EXPECT_EQ(networkAddress(), "127.0.0.1:" + std::to_string(game->port()));
  bool watcherCame = false;
  for (int i = 0; i < 300 && !watcherCame; ++i) {
    game_->frame();
    platform::net::NetEvent event;
    while (game->poll(event)) {
      watcherCame = watcherCame ||
                    (event.kind == platform::net::NetEvent::Kind::CONNECTED &&
                     event.peer >= 1);
    }
  }
  EXPECT_TRUE(watcherCame) << "the game there has a watcher";
}
