// Watchers of a hosted match: up to MAX_WATCHERS machines join the host's
// port beside its one player, over ENet on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/EnetLink.h"
#include "platform/net/NetLink.h"

namespace {

using namespace platform::net;
using Bytes = std::vector<std::uint8_t>;
using Kind = NetEvent::Kind;

// Plays a hosting link and the links that join it in one process and one thread, then compares
// what each side was told. Control runs through pump(), which repeats frame() until a condition
// holds; frame() polls and flushes the links and appends their events to hostEvents_ or to the
// guest's own log. connect() and refused() add one guest each and wait for its answer, so a test
// seats its guests first, then acts on host_ and pumps again. The logs are not cleared between
// steps, so checks read the whole history or start from a remembered size. Guests are indexed in
// order of joining, refused ones included.
constexpr Ipv4 LOOPBACK = 0x7F000001;
// Far beyond what any step takes on an idle machine (a few milliseconds).
constexpr std::chrono::milliseconds LIMIT{5000};

bool has(const std::vector<NetEvent>& events, Kind kind) {
  return std::any_of(events.begin(), events.end(),
                     [&](const NetEvent& e) { return e.kind == kind; });
}

// The pointer goes into the log itself, so it must be used before the next frame(), which may grow
// the vector and move its events.
const NetEvent* first(const std::vector<NetEvent>& events, Kind kind) {
  for (const NetEvent& e : events) {
    if (e.kind == kind) return &e;
  }
  return nullptr;
}

// The reason of the first goodbye heard, if any.
std::optional<std::uint32_t> goodbye(const std::vector<NetEvent>& events) {
  const NetEvent* e = first(events, Kind::DISCONNECTED);
  // An empty result means no goodbye yet, which keeps that case apart from a goodbye whose reason
  // is 0.
  return e ? std::optional(e->reason) : std::nullopt;
}

// Copies the payloads in order of arrival; channel and peer are dropped, so packets of both
// channels land in one list.
std::vector<Bytes> packets(const std::vector<NetEvent>& events) {
  std::vector<Bytes> out;
  for (const NetEvent& e : events) {
    if (e.kind == Kind::RECEIVED) out.push_back(e.bytes);
  }
  return out;
}

struct Guest {
  std::unique_ptr<EnetLink> link;
  std::vector<NetEvent> events;
  bool reading = true;  // false: its link is not polled at all
};

class NetWatchers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Port 0 leaves the choice to the system, so the test needs no fixed free port; join() then
    // asks the host which one it got.
    host_ = EnetLink::host(0, error);
    ASSERT_NE(host_, nullptr) << error;
    ASSERT_NE(host_->port(), 0);
  }

  // Frames of the host and every guest still reading, as the game runs
  // them (events, then a flush), until `done` or the limit.
  template <class Done>
  bool pump(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + LIMIT;
    for (;;) {
      // A frame runs before the first check, and the check comes before the deadline, so a
      // condition met in the very last frame still counts as success.
      frame();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void frame() {
    // One event object serves every poll; each log takes its own copy before the next poll refills
    // it.
    NetEvent event;
    while (host_->poll(event)) hostEvents_.push_back(event);
    host_->flush();
    for (Guest& g : guests_) {
      // Skipping the flush as well as the poll leaves a stalled guest's link wholly idle, which
      // the backlog test needs to keep packets unacknowledged.
      if (!g.reading) continue;
      while (g.link->poll(event)) g.events.push_back(event);
      g.link->flush();
    }
  }

  // A guest asking for `request`, just started.
  Guest& join(std::uint32_t request) {
    std::string error;
    // The guest is in the list before its link exists. If joining fails, a null link stays behind
    // and frame() would dereference it, so callers must check the link before they pump.
    Guest& g = guests_.emplace_back();
    g.link = EnetLink::join(LOOPBACK, host_->port(), error, request);
    // An ASSERT cannot stand here: it returns without a value, and this function must return a
    // reference. The callers therefore assert on the link themselves.
    EXPECT_NE(g.link, nullptr) << error;
    return g;
  }

  // A guest let in: `id` is the peer its events carry at the host.
  void connect(std::uint32_t request, std::uint32_t& id) {
    // The log's size is the index of the next event. With two guests already in and nothing else
    // logged it is 2, so the third one's CONNECTED must appear at index 2.
    const std::size_t before = hostEvents_.size();
    Guest& g = join(request);
    ASSERT_NE(g.link, nullptr);
    // Both ends must report the connection, since they learn of it at different moments. If some
    // other event took the expected place at the host, the wait would run to its limit and fail.
    ASSERT_TRUE(pump([&] {
      return has(g.events, Kind::CONNECTED) && hostEvents_.size() > before &&
             hostEvents_[before].kind == Kind::CONNECTED;
    })) << "not let in";
    ASSERT_EQ(hostEvents_.size(), before + 1) << "only its CONNECTED";
    id = hostEvents_[before].peer;
  }

  // A guest turned away: the reason it was told.
  void refused(std::uint32_t request, std::uint32_t& reason) {
    // A refusal must leave the host's log at this size: the joining machine hears a reason, while
    // the host gets no event at all.
    const std::size_t before = hostEvents_.size();
    Guest& g = join(request);
    ASSERT_NE(g.link, nullptr);
    ASSERT_TRUE(pump([&] { return goodbye(g.events).has_value(); }));
    reason = *goodbye(g.events);
    EXPECT_EQ(hostEvents_.size(), before) << "the host's game saw it";
  }

  // The packets the host received from `peer`.
  std::vector<Bytes> from(std::uint32_t peer) const {
    std::vector<Bytes> out;
    for (const NetEvent& e : hostEvents_) {
      if (e.kind == Kind::RECEIVED && e.peer == peer) out.push_back(e.bytes);
    }
    return out;
  }

  std::unique_ptr<EnetLink> host_;
  std::vector<NetEvent> hostEvents_;
  // Callers hold references to guests across later joins, and adding at the end of a deque keeps
  // them valid where a vector could move its elements.
  std::deque<Guest> guests_;  // stays put as guests join
};

TEST_F(NetWatchers, EachWatcherHasItsOwnIdAndOnlyItsOwnPackets) {
  // Starts at 99 because the expected id is 0: a value never written would otherwise pass the
  // check below.
  std::uint32_t player = 99;
  ASSERT_NO_FATAL_FAILURE(connect(0, player));
  EXPECT_EQ(player, 0u);
  std::uint32_t ids[3];
  for (std::uint32_t& id : ids) {
    ASSERT_NO_FATAL_FAILURE(connect(WATCH_REQUEST, id));
  }
  EXPECT_EQ(std::set<std::uint32_t>(std::begin(ids), std::end(ids)),
            (std::set<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(host_->watcherCount(), 3u);

  // To each its own packet; to nobody a free slot's, a slot that is no
  // slot's, or one over the limit.
  for (std::uint32_t k = 0; k < 3; ++k) {
    host_->sendTo(ids[k], Channel::RELIABLE, Bytes{0x10, Bytes::value_type(k)});
  }
  // Sending without a peer and sending to peer 0 both reach the player, as its expected list of
  // 0x20 and then 0x21 shows.
  host_->send(Channel::RELIABLE, Bytes{0x20});
  host_->sendTo(0, Channel::RELIABLE, Bytes{0x21});
  // Watchers hold ids 1 to 3, so 4 is the first id with nobody behind it.
  host_->sendTo(4, Channel::RELIABLE, Bytes{0x30});
  host_->sendTo(MAX_WATCHERS + 1, Channel::RELIABLE, Bytes{0x31});
  host_->sendTo(1000, Channel::RELIABLE, Bytes{0x32});
  host_->sendTo(ids[0], Channel::RELIABLE, Bytes(MAX_PACKET + 1, 0x33));
  // The last on every link: on a reliable channel a stray packet comes
  // before it.
  const Bytes last = {0xEE};
  for (std::uint32_t k = 0; k < 3; ++k) {
    host_->sendTo(ids[k], Channel::RELIABLE, last);
  }
  host_->send(Channel::RELIABLE, last);
  guests_[0].link->send(Channel::RELIABLE, Bytes{0x40});
  for (std::uint32_t k = 0; k < 3; ++k) {
    guests_[1 + k].link->send(Channel::STREAM,
                              Bytes{0x50, Bytes::value_type(k)});
  }
  // The two directions finish independently, so the wait covers both: the closing packet at each
  // guest, and eight events at the host.
  ASSERT_TRUE(pump([&] {
    for (const Guest& g : guests_) {
      if (packets(g.events).empty() || packets(g.events).back() != last) {
        return false;
      }
    }
    return hostEvents_.size() >= 4 + 4;
  }));

  EXPECT_EQ(packets(guests_[0].events),
            (std::vector<Bytes>{{0x20}, {0x21}, last}));
  for (std::uint32_t k = 0; k < 3; ++k) {
    const Guest& watcher = guests_[1 + k];
    EXPECT_EQ(packets(watcher.events),
              (std::vector<Bytes>{{0x10, Bytes::value_type(k)}, last}))
        << "watcher " << ids[k];
    for (const NetEvent& e : watcher.events) {
      EXPECT_EQ(e.peer, 0u) << "a joined link has only the host";
    }
    EXPECT_EQ(from(ids[k]), (std::vector<Bytes>{{0x50, Bytes::value_type(k)}}));
  }
  EXPECT_EQ(from(0), (std::vector<Bytes>{{0x40}}));
  // The exact total also rules out events the per-peer checks would miss, such as a disconnect or
  // a packet under an unexpected id.
  EXPECT_EQ(hostEvents_.size(), 4u + 4u) << "four CONNECTED, four packets";
}

TEST_F(NetWatchers, TheNinthIsRefusedAndAFreedSlotIsTakenAgain) {
  // No player joins: its free slot is no room for a watcher either.
  std::vector<std::uint32_t> ids(MAX_WATCHERS);
  for (std::uint32_t& id : ids) {
    ASSERT_NO_FATAL_FAILURE(connect(WATCH_REQUEST, id));
  }
  // The guests joined one at a time, each waited for, so the ids must rise in joining order: the
  // first gets 1, the second 2.
  for (std::uint32_t k = 0; k < MAX_WATCHERS; ++k) {
    EXPECT_EQ(ids[k], k + 1) << "the lowest free slot";
  }
  std::uint32_t reason = 0;
  ASSERT_NO_FATAL_FAILURE(refused(WATCH_REQUEST, reason));
  EXPECT_EQ(reason, GOODBYE_WATCHERS_FULL);
  EXPECT_EQ(host_->watcherCount(), MAX_WATCHERS);

  // Watcher 3 leaves: the next one takes its slot.
  guests_[2].link->close(1);
  // The host learns of the departure only by polling, so its count and the freed slot are checked
  // after the goodbye has arrived.
  ASSERT_TRUE(pump([&] { return goodbye(hostEvents_).has_value(); }));
  EXPECT_EQ(first(hostEvents_, Kind::DISCONNECTED)->peer, 3u);
  EXPECT_EQ(goodbye(hostEvents_), 1u);
  EXPECT_EQ(host_->watcherCount(), MAX_WATCHERS - 1);
  std::uint32_t next = 0;
  ASSERT_NO_FATAL_FAILURE(connect(WATCH_REQUEST, next));
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(host_->watcherCount(), MAX_WATCHERS);
  const Bytes hello = {0x7A};
  host_->sendTo(3, Channel::RELIABLE, hello);
  // The refused guest still occupies an index in guests_, so the newcomer is taken from the back;
  // its peer id 3 says nothing about its place in the list.
  Guest& newcomer = guests_.back();
  ASSERT_TRUE(pump([&] { return !packets(newcomer.events).empty(); }));
  EXPECT_EQ(packets(newcomer.events), std::vector<Bytes>{hello});
}

TEST_F(NetWatchers, PlayersAndWatchersNeverTakeEachOthersPlace) {
  // The player's slot is free, yet a watcher is a watcher.
  std::uint32_t watcher = 0;
  ASSERT_NO_FATAL_FAILURE(connect(WATCH_REQUEST, watcher));
  EXPECT_EQ(watcher, 1u);
  std::uint32_t player = 99;
  ASSERT_NO_FATAL_FAILURE(connect(0, player));
  EXPECT_EQ(player, 0u);

  struct Case {
    const char* what;
    std::uint32_t request;
    std::uint32_t reason;
  };
  const Case cases[] = {
      {"a second player", 0, GOODBYE_FULL},
      {"one who asks for something unknown", 12345, GOODBYE_FULL},
  };
  // Each refused guest is appended after the first two, so index 0 stays the watcher and index 1
  // the player for the checks that follow.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint32_t reason = 0;
    ASSERT_NO_FATAL_FAILURE(refused(c.request, reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(host_->watcherCount(), 1u);
  }
  // Both play on.
  host_->send(Channel::RELIABLE, Bytes{1});
  host_->sendTo(watcher, Channel::RELIABLE, Bytes{2});
  ASSERT_TRUE(pump([&] {
    return !packets(guests_[0].events).empty() &&
           !packets(guests_[1].events).empty();
  }));
  // The watcher joined first here, so guests_[0] must hold the packet sent to its id and
  // guests_[1] the one sent without a peer.
  EXPECT_EQ(packets(guests_[0].events), std::vector<Bytes>{{2}});
  EXPECT_EQ(packets(guests_[1].events), std::vector<Bytes>{{1}});
  EXPECT_FALSE(has(hostEvents_, Kind::DISCONNECTED));
}

TEST_F(NetWatchers, ADroppedWatcherHearsWhyAndTheOthersStay) {
  std::uint32_t player = 99, ids[3];
  ASSERT_NO_FATAL_FAILURE(connect(0, player));
  for (std::uint32_t& id : ids) {
    ASSERT_NO_FATAL_FAILURE(connect(WATCH_REQUEST, id));
  }
  // Index 0 is the player, so the watcher with ids[1] is guests_[2].
  Guest& dropped = guests_[2];
  host_->dropWatcher(ids[1], 9);
  // No frame has run since the drop: the count falls at once, before the watcher has heard its
  // goodbye.
  EXPECT_EQ(host_->watcherCount(), 2u);
  ASSERT_TRUE(pump([&] { return goodbye(dropped.events).has_value(); }));
  EXPECT_EQ(goodbye(dropped.events), 9u);

  // Letting the player go leaves the watchers too.
  host_->dropPeer(6);
  ASSERT_TRUE(pump([&] { return goodbye(guests_[0].events).has_value(); }));
  EXPECT_EQ(goodbye(guests_[0].events), 6u);
  EXPECT_EQ(host_->watcherCount(), 2u);

  const Bytes still = {0x77};
  host_->sendTo(ids[0], Channel::RELIABLE, still);
  host_->sendTo(ids[2], Channel::RELIABLE, still);
  ASSERT_TRUE(pump([&] {
    return !packets(guests_[1].events).empty() &&
           !packets(guests_[3].events).empty();
  }));
  for (const Guest* g : {&guests_[1], &guests_[3]}) {
    EXPECT_EQ(packets(g->events), std::vector<Bytes>{still});
    EXPECT_FALSE(has(g->events, Kind::DISCONNECTED));
  }
  EXPECT_FALSE(has(hostEvents_, Kind::DISCONNECTED))
      << "a peer the host let go is no news to it";
  std::uint32_t next = 0;
  ASSERT_NO_FATAL_FAILURE(connect(WATCH_REQUEST, next));
  // The slot is free again although the host's log never showed a disconnect, so a caller that
  // drops a watcher must do its own bookkeeping at that point.
  EXPECT_EQ(next, ids[1]) << "its slot is free";
}

TEST_F(NetWatchers, ClosingSaysTheReasonToThePlayerAndEveryWatcher) {
  std::uint32_t id = 0;
  ASSERT_NO_FATAL_FAILURE(connect(0, id));
  for (std::size_t k = 0; k < MAX_WATCHERS; ++k) {
    ASSERT_NO_FATAL_FAILURE(connect(WATCH_REQUEST, id));
  }
  constexpr std::uint32_t REASON = 1;
  host_->close(REASON);
  EXPECT_EQ(host_->watcherCount(), 0u);
  ASSERT_TRUE(pump([&] {
    return std::all_of(guests_.begin(), guests_.end(), [](const Guest& g) {
      return goodbye(g.events).has_value();
    });
  }));
  // The bound is inclusive because the player at index 0 comes on top of MAX_WATCHERS watchers.
  for (std::uint32_t k = 0; k <= MAX_WATCHERS; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(goodbye(guests_[k].events), REASON);
  }
  // A closed host takes nobody.
  std::uint32_t reason = 0;
  // The closed host is still polled by frame(), and the newcomers get the same reasons as at a
  // full host, although the watcher count is 0.
  ASSERT_NO_FATAL_FAILURE(refused(WATCH_REQUEST, reason));
  EXPECT_EQ(reason, GOODBYE_WATCHERS_FULL);
  ASSERT_NO_FATAL_FAILURE(refused(0, reason));
  EXPECT_EQ(reason, GOODBYE_FULL);
  EXPECT_EQ(host_->watcherCount(), 0u);
}

TEST_F(NetWatchers, TheBacklogOfAWatcherThatStopsReadingGrowsAndDrainsAgain) {
  std::uint32_t stalled = 0, reading = 0;
  ASSERT_NO_FATAL_FAILURE(connect(WATCH_REQUEST, stalled));
  ASSERT_NO_FATAL_FAILURE(connect(WATCH_REQUEST, reading));
  // Waits for both backlogs to be empty, so that the exact sizes below count only what this test
  // sends.
  ASSERT_TRUE(pump([&] {
    return host_->watcherBacklog(stalled) == 0 &&
           host_->watcherBacklog(reading) == 0;
  }));

  // What waits in ENet's queue counts, on either channel.
  const Bytes stream(500, 0x5E);
  host_->sendTo(reading, Channel::STREAM, stream);
  // No frame runs between sending and this check, so all 500 bytes must still be waiting; the
  // other watcher's figure stays untouched.
  EXPECT_EQ(host_->watcherBacklog(reading), stream.size());
  EXPECT_EQ(host_->watcherBacklog(stalled), 0u);
  host_->flush();
  EXPECT_EQ(host_->watcherBacklog(reading), 0u) << "a sent stream packet";

  // Far more than ENet keeps in flight unacknowledged (its window), sent
  // over a few frames; well within the watchers' timeout.
  guests_[0].reading = false;
  constexpr int FRAMES = 10, PER_FRAME = 10;
  constexpr std::size_t SIZE = 1000;
  for (int f = 0; f < FRAMES; ++f) {
    for (int i = 0; i < PER_FRAME; ++i) {
      // The fill byte is the packet's number, 0 to 99: frame 3, packet 7 gives 37. It fits a byte
      // without wrapping, so a lost or swapped packet shows up later.
      const Bytes packet(SIZE, Bytes::value_type(f * PER_FRAME + i));
      host_->sendTo(stalled, Channel::RELIABLE, packet);
      host_->sendTo(reading, Channel::RELIABLE, packet);
    }
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(pump([&] { return host_->watcherBacklog(reading) == 0; }));
  // 10 frames of 10 packets of 1000 bytes make 100000. Reliable packets count until acknowledged,
  // so those already sent are included, unlike the stream packet above.
  EXPECT_EQ(host_->watcherBacklog(stalled), FRAMES * PER_FRAME * SIZE)
      << "every packet still held for it";

  guests_[0].reading = true;
  ASSERT_TRUE(pump([&] { return host_->watcherBacklog(stalled) == 0; }));
  // An empty backlog speaks for the host's side only; the guest's own log is waited for separately
  // before its contents are compared.
  ASSERT_TRUE(pump(
      [&] { return packets(guests_[0].events).size() == FRAMES * PER_FRAME; }));
  const std::vector<Bytes> got = packets(guests_[0].events);
  for (int n = 0; n < FRAMES * PER_FRAME; ++n) {
    EXPECT_EQ(got[n], Bytes(SIZE, Bytes::value_type(n))) << n;
  }
  // At least, not exactly, 100: this watcher was also sent the stream packet, which lands in the
  // same list if it arrives.
  EXPECT_GE(packets(guests_[1].events).size(), FRAMES * PER_FRAME);
  EXPECT_FALSE(has(hostEvents_, Kind::DISCONNECTED));
}

}  // namespace
