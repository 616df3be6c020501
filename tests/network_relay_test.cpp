// The input stream over ENet through a bad network (the impaired relay on
// 127.0.0.1): every frame reaches the follower, in order, as the leader
// read it. The follower's lag is printed, not judged: figures belong to
// the benchmarks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "network/InputStream.h"
#include "network/NetMessage.h"
#include "platform/net/EnetLink.h"
#include "tools/netrelay/ImpairedRelay.h"

namespace {

using namespace platform::net;
using namespace netplay;
using namespace netrelay;
using Clock = std::chrono::steady_clock;

// A different input for each frame, so a frame lost, repeated or swapped shows up as a wrong
// value: frame 299 gives (299, 0), frame 600 would give (88, 1).
std::vector<NetInput> inputsOf(std::uint32_t frame) {
  return {{NetInput::MOVE, static_cast<std::int16_t>(frame % 512),
           static_cast<std::int16_t>(frame / 512)}};
}

TEST(NetRelay, TheStreamCrossesABadNetworkWhole) {
  std::string error;
  auto leader = EnetLink::host(0, error);
  ASSERT_NE(leader, nullptr) << error;
  const Impairment bad{60, 10, 0.05, 0.02};  // 120 ms there and back
  auto relay = ImpairedRelay::open(leader->port(), bad, 11, error);
  ASSERT_NE(relay, nullptr) << error;
  // The follower joins the relay's port, not the leader's, so the traffic of both directions
  // passes through the bad network.
  auto follower = EnetLink::join("127.0.0.1", relay->port(), error);
  ASSERT_NE(follower, nullptr) << error;

  constexpr std::uint32_t FRAMES = 300;
  // Both streams must start at the same frame number.
  StreamSender sender(0);
  StreamReceiver receiver(0);
  bool leaderUp = false, followerUp = false;
  Clock::time_point lastAsk{};
  std::vector<std::uint32_t> lags;
  std::uint32_t frame = 0;
  // 300 frames at 16 ms take 4.8 seconds; the rest is room for delay and resending.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  Clock::time_point nextTick = Clock::now();
  while (receiver.nextFrame() < FRAMES && Clock::now() < deadline) {
    // Polling runs on every pass, about once a millisecond, while the game below steps only on its
    // 16 ms ticks.
    relay->poll();
    NetEvent event;
    while (leader->poll(event)) {
      if (event.kind == NetEvent::Kind::CONNECTED) leaderUp = true;
      if (event.kind != NetEvent::Kind::RECEIVED) continue;
      const auto message = decode(event.bytes);
      ASSERT_TRUE(message.has_value());
      const auto* ask = std::get_if<Resend>(&*message);
      ASSERT_NE(ask, nullptr);
      const auto again = sender.resend(ask->from);
      ASSERT_TRUE(again.has_value());
      for (const Frames& packet : *again) {
        // Repeats go out reliably, unlike the first sending, so they cannot be lost for good a
        // second time.
        leader->send(Channel::RELIABLE, encode(packet));
      }
    }
    while (follower->poll(event)) {
      if (event.kind == NetEvent::Kind::CONNECTED) followerUp = true;
      if (event.kind != NetEvent::Kind::RECEIVED) continue;
      const auto message = decode(event.bytes);
      ASSERT_TRUE(message.has_value());
      const auto* packet = std::get_if<Frames>(&*message);
      ASSERT_NE(packet, nullptr);
      // A repeat may overlap frames already taken, and that must not count as an error.
      ASSERT_TRUE(receiver.take(*packet));
    }
    if (Clock::now() < nextTick) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    // Added to the planned time, not to now, so a late tick is made up for. It also advances
    // before the connection check, or the ticks spent connecting would follow in one burst.
    nextTick += std::chrono::milliseconds(16);
    if (!leaderUp || !followerUp) continue;
    // One frame of the game on each side.
    if (frame < FRAMES) {
      leader->send(Channel::STREAM, encode(sender.add(inputsOf(frame))));
      ++frame;
    }
    // Asks at most every 200 ms, longer than the 120 ms round trip, so an answer can arrive before
    // the next request.
    if (receiver.gap() &&
        Clock::now() - lastAsk > std::chrono::milliseconds(200)) {
      follower->send(Channel::RELIABLE, encode(Resend{receiver.nextFrame()}));
      lastAsk = Clock::now();
    }
    for (int n = receiver.framesToPlay(); n > 0; --n) {
      const auto inputs = receiver.next();
      ASSERT_TRUE(inputs.has_value());
      // next() has already moved nextFrame() on, hence the - 1: after playing frame 0 it stands at
      // 1.
      ASSERT_EQ(*inputs, inputsOf(receiver.nextFrame() - 1));
    }
    // The follower plays only frames the leader has made, so the unsigned difference cannot wrap:
    // 120 - 112 = 8 frames behind.
    lags.push_back(sender.nextFrame() - receiver.nextFrame());
  }
  EXPECT_EQ(receiver.nextFrame(), FRAMES) << "the follower got stuck";
  EXPECT_GT(relay->lost, 0u) << "the relay lost nothing: no test of loss";
  std::sort(lags.begin(), lags.end());
  // If the two never connected there are no samples, and back() on an empty vector is undefined.
  if (!lags.empty()) {
    std::printf(
        "follower behind the leader: median %u frames, worst %u "
        "(%zu frames; relay: %llu relayed, %llu lost, %llu doubled)\n",
        lags[lags.size() / 2], lags.back(), lags.size(),
        static_cast<unsigned long long>(relay->relayed),
        static_cast<unsigned long long>(relay->lost),
        static_cast<unsigned long long>(relay->doubledCount));
  }
}

}  // namespace
