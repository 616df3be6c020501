// The host's side of watching, over a link that keeps what is sent to each
// watcher: each gets the replay whole and in order within its budget of
// bytes and packets a pass, and one that cannot keep up or that talks is
// let go without slowing the others.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "network/NetMessage.h"
#include "network/WatcherHub.h"
#include "platform/net/NetLink.h"
#include "replay/ReplayPlayer.h"
#include "replay/ReplayRecorder.h"

namespace {

using namespace netplay;
using platform::InputRecord;
using platform::net::Channel;
using platform::net::NetEvent;

class KeepingLink : public platform::net::NetLink {
 public:
  void send(Channel, std::span<const std::uint8_t>) override {}
  bool poll(NetEvent&) override { return false; }
  void close(std::uint32_t) override {}
  void sendTo(std::uint32_t peer, Channel,
              std::span<const std::uint8_t> bytes) override {
    sent[peer].emplace_back(bytes.begin(), bytes.end());
  }
  void dropWatcher(std::uint32_t peer, std::uint32_t reason) override {
    dropped[peer] = reason;
  }
  std::size_t watcherBacklog(std::uint32_t peer) const override {
    const auto it = backlog.find(peer);
    return it == backlog.end() ? 0 : it->second;
  }

  std::map<std::uint32_t, std::vector<std::vector<std::uint8_t>>> sent;
  std::map<std::uint32_t, std::uint32_t> dropped;
  std::map<std::uint32_t, std::size_t> backlog;
};

NetEvent eventOf(NetEvent::Kind kind, std::uint32_t peer) {
  NetEvent event = NetEvent::connection(kind);
  event.peer = peer;
  return event;
}

// A match of `frames` frames, recorded in memory: busy input (three
// moves a frame), or as people play (a move now and then; the chunks
// squeeze to a few dozen bytes).
void play(replay::ReplayRecorder& recorder, int frames, std::mt19937& random,
          bool busy = true) {
  for (int i = 0; i < frames; ++i) {
    std::vector<InputRecord> records;
    const int moves = busy ? 3 : (random() % 12 == 0 ? 1 : 0);
    for (int k = 0; k < moves; ++k) {
      records.push_back({InputRecord::Kind::MOVE,
                         static_cast<int>(random() % 512),
                         static_cast<int>(random() % 800)});
    }
    recorder.beginFrame(1000 + 16LL * (recorder.frames()), records);
    recorder.endFrame(1, [] { return 7u; });
    // A chunk is squeezed beside the frames in a moment of real time; the
    // passes here take no time at all.
    if (recorder.frames() % replay::CHUNK_FRAMES == 0) recorder.waitForFile();
  }
}

// What a watcher was sent: the replay's bytes in order, then frames in
// order; false at the first gap.
struct Received {
  std::vector<std::uint8_t> bytes;
  std::uint64_t firstFrame = 0, frames = 0;
  bool inOrder = true;
  bool ended = false;
};
Received gather(const std::vector<std::vector<std::uint8_t>>& packets) {
  Received r;
  for (const auto& packet : packets) {
    const std::optional<Message> m = decode(packet);
    if (!m) {
      r.inOrder = false;
      continue;
    }
    if (const auto* b = std::get_if<WatchBytes>(&*m)) {
      if (b->offset != r.bytes.size() || r.frames) r.inOrder = false;
      r.bytes.insert(r.bytes.end(), b->bytes.begin(), b->bytes.end());
    } else if (const auto* f = std::get_if<WatchFrames>(&*m)) {
      // The frames follow the whole chunks sent, one batch after another.
      if (r.frames == 0) r.firstFrame = f->first;
      if (f->first != r.firstFrame + r.frames) r.inOrder = false;
      r.frames += f->count;
    } else if (std::holds_alternative<WatchEnd>(*m)) {
      r.ended = true;
    }
  }
  return r;
}

std::vector<std::uint8_t> wholeFile(const replay::ReplayRecorder& recorder) {
  std::vector<std::uint8_t> all = recorder.headerBytes();
  for (const auto& chunk : recorder.chunks()) {
    all.insert(all.end(), chunk.begin(), chunk.end());
  }
  return all;
}

TEST(WatcherHub, ALateWatcherGetsTheWholeReplayInOrderWithinItsBudget) {
  KeepingLink link;
  WatcherHub hub(link);
  replay::ReplayRecorder recorder(replay::headerOfMatch(true));
  std::mt19937 random(3);
  // Two minutes played before the watcher comes.
  play(recorder, 7500, random, false);
  hub.receive(eventOf(NetEvent::Kind::CONNECTED, 3));
  std::uint64_t now = 0;
  std::size_t mostPackets = 0;
  // When the replay's bytes were all there, and how many they were.
  std::optional<std::uint64_t> liveAt;
  std::size_t bytesBeforeLive = 0;
  for (int pass = 0; pass < 62 * 60; ++pass, now += 16) {
    play(recorder, 1, random, false);
    const std::size_t before = link.sent[3].size();
    hub.serve(&recorder, now);
    mostPackets = std::max(mostPackets, link.sent[3].size() - before);
    for (std::size_t p = before; p < link.sent[3].size() && !liveAt; ++p) {
      const std::optional<Message> m = decode(link.sent[3][p]);
      if (m && std::holds_alternative<WatchFrames>(*m)) liveAt = now;
      if (const auto* b = m ? std::get_if<WatchBytes>(&*m) : nullptr) {
        bytesBeforeLive += b->bytes.size();
      }
    }
    // The budget: a burst, then so many bytes a second.
    std::size_t bytes = 0;
    for (const auto& p : link.sent[3]) {
      bytes += p.size() + WatcherHub::PACKET_COST;
    }
    ASSERT_LE(bytes, WatcherHub::BURST +
                         WatcherHub::BYTES_PER_SECOND * (now + 16) / 1000 +
                         1200 + WatcherHub::PACKET_COST)
        << "pass " << pass;
  }
  EXPECT_LE(mostPackets,
            static_cast<std::size_t>(WatcherHub::PACKETS_PER_PASS));
  // Caught up about as fast as the budget allows: packet headers cost it
  // little (a chunk a packet would cost more than the chunks).
  ASSERT_TRUE(liveAt);
  const double budgetMs =
      (1.1 * static_cast<double>(bytesBeforeLive) - WatcherHub::BURST) *
      1000.0 / WatcherHub::BYTES_PER_SECOND;
  EXPECT_LE(static_cast<double>(*liveAt), budgetMs + 100)
      << bytesBeforeLive << " bytes, " << recorder.chunks().size() << " chunks";
  recorder.finish(1);
  hub.farewell(recorder);
  EXPECT_TRUE(link.dropped.empty());
  const std::vector<std::uint8_t> file = wholeFile(recorder);
  const Received got = gather(link.sent[3]);
  ASSERT_TRUE(got.inOrder);
  // A minute's budget caught the watcher up and it went live.
  ASSERT_LE(got.bytes.size(), file.size());
  EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), file.begin()));
  // Then the newest frames, up to the match's last one.
  EXPECT_GT(got.frames, 0u);
  EXPECT_EQ(got.firstFrame % replay::CHUNK_FRAMES, 0u);
  EXPECT_EQ(got.firstFrame + got.frames, recorder.frames());
  EXPECT_TRUE(got.ended);
  EXPECT_EQ(hub.stats().joined, 1u);
}

TEST(WatcherHub, OneThatFallsBehindOrTalksIsLetGoAndTheOthersStay) {
  KeepingLink link;
  WatcherHub hub(link);
  replay::ReplayRecorder recorder(replay::headerOfMatch(true));
  std::mt19937 random(4);
  play(recorder, 600, random);
  for (std::uint32_t peer : {1u, 2u, 3u}) {
    hub.receive(eventOf(NetEvent::Kind::CONNECTED, peer));
  }
  std::uint64_t now = 0;
  for (int pass = 0; pass < 30; ++pass, now += 16) {
    play(recorder, 1, random);
    hub.serve(&recorder, now);
  }
  EXPECT_EQ(hub.count(), 3u);
  // Watcher 1 stops reading: its backlog grows past the limit.
  link.backlog[1] = WatcherHub::MAX_BACKLOG + 1;
  // Watcher 2 talks: a few packets are forgiven, then it goes.
  NetEvent talk = eventOf(NetEvent::Kind::RECEIVED, 2);
  talk.bytes = {1, 2, 3};
  for (int i = 0; i < WatcherHub::PACKETS_ALLOWED; ++i) hub.receive(talk);
  EXPECT_EQ(link.dropped.count(2), 0u);
  hub.receive(talk);
  for (int pass = 0; pass < 5; ++pass, now += 16) {
    play(recorder, 1, random);
    hub.serve(&recorder, now);
  }
  ASSERT_EQ(link.dropped.count(1), 1u);
  EXPECT_EQ(link.dropped[1], GOODBYE_TOO_SLOW);
  EXPECT_EQ(link.dropped.count(2), 1u);
  EXPECT_EQ(link.dropped.count(3), 0u);
  EXPECT_EQ(hub.count(), 1u);
  EXPECT_EQ(hub.stats().droppedSlow, 1u);
  EXPECT_EQ(hub.stats().droppedChatty, 1u);
  // The one left is still sent its replay.
  const std::size_t before = link.sent[3].size();
  for (int pass = 0; pass < 120; ++pass, now += 16) {
    play(recorder, 1, random);
    hub.serve(&recorder, now);
  }
  EXPECT_GT(link.sent[3].size(), before);
  EXPECT_TRUE(gather(link.sent[3]).inOrder);
}

}  // namespace
