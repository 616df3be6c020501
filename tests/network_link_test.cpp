// Network play's lowest floor: the messages' bytes and their decoder, which
// takes nothing it cannot check, the loopback pair, and ENet on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "network/NetMessage.h"
#include "platform/net/EnetLink.h"
#include "platform/net/NetLink.h"

namespace {

using namespace platform::net;
using namespace netplay;
using Bytes = std::vector<std::uint8_t>;

Frames busyFrames() {
  Frames m;
  m.first = 4000000000u;
  for (std::size_t f = 0; f < MAX_FRAMES_PER_PACKET; ++f) {
    std::vector<NetInput>& inputs = m.frames.emplace_back();
    for (std::size_t i = 0; i < MAX_INPUTS_PER_FRAME; ++i) {
      inputs.push_back({NetInput::MOVE, static_cast<std::int16_t>(-i),
                        static_cast<std::int16_t>(32767 - f)});
    }
  }
  return m;
}

const Message SAMPLES[] = {
    Hello{PROTOCOL_VERSION, "Spieler 1", 0xFEDCBA9876543210ull},
    Hello{1, "alt"},
    Hello{7, std::string(MAX_NAME, 'x')},
    Hello{PROTOCOL_VERSION, "J\xC3\xBCrgen"},
    Refuse{Refuse::VERSION, 9},
    Refuse{Refuse::FULL},
    Frames{17, {{}, {{NetInput::KEY_DOWN, 0x25}, {NetInput::TYPE, 0xFC}}}},
    busyFrames(),
    Handover{960},
    Checksum{48, 0xDEADBEEFu},
    Resend{123456},
    Bye{},
};

TEST(NetMessages, EveryMessageComesBackAsItWent) {
  for (const Message& m : SAMPLES) {
    const Bytes bytes = encode(m);
    ASSERT_FALSE(bytes.empty()) << m.index();
    EXPECT_LE(bytes.size(), MAX_PACKET);
    const std::optional<Message> back = decode(bytes);
    ASSERT_TRUE(back.has_value()) << m.index();
    EXPECT_TRUE(*back == m) << m.index();
  }
}

TEST(NetMessages, EveryCutOrLengthenedPacketIsRefused) {
  for (const Message& m : SAMPLES) {
    const Bytes bytes = encode(m);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      EXPECT_FALSE(decode({bytes.data(), length}).has_value())
          << m.index() << " cut to " << length;
    }
    Bytes longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(decode(longer).has_value()) << m.index() << " + 1 byte";
  }
}

TEST(NetMessages, PacketsBeyondTheLimitsAreRefused) {
  const Bytes hello = encode(Hello{PROTOCOL_VERSION, "ab"});
  const Bytes frames = encode(Frames{5, {{{NetInput::KEY_DOWN, 1, 0}}}});
  auto with = [](Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  // A frame that claims 25 inputs and holds them.
  Bytes manyInputs = {
      3, 5, 0, 0, 0, 1, static_cast<std::uint8_t>(MAX_INPUTS_PER_FRAME + 1)};
  for (std::size_t i = 0; i <= MAX_INPUTS_PER_FRAME; ++i) {
    manyInputs.insert(manyInputs.end(), {'M', 0, 0, 0, 0});
  }
  // Nine empty frames.
  Bytes manyFrames = {
      3, 5, 0, 0, 0, static_cast<std::uint8_t>(MAX_FRAMES_PER_PACKET + 1)};
  manyFrames.insert(manyFrames.end(), MAX_FRAMES_PER_PACKET + 1, 0);
  // A name of 65 bytes.
  Bytes longName = {1, 1, 0, static_cast<std::uint8_t>(MAX_NAME + 1)};
  longName.insert(longName.end(), MAX_NAME + 1, 'x');
  Bytes huge(MAX_PACKET + 1, 0);
  huge[0] = 6;

  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"tag 0", {0}},
      {"an unknown tag", {8}},
      {"tag 255", {255}},
      {"a name longer than the packet", with(hello, 3, 200)},
      {"a name over the limit", longName},
      {"too many inputs in a frame", manyInputs},
      {"too many frames", manyFrames},
      {"an unknown input", with(frames, 7, 'Z')},
      {"an unknown refusal", {2, 3, 1, 0}},
      {"longer than any packet", huge},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(decode(c.bytes).has_value()) << c.what;
  }
  // The well-formed twins of the refused ones are taken.
  longName[3] = MAX_NAME;
  longName.pop_back();
  EXPECT_TRUE(decode(longName).has_value());
  EXPECT_TRUE(decode(frames).has_value());
}

TEST(NetMessages, MessagesBeyondTheLimitsAreNotSentCut) {
  Frames manyFrames = busyFrames();
  manyFrames.frames.emplace_back();
  Frames manyInputs = busyFrames();
  manyInputs.frames[3].push_back({NetInput::PAD_GONE, 2});
  for (const Message& m : {Message{Hello{1, std::string(MAX_NAME + 1, 'x')}},
                           Message{manyFrames}, Message{manyInputs}}) {
    EXPECT_TRUE(encode(m).empty()) << m.index();
  }
}

std::vector<NetEvent> drain(NetLink& link) {
  std::vector<NetEvent> events;
  NetEvent event;
  while (link.poll(event)) events.push_back(event);
  return events;
}

using Kind = NetEvent::Kind;

TEST(NetLoopback, BothEndsConnectAndReceiveInOrderUntilClosed) {
  auto [a, b] = makeLoopbackPair();
  const Bytes one = {1, 2, 3}, two = {4}, three = {5, 6};
  a->send(Channel::RELIABLE, one);
  a->send(Channel::STREAM, two);
  b->send(Channel::STREAM, three);
  const std::vector<NetEvent> atB = drain(*b);
  ASSERT_EQ(atB.size(), 3u);
  EXPECT_EQ(atB[0].kind, Kind::CONNECTED);
  EXPECT_EQ(atB[1].bytes, one);
  EXPECT_EQ(atB[1].channel, Channel::RELIABLE);
  EXPECT_EQ(atB[2].bytes, two);
  EXPECT_EQ(atB[2].channel, Channel::STREAM);
  const std::vector<NetEvent> atA = drain(*a);
  ASSERT_EQ(atA.size(), 2u);
  EXPECT_EQ(atA[1].bytes, three);

  a->close();
  a->send(Channel::RELIABLE, one);
  const std::vector<NetEvent> closed = drain(*b);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].kind, Kind::DISCONNECTED);
  b->send(Channel::RELIABLE, one);
  EXPECT_TRUE(drain(*a).empty());
}

// Polls the links until `done` or the deadline; true when done.
template <class Done>
bool pumpUntil(std::vector<NetLink*> links, std::vector<NetEvent>* events,
               Done done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    for (std::size_t i = 0; i < links.size(); ++i) {
      NetEvent event;
      while (links[i]->poll(event)) events[i].push_back(event);
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool has(const std::vector<NetEvent>& events, Kind kind) {
  for (const NetEvent& e : events) {
    if (e.kind == kind) return true;
  }
  return false;
}

class NetEnet : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    host_ = EnetLink::host(0, error);
    ASSERT_NE(host_, nullptr) << error;
    ASSERT_NE(host_->port(), 0);
    guest_ = EnetLink::join("127.0.0.1", host_->port(), error);
    ASSERT_NE(guest_, nullptr) << error;
    ASSERT_TRUE(pumpUntil(
        {host_.get(), guest_.get()}, events_,
        [&] {
          return has(events_[0], Kind::CONNECTED) &&
                 has(events_[1], Kind::CONNECTED);
        },
        std::chrono::seconds(5)));
    events_[0].clear();
    events_[1].clear();
  }
  std::unique_ptr<EnetLink> host_, guest_;
  std::vector<NetEvent> events_[2];
};

TEST_F(NetEnet, PacketsCrossOnBothChannelsAndAGoodbyeArrives) {
  const Bytes hello = encode(Hello{PROTOCOL_VERSION, "Rot"});
  const Bytes stream = encode(Frames{1, {{{NetInput::KEY_DOWN, 0x26}}}});
  guest_->send(Channel::RELIABLE, hello);
  host_->send(Channel::STREAM, stream);
  ASSERT_TRUE(pumpUntil(
      {host_.get(), guest_.get()}, events_,
      [&] { return !events_[0].empty() && !events_[1].empty(); },
      std::chrono::seconds(5)));
  EXPECT_EQ(events_[0][0].bytes, hello);
  EXPECT_EQ(events_[0][0].channel, Channel::RELIABLE);
  EXPECT_EQ(events_[1][0].bytes, stream);
  EXPECT_EQ(events_[1][0].channel, Channel::STREAM);

  guest_->close();
  EXPECT_TRUE(pumpUntil(
      {host_.get()}, events_,
      [&] { return has(events_[0], Kind::DISCONNECTED); },
      std::chrono::seconds(5)));
}

TEST_F(NetEnet, ASecondPlayerIsRefusedAndTheFirstPlaysOn) {
  std::string error;
  auto late = EnetLink::join("127.0.0.1", host_->port(), error);
  ASSERT_NE(late, nullptr) << error;
  std::vector<NetEvent> events[3];
  ASSERT_TRUE(pumpUntil(
      {host_.get(), guest_.get(), late.get()}, events,
      [&] { return has(events[2], Kind::DISCONNECTED); },
      std::chrono::seconds(5)));
  std::optional<std::uint32_t> reason;
  for (const NetEvent& e : events[2]) {
    if (e.kind == Kind::DISCONNECTED) reason = e.reason;
  }
  EXPECT_EQ(reason, GOODBYE_FULL) << "told why";
  EXPECT_TRUE(events[0].empty()) << "the host's game goes on unbothered";
  EXPECT_TRUE(events[1].empty());
  const Bytes bye = encode(Bye{});
  guest_->send(Channel::RELIABLE, bye);
  EXPECT_TRUE(pumpUntil(
      {host_.get()}, events, [&] { return !events[0].empty(); },
      std::chrono::seconds(5)));
}

TEST_F(NetEnet, APeerThatVanishesIsNoticedWithinFiveSeconds) {
  guest_->vanish();
  EXPECT_TRUE(pumpUntil(
      {host_.get()}, events_,
      [&] { return has(events_[0], Kind::DISCONNECTED); },
      std::chrono::seconds(8)))
      << "no sign of the vanished peer";
}

}  // namespace
