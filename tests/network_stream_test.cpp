// The stream of the leader's inputs: what the sender repeats, and how the
// follower plays the frames in order whatever the network does to the
// packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "network/InputStream.h"

namespace {

using namespace platform::net;
using namespace netplay;

// A frame's inputs that tell the frames apart.
std::vector<NetInput> inputsOf(std::uint32_t frame) {
  std::vector<NetInput> inputs;
  for (std::uint32_t i = 0; i < frame % 4; ++i) {
    inputs.push_back({NetInput::MOVE, static_cast<std::int16_t>(frame),
                      static_cast<std::int16_t>(i)});
  }
  return inputs;
}

TEST(NetStream, EachPacketRepeatsTheFramesBeforeIt) {
  StreamSender sender(100);
  for (std::uint32_t frame = 100; frame < 120; ++frame) {
    const Frames packet = sender.add(inputsOf(frame));
    const std::size_t expected =
        std::min<std::size_t>(frame - 100 + 1, MAX_FRAMES_PER_PACKET);
    ASSERT_EQ(packet.frames.size(), expected) << frame;
    EXPECT_EQ(packet.first + expected - 1, frame);
    for (std::size_t i = 0; i < expected; ++i) {
      EXPECT_EQ(packet.frames[i], inputsOf(packet.first + i));
    }
    EXPECT_FALSE(encode(packet).empty());
  }
  EXPECT_EQ(sender.nextFrame(), 120u);
}

// Plays what is ready, one frame at a time, checking each frame's inputs.
std::uint32_t playReady(StreamReceiver& receiver) {
  std::uint32_t played = 0;
  while (auto inputs = receiver.next()) {
    EXPECT_EQ(*inputs, inputsOf(receiver.nextFrame() - 1));
    ++played;
  }
  return played;
}

TEST(NetStream, FramesArePlayedInOrderWhateverHappensToThePackets) {
  struct Case {
    const char* what;
    double loss;
    bool reorder, twice;
  };
  const Case cases[] = {
      {"as sent", 0.0, false, false},
      {"a third lost", 0.33, false, false},
      {"out of order", 0.0, true, false},
      {"each twice", 0.0, false, true},
      {"lost, out of order and twice", 0.2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 random(5);
    StreamSender sender(0);
    StreamReceiver receiver(0);
    std::vector<Frames> inFlight;
    int resends = 0;
    for (std::uint32_t frame = 0; frame < 2000; ++frame) {
      const Frames packet = sender.add(inputsOf(frame));
      if (std::uniform_real_distribution<>(0, 1)(random) >= c.loss) {
        inFlight.push_back(packet);
        if (c.twice) inFlight.push_back(packet);
      }
      if (c.reorder) std::shuffle(inFlight.begin(), inFlight.end(), random);
      // Some packets land each frame; the rest stay in flight.
      while (!inFlight.empty() && random() % 3 != 0) {
        ASSERT_TRUE(receiver.take(inFlight.back()));
        inFlight.pop_back();
      }
      // A gap (more lost in a row than a packet repeats) is filled by
      // the leader's resend, which comes reliably.
      if (receiver.gap()) {
        ++resends;
        const auto again = sender.resend(receiver.nextFrame());
        ASSERT_TRUE(again.has_value());
        for (const Frames& packet : *again) ASSERT_TRUE(receiver.take(packet));
      }
      playReady(receiver);
    }
    for (const Frames& late : inFlight) receiver.take(late);
    // The last frames: whatever never came, sent again.
    const auto rest = sender.resend(receiver.nextFrame());
    ASSERT_TRUE(rest.has_value());
    for (const Frames& packet : *rest) receiver.take(packet);
    playReady(receiver);
    EXPECT_EQ(receiver.nextFrame(), 2000u);
    if (c.loss == 0.0) {
      EXPECT_EQ(resends, 0) << "nothing lost, nothing to resend";
    }
  }
}

TEST(NetStream, AGapWaitsAndTheFollowerCatchesUpAfterIt) {
  StreamSender sender(0);
  StreamReceiver receiver(0);
  std::vector<Frames> packets;
  for (std::uint32_t frame = 0; frame < 20; ++frame) {
    packets.push_back(sender.add(inputsOf(frame)));
  }
  receiver.take(packets[0]);
  EXPECT_EQ(receiver.framesToPlay(), 1);
  EXPECT_EQ(playReady(receiver), 1u);
  // Frames 1 to 11 lost, 12 to 19 arrive: frames 5 to 19, no 1 to 4.
  for (std::size_t i = 12; i < 20; ++i) receiver.take(packets[i]);
  EXPECT_EQ(receiver.framesToPlay(), 0) << "frame 1 has not come";
  EXPECT_TRUE(receiver.gap());
  EXPECT_FALSE(receiver.next().has_value());
  receiver.take(packets[4]);  // frames 0 to 4, late
  EXPECT_EQ(receiver.ready(), 19u);
  EXPECT_EQ(receiver.framesToPlay(), 2) << "behind: two a frame";
  EXPECT_EQ(playReady(receiver), 19u);
  EXPECT_EQ(receiver.framesToPlay(), 0);
  // Played frames coming again are not played again.
  receiver.take(packets[19]);
  EXPECT_EQ(receiver.ready(), 0u);
  EXPECT_FALSE(receiver.gap()) << "nothing held for frames long played";
}

// One frame a frame while up to CATCH_UP_AFTER are ready in a row; two
// from one more on. Frames beyond a missing one do not count.
TEST(NetStream, TheFollowerCatchesUpFromOneFrameBeyondTheThreshold) {
  const std::uint32_t threshold = StreamReceiver::CATCH_UP_AFTER;
  struct Case {
    std::uint32_t ready;  // in a row from the next frame on
    std::uint32_t beyondAGap;
    int toPlay;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0, 4, 0},
      {1, 0, 1},
      {threshold - 1, 0, 1},
      {threshold, 0, 1},
      {threshold, 3, 1},
      {threshold + 1, 0, 2},
      {threshold + 5, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ready) + " ready, " +
                 std::to_string(c.beyondAGap) + " beyond a gap");
    StreamReceiver receiver(40);
    for (std::uint32_t i = 0; i < c.ready; ++i) {
      ASSERT_TRUE(receiver.take({40 + i, {inputsOf(40 + i)}}));
    }
    for (std::uint32_t i = 0; i < c.beyondAGap; ++i) {
      const std::uint32_t frame = 40 + c.ready + 1 + i;
      ASSERT_TRUE(receiver.take({frame, {inputsOf(frame)}}));
    }
    ASSERT_EQ(receiver.ready(), c.ready);
    EXPECT_EQ(receiver.framesToPlay(), c.toPlay);
  }
}

TEST(NetStream, TheLeaderResendsWhatItStillHolds) {
  StreamSender sender(50);
  for (std::uint32_t frame = 50; frame < 50 + StreamSender::HISTORY + 20;
       ++frame) {
    sender.add(inputsOf(frame));
  }
  const std::uint32_t oldest = 70;
  EXPECT_FALSE(sender.resend(oldest - 1).has_value()) << "forgotten";
  const auto all = sender.resend(oldest);
  ASSERT_TRUE(all.has_value());
  StreamReceiver receiver(oldest);
  for (const Frames& packet : *all) {
    EXPECT_FALSE(encode(packet).empty());
    EXPECT_TRUE(receiver.take(packet));
  }
  EXPECT_EQ(playReady(receiver), StreamSender::HISTORY);
  const auto none = sender.resend(sender.nextFrame());
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty()) << "nothing newer than the newest";
}

TEST(NetStream, PacketsFromTooFarAheadAreRefused) {
  StreamReceiver receiver(10);
  const std::uint32_t limit = StreamReceiver::BUFFER_LIMIT;
  struct Case {
    const char* what;
    Frames packet;
    bool taken;
  };
  const Case cases[] = {
      {"the last frame the buffer holds", {10 + limit - 1, {{}}}, true},
      {"one beyond", {10 + limit, {{}}}, false},
      {"a packet reaching beyond", {10 + limit - 1, {{}, {}}}, false},
      {"numbers that wrap", {UINT32_MAX, {{}, {}}}, false},
      {"long played", {0, {{}, {}}}, true},
      {"no frames", {5000000, {}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(receiver.take(c.packet), c.taken) << c.what;
  }
  EXPECT_EQ(receiver.ready(), 0u);
}

}  // namespace
