// A watcher whose host is a script: what it sends is not a replay, comes
// out of order, runs past the limits, or never comes. The watcher ends
// with the message that fits, holds no more than its limits, and never
// plays a frame it was not given in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "network/NetMessage.h"
#include "network/NetWatch.h"
#include "platform/net/NetLink.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayPlayer.h"
#include "tools/headless/HeadlessGame.h"

namespace {

using namespace netplay;
using platform::net::Channel;
using platform::net::NetLink;

// Plays the host's end of a loopback link pair by hand and checks how a NetWatch at the other end
// reacts. A test queues messages with send(), or arbitrary bytes with sendRaw(), and then calls
// passes() to deliver them and let the watcher work through them. The outcome is read from the
// watcher's phase, its end reason, its message and its count of played frames. Tests that run
// through several cases call restart() before each one, because an ended watch would carry its
// result into the next.
class HostileHost : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    game_ = headless::HeadlessGame::start(VORTANOX_DATA_DIR, 9, error);
    ASSERT_NE(game_, nullptr) << error;
    auto [host, watcher] = platform::net::makeLoopbackPair();
    host_ = std::move(host);
    // The watcher asks the lambda for the time, so its clock moves only when passes() moves
    // clock_, however long the test really takes.
    watch_ = std::make_unique<NetWatch>(
        std::move(watcher), [] {}, [this] { return clock_; });
  }

  // A fresh watcher and host (the game before is gone first: one game at
  // a time has the platform).
  void restart() {
    // SetUp() starts the new game before its assignment would destroy the old one, so the members
    // have to be emptied here first. clock_ is left alone: time goes on across a restart.
    watch_.reset();
    host_.reset();
    game_.reset();
    SetUp();
  }

  void send(const Message& message) {
    const std::vector<std::uint8_t> bytes = encode(message);
    // With nothing encoded the watcher would get no message, and the checks after it would judge
    // the wrong thing.
    ASSERT_FALSE(bytes.empty());
    host_->send(Channel::RELIABLE, bytes);
  }
  // Goes round encode(), so the bytes need not form a message at all.
  void sendRaw(std::vector<std::uint8_t> bytes) {
    host_->send(Channel::RELIABLE, bytes);
  }
  // A real match's header, as the host sends it first.
  std::vector<std::uint8_t> header() {
    return replay::encodeHeader(replay::headerOfMatch(true));
  }
  // Each pass flushes first, so that what was queued is on its way before the watcher's frame
  // looks for it. The clock moves 16 a pass: passes(3) takes it from 1000 to 1048.
  void passes(int count) {
    for (int i = 0; i < count; ++i) {
      host_->flush();
      watch_->frame();
      clock_ += 16;
    }
  }

  std::unique_ptr<headless::HeadlessGame> game_;
  std::unique_ptr<NetLink> host_;
  std::unique_ptr<NetWatch> watch_;
  std::uint64_t clock_ = 1000;
};

TEST_F(HostileHost, WhatIsNoReplayEndsTheWatchAtOnce) {
  // The offset 0 is the right one, so only the content can end the watch.
  std::vector<std::uint8_t> junk(600, 0x41);
  send(WatchBytes{0, junk});
  passes(3);
  EXPECT_EQ(watch_->phase(), NetWatch::Phase::OVER);
  EXPECT_EQ(watch_->end(), NetWatch::End::BAD);
  EXPECT_EQ(watch_->framesPlayed(), 0u);
}

TEST_F(HostileHost, BytesOutOfOrderOrFramesBeforeTheReplayEndTheWatch) {
  struct Case {
    const char* name;
    std::vector<Message> messages;
  };
  const std::vector<std::uint8_t> head = header();
  // After these 10 bytes the next offset due is 10. The first two cases miss it on either side: 11
  // leaves out a byte, 0 starts over.
  const std::vector<std::uint8_t> firstPart(head.begin(), head.begin() + 10);
  const std::vector<std::uint8_t> rest(head.begin() + 10, head.end());
  const Case cases[] = {
      {"a gap", {WatchBytes{0, firstPart}, WatchBytes{11, rest}}},
      {"the same bytes again", {WatchBytes{0, firstPart}, WatchBytes{0, rest}}},
      {"bytes not from the start", {WatchBytes{5, rest}}},
      {"frames before any replay", {WatchFrames{0, 1, {0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    for (const Message& m : c.messages) send(m);
    passes(3);
    EXPECT_EQ(watch_->end(), NetWatch::End::BAD);
    EXPECT_EQ(watch_->framesPlayed(), 0u);
  }
}

TEST_F(HostileHost, AFewDamagedPacketsAreBorneTooManyEndTheWatch) {
  // Sends one packet fewer than the limit; the single packet further down is the one that reaches
  // it.
  for (int i = 0; i + 1 < NetWatch::BAD_PACKET_LIMIT; ++i) {
    sendRaw({0xEE, 0x01, 0x02});
  }
  passes(3);
  EXPECT_NE(watch_->phase(), NetWatch::Phase::OVER) << "a few are borne";
  sendRaw({0xEE});
  passes(2);
  EXPECT_EQ(watch_->end(), NetWatch::End::BAD);
}

TEST_F(HostileHost, AnotherVersionIsNamedAndAHostThatLeavesIsLost) {
  // Only the version differs from a valid header, so the end must be VERSION and not BAD.
  replay::ReplayHeader other = replay::headerOfMatch(true);
  other.gameVersion = "0.1-fremd";
  send(WatchBytes{0, replay::encodeHeader(other)});
  passes(2);
  EXPECT_EQ(watch_->end(), NetWatch::End::VERSION);
  EXPECT_NE(watch_->endMessage().find("0.1-fremd"), std::string::npos)
      << watch_->endMessage();

  restart();
  send(WatchBytes{0, header()});
  passes(2);
  EXPECT_EQ(watch_->phase(), NetWatch::Phase::WATCHING);
  // Closed without a reason, which the watcher reports as LOST; the closes with a reason are
  // tested further down.
  host_->close();
  passes(3);
  EXPECT_EQ(watch_->phase(), NetWatch::Phase::OVER);
  EXPECT_EQ(watch_->end(), NetWatch::End::LOST);
}

TEST_F(HostileHost, FramesOutOfOrderOrDamagedEndTheWatch) {
  const std::vector<std::uint8_t> head = header();
  struct Case {
    const char* name;
    std::vector<Message> frames;
  };
  // A good header goes ahead of each case, so the frames alone are at fault. The second case
  // claims 60 frames in a single byte, the third 65535.
  const Case cases[] = {
      {"damaged frame bytes", {WatchFrames{0, 2, {0xFF, 0xFF, 0xFF}}}},
      {"a count the bytes do not hold", {WatchFrames{0, 60, {0}}}},
      {"more frames than are held", {WatchFrames{0, 0xFFFF, {0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    send(WatchBytes{0, head});
    for (const Message& m : c.frames) send(m);
    passes(4);
    EXPECT_EQ(watch_->end(), NetWatch::End::BAD);
  }
}

}  // namespace

TEST_F(HostileHost, ARefusedOrDroppedWatcherIsToldWhyInItsOwnWords) {
  struct Case {
    bool watching;  // the replay had begun
    std::uint32_t reason;
    NetWatch::End end;
    const char* message;
  };
  const Case cases[] = {
      {false, GOODBYE_WATCHERS_FULL, NetWatch::End::FULL,
       "Diesem Spiel sehen schon 8 Leute zu"},
      {true, GOODBYE_TOO_SLOW, NetWatch::End::TOO_SLOW,
       "Zuschauen beendet: die Verbindung ist zu langsam"},
  };
  for (const Case& c : cases) {
    restart();
    if (c.watching) {
      send(WatchBytes{0, header()});
      passes(2);
      // Without this check a drop during the replay could pass for a refusal before it.
      ASSERT_EQ(watch_->phase(), NetWatch::Phase::WATCHING);
    }
    host_->close(c.reason);
    passes(2);
    EXPECT_EQ(watch_->phase(), NetWatch::Phase::OVER) << c.message;
    EXPECT_EQ(watch_->end(), c.end) << c.message;
    EXPECT_EQ(watch_->endMessage(), c.message);
  }
}
