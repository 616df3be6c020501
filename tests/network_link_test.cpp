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
  // Above 2147483647, so a frame number that passed through a signed 32-bit value on the way would
  // come back wrong.
  m.first = 4000000000u;
  // Both limits are filled exactly. With 8 frames of 24 inputs at 5 bytes each, one count byte per
  // frame and 6 bytes in front, the packet is 6 + 8 * 121 = 974 bytes.
  for (std::size_t f = 0; f < MAX_FRAMES_PER_PACKET; ++f) {
    std::vector<NetInput>& inputs = m.frames.emplace_back();
    for (std::size_t i = 0; i < MAX_INPUTS_PER_FRAME; ++i) {
      // Negating the unsigned index wraps around, and the cast to 16 bits turns it into 0, -1, -2
      // and so on. The second value counts down from 32767, so both signs and the upper edge are
      // covered.
      inputs.push_back({NetInput::MOVE, static_cast<std::int16_t>(-i),
                        static_cast<std::int16_t>(32767 - f)});
    }
  }
  return m;
}

// Shared by the round trip and the cutting test below, so a message added here is checked by both.
// Many entries sit on a limit: a name of MAX_NAME bytes, empty and full watch data, the largest
// 32-bit number.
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
    WatchBytes{0, {}},
    WatchBytes{0xFFFFFFFFu, std::vector<std::uint8_t>(MAX_WATCH_BYTES, 0xAB)},
    WatchFrames{17, 3, {1, 2, 3, 4}},
    WatchFrames{0xFFFFFFF0u, 0xFFFF,
                std::vector<std::uint8_t>(MAX_WATCH_BYTES, 0x5A)},
    WatchEnd{0},
    WatchEnd{0xFFFFFFFFu},
    Watchers{0},
    Watchers{platform::net::MAX_WATCHERS},
};

TEST(NetMessages, EveryMessageComesBackAsItWent) {
  for (const Message& m : SAMPLES) {
    const Bytes bytes = encode(m);
    // An empty packet is how encode reports a message it will not send. The index printed is the
    // position of the type in the variant, which tells which kind of sample failed.
    ASSERT_FALSE(bytes.empty()) << m.index();
    EXPECT_LE(bytes.size(), MAX_PACKET);
    const std::optional<Message> back = decode(bytes);
    // Has to be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(back.has_value()) << m.index();
    EXPECT_TRUE(*back == m) << m.index();
  }
}

TEST(NetMessages, EveryCutOrLengthenedPacketIsRefused) {
  for (const Message& m : SAMPLES) {
    const Bytes bytes = encode(m);
    // Each proper prefix is tried, from nothing up to one byte short. This holds only if the
    // lengths inside a packet are checked against the bytes really there.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      EXPECT_FALSE(decode({bytes.data(), length}).has_value())
          << m.index() << " cut to " << length;
    }
    // A decoder that stops once it has read its fields would accept this one; the packet must be
    // used up exactly.
    Bytes longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(decode(longer).has_value()) << m.index() << " + 1 byte";
  }
}

TEST(NetMessages, PacketsBeyondTheLimitsAreRefused) {
  // In these bytes the tag is at 0, the version at 1 and 2 with the low byte first, and the length
  // of the name at 3. That is why index 3 is overwritten below.
  const Bytes hello = encode(Hello{PROTOCOL_VERSION, "ab"});
  // Tag at 0, first frame number at 1 to 4, number of frames at 5, number of inputs at 6, so index
  // 7 is the kind of the first input.
  const Bytes frames = encode(Frames{5, {{{NetInput::KEY_DOWN, 1, 0}}}});
  // The bytes come in by value, so hello and frames stay valid and can be checked unchanged at the
  // end.
  auto with = [](Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  // A frame that claims 25 inputs and holds them.
  Bytes manyInputs = {
      3, 5, 0, 0, 0, 1, static_cast<std::uint8_t>(MAX_INPUTS_PER_FRAME + 1)};
  // The loop runs to MAX_INPUTS_PER_FRAME inclusive, which matches the count in the head. Only the
  // limit is broken; the packet is neither short nor long.
  for (std::size_t i = 0; i <= MAX_INPUTS_PER_FRAME; ++i) {
    manyInputs.insert(manyInputs.end(), {'M', 0, 0, 0, 0});
  }
  // Nine empty frames.
  Bytes manyFrames = {
      3, 5, 0, 0, 0, static_cast<std::uint8_t>(MAX_FRAMES_PER_PACKET + 1)};
  // Each zero is one frame whose input count is 0, so the packet holds as many frames as it
  // claims.
  manyFrames.insert(manyFrames.end(), MAX_FRAMES_PER_PACKET + 1, 0);
  // A name of 65 bytes.
  Bytes longName = {1, 1, 0, static_cast<std::uint8_t>(MAX_NAME + 1)};
  longName.insert(longName.end(), MAX_NAME + 1, 'x');
  Bytes huge(MAX_PACKET + 1, 0);
  // Left at 0, the packet would be refused for its tag already, as in the "tag 0" case.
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
  // The length byte was lowered by one, so one byte of the name must go too, or the packet would
  // be refused as lengthened.
  longName.pop_back();
  EXPECT_TRUE(decode(longName).has_value());
  EXPECT_TRUE(decode(frames).has_value());
}

TEST(NetMessages, MessagesBeyondTheLimitsAreNotSentCut) {
  // busyFrames is already full in both directions, so one more frame, or one more input in a
  // single frame, is enough to break exactly one limit.
  Frames manyFrames = busyFrames();
  manyFrames.frames.emplace_back();
  Frames manyInputs = busyFrames();
  manyInputs.frames[3].push_back({NetInput::PAD_GONE, 2});
  for (const Message& m : {Message{Hello{1, std::string(MAX_NAME + 1, 'x')}},
                           Message{manyFrames}, Message{manyInputs}}) {
    EXPECT_TRUE(encode(m).empty()) << m.index();
  }
}

// Takes events until poll reports that it has none to give; the link stays usable afterwards.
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
  // The third event is the CONNECTED that the pair carries from the start, ahead of anything sent.
  // The two packets keep their order although they went over different channels.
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
  // Sent after closing, so it must go nowhere: the other end sees the DISCONNECTED and nothing
  // else.
  a->send(Channel::RELIABLE, one);
  const std::vector<NetEvent> closed = drain(*b);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].kind, Kind::DISCONNECTED);
  b->send(Channel::RELIABLE, one);
  // Nothing reaches a closed end, neither the late packet nor a DISCONNECTED for its own close.
  EXPECT_TRUE(drain(*a).empty());
}

bool has(const std::vector<NetEvent>& events, Kind kind) {
  for (const NetEvent& e : events) {
    if (e.kind == kind) return true;
  }
  return false;
}

// Runs frames of the links, as the game does (each takes its events, then
// sends what it queued), until `done` or the deadline; true when done.
template <class Done>
bool pumpUntil(std::vector<NetLink*> links, std::vector<NetEvent>* events,
               Done done, std::chrono::milliseconds limit) {
  // A steady clock, so a change of the system time cannot shorten or lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // events must point to at least as many lists as there are links; list i belongs to link i.
    // The lists are appended to and not cleared, so a second call with the same ones still sees
    // what the first collected.
    for (std::size_t i = 0; i < links.size(); ++i) {
      NetEvent event;
      while (links[i]->poll(event)) events[i].push_back(event);
      links[i]->flush();
    }
    // Asked once per round, after each link has had its turn, so `done` may look at more than one
    // list.
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

constexpr Ipv4 LOOPBACK = 0x7F000001;

// A host on a free port and a guest joined to it at 127.0.0.1, both past
// their CONNECTED.
void connectPair(std::unique_ptr<EnetLink>& host,
                 std::unique_ptr<EnetLink>& guest) {
  std::string error;
  host = EnetLink::host(0, error);
  ASSERT_NE(host, nullptr) << error;
  ASSERT_NE(host->port(), 0);
  guest = EnetLink::join(LOOPBACK, host->port(), error);
  ASSERT_NE(guest, nullptr) << error;
  // Local on purpose to the callers' benefit: the CONNECTED events end here, and the first entry
  // in a test's own list is something that test caused.
  std::vector<NetEvent> events[2];
  ASSERT_TRUE(pumpUntil(
      {host.get(), guest.get()}, events,
      [&] {
        return has(events[0], Kind::CONNECTED) &&
               has(events[1], Kind::CONNECTED);
      },
      std::chrono::seconds(5)));
}

class NetEnet : public ::testing::Test {
 protected:
  // A failed ASSERT inside connectPair leaves only connectPair. Without this wrapper SetUp would
  // count on links that may be null.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(connectPair(host_, guest_)); }
  std::unique_ptr<EnetLink> host_, guest_;
  std::vector<NetEvent> events_[2];
};

TEST_F(NetEnet, PacketsCrossOnBothChannelsAndAGoodbyeArrives) {
  const Bytes hello = encode(Hello{PROTOCOL_VERSION, "Rot"});
  const Bytes stream = encode(Frames{1, {{{NetInput::KEY_DOWN, 0x26}}}});
  guest_->send(Channel::RELIABLE, hello);
  host_->send(Channel::STREAM, stream);
  // The sends above only queue; the flush inside pumpUntil puts them on the wire.
  ASSERT_TRUE(pumpUntil(
      {host_.get(), guest_.get()}, events_,
      [&] { return !events_[0].empty() && !events_[1].empty(); },
      std::chrono::seconds(5)));
  EXPECT_EQ(events_[0][0].bytes, hello);
  EXPECT_EQ(events_[0][0].channel, Channel::RELIABLE);
  EXPECT_EQ(events_[1][0].bytes, stream);
  EXPECT_EQ(events_[1][0].channel, Channel::STREAM);

  guest_->close();
  // The closed guest is no longer pumped, so its goodbye must already have gone out within
  // close().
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
  // Stays empty if no DISCONNECTED came, and then differs from GOODBYE_FULL as well.
  std::optional<std::uint32_t> reason;
  for (const NetEvent& e : events[2]) {
    if (e.kind == Kind::DISCONNECTED) reason = e.reason;
  }
  EXPECT_EQ(reason, GOODBYE_FULL) << "told why";
  EXPECT_TRUE(events[0].empty()) << "the host's game goes on unbothered";
  EXPECT_TRUE(events[1].empty());
  const Bytes bye = encode(Bye{});
  guest_->send(Channel::RELIABLE, bye);
  // The pump below runs only the host, so without this flush the packet would stay in the guest's
  // queue.
  guest_->flush();
  ASSERT_TRUE(pumpUntil(
      {host_.get()}, events, [&] { return !events[0].empty(); },
      std::chrono::seconds(5)));
  EXPECT_EQ(events[0][0].bytes, bye);
}

TEST_F(NetEnet, APeerThatVanishesIsNoticedWithinFiveSeconds) {
  guest_->vanish();
  // The guest leaves without a goodbye, so only the host's own timeout can produce this event. The
  // pump returns as soon as it comes; the 8 seconds are merely the point of giving up.
  EXPECT_TRUE(pumpUntil(
      {host_.get()}, events_,
      [&] { return has(events_[0], Kind::DISCONNECTED); },
      std::chrono::seconds(8)))
      << "no sign of the vanished peer";
}

TEST_F(NetEnet, SendOnlyQueuesAndFlushSendsPacketsOfTheLongestLength) {
  const Bytes reliable(MAX_PACKET, 0x5A), stream(MAX_PACKET, 0xA5);
  const std::uint64_t before = guest_->wireBytesSent();
  guest_->send(Channel::RELIABLE, reliable);
  guest_->send(Channel::STREAM, stream);
  EXPECT_EQ(guest_->wireBytesSent(), before) << "sent before the flush";
  guest_->flush();
  // Strictly more than both payloads, because headers are added to them. A flush that sent only
  // one of the two packets would fall short.
  EXPECT_GT(guest_->wireBytesSent(), before + 2 * MAX_PACKET);
  ASSERT_TRUE(pumpUntil(
      {host_.get()}, events_, [&] { return events_[0].size() >= 2; },
      std::chrono::seconds(5)));
  EXPECT_EQ(events_[0][0].bytes, reliable);
  EXPECT_EQ(events_[0][0].channel, Channel::RELIABLE);
  EXPECT_EQ(events_[0][1].bytes, stream);
  EXPECT_EQ(events_[0][1].channel, Channel::STREAM);
}

TEST_F(NetEnet, APollHandsOutAFramesShareAndTheRestComeInOrderLater) {
  // Five times the share of one frame, so the host needs at least five rounds of polling to take
  // them all.
  constexpr int COUNT = 5 * EnetLink::EVENTS_PER_FRAME;
  for (int i = 0; i < COUNT; ++i) {
    // The number goes out in two bytes, high byte first, because one byte would repeat after 255:
    // 300 becomes {1, 44}.
    guest_->send(Channel::RELIABLE, Bytes{static_cast<std::uint8_t>(i >> 8),
                                          static_cast<std::uint8_t>(i)});
  }
  guest_->flush();
  // All of them on the host's doorstep before its first frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<Bytes> received;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (received.size() < COUNT &&
         std::chrono::steady_clock::now() < deadline) {
    std::size_t thisFrame = 0;
    NetEvent event;
    while (host_->poll(event)) {
      ++thisFrame;
      if (event.kind == Kind::RECEIVED) received.push_back(event.bytes);
    }
    // The inner loop ends when poll returns false, which happens at the end of the share even
    // though more packets are waiting. Without that bound a flood could hold up a single frame for
    // as long as it lasts.
    EXPECT_LE(thisFrame, EnetLink::EVENTS_PER_FRAME) << received.size();
    // The guest is kept running too, so that anything it still has queued or has to repeat can go
    // out.
    guest_->poll(event);
    guest_->flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Must stop the test on failure, since the loop below indexes up to COUNT - 1.
  ASSERT_EQ(received.size(), COUNT);
  for (int i = 0; i < COUNT; ++i) {
    EXPECT_EQ(received[i], (Bytes{static_cast<std::uint8_t>(i >> 8),
                                  static_cast<std::uint8_t>(i)}))
        << i;
  }
}

TEST(NetEnetClose, ClosingTakesLessThanAFrameAndTheReasonIsHeard) {
  struct Case {
    const char* what;
    bool partnerGone;
    bool destroy;  // the link's destructor, not close()
  };
  const Case cases[] = {
      {"close", false, false},
      {"destroy", false, true},
      {"close after the partner vanished", true, false},
      {"destroy after the partner vanished", true, true},
  };
  constexpr std::uint32_t REASON = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<EnetLink> host, guest;
    ASSERT_NO_FATAL_FAILURE(connectPair(host, guest));
    // Done before the clock starts: from here on nobody answers the guest, so a close that waits
    // for a reply would show up in the time measured.
    if (c.partnerGone) host->vanish();
    const auto before = std::chrono::steady_clock::now();
    if (c.destroy) {
      guest.reset();
    } else {
      guest->close(REASON);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before,
              std::chrono::milliseconds(100));
    // A vanished host has no way to hear the goodbye, so only the duration is checked for it.
    if (c.partnerGone) continue;
    // Heard well before a timeout could say it (two seconds at least).
    std::vector<NetEvent> events[1];
    ASSERT_TRUE(pumpUntil(
        {host.get()}, events,
        [&] { return has(events[0], Kind::DISCONNECTED); },
        std::chrono::milliseconds(1500)));
    // Destroying the link says goodbye with reason 0, while close() passes on the reason it was
    // given.
    EXPECT_EQ(events[0].back().reason, c.destroy ? 0 : REASON);
  }
}

TEST(NetEnetHostile, PacketsBeyondTheLimitAreRefusedAtNoCost) {
  struct Case {
    Channel channel;
    std::size_t length;
  };
  const Case cases[] = {
      {Channel::RELIABLE, MAX_PACKET + 1},
      {Channel::STREAM, 64 * 1024},
      {Channel::RELIABLE, 4 * 1024 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::unique_ptr<EnetLink> host, guest;
    ASSERT_NO_FATAL_FAILURE(connectPair(host, guest));
    // This puts a packet above MAX_PACKET on the wire, so it is the host's own limit on receiving
    // that is tested, not the sender's.
    guest->sendUnchecked(c.channel, Bytes(c.length, 0xAB));
    guest->flush();
    // A while of the guest sending it again, never acknowledged.
    std::vector<NetEvent> events[2];
    // The condition is never true, so this always runs the full 300 ms and its result means
    // nothing.
    pumpUntil(
        {host.get(), guest.get()}, events, [] { return false; },
        std::chrono::milliseconds(300));
    // The host plays on, and hears the guest's goodbye.
    const Bytes stream = {1, 2, 3};
    host->send(Channel::STREAM, stream);
    ASSERT_TRUE(pumpUntil(
        {host.get(), guest.get()}, events,
        [&] { return !events[1].empty() && events[1].back().bytes == stream; },
        std::chrono::seconds(5)));
    guest->close(9);
    ASSERT_TRUE(pumpUntil(
        {host.get()}, events,
        [&] { return has(events[0], Kind::DISCONNECTED); },
        std::chrono::seconds(5)));
    // The reason given to close() came through, so the connection was still alive and did not end
    // by a timeout.
    EXPECT_EQ(events[0].back().reason, 9u);
    EXPECT_FALSE(has(events[0], Kind::RECEIVED)) << "the packet arrived";
    // The packet would be a block of its length, taken at its first
    // fragment; the host's own blocks are a few hundred bytes.
    EXPECT_LT(host->largestEnetBlock(), 16 * 1024u);
  }
}

TEST_F(NetEnet, ADroppedPeerGoesAndTheNextPlayerIsTheNewPeer) {
  std::string error;
  // A late player refused first: its goodbye must not pass for the new
  // peer's.
  auto late = EnetLink::join(LOOPBACK, host_->port(), error);
  ASSERT_NE(late, nullptr) << error;
  std::vector<NetEvent> events[3];
  ASSERT_TRUE(pumpUntil(
      {host_.get(), guest_.get(), late.get()}, events,
      [&] { return has(events[2], Kind::DISCONNECTED); },
      std::chrono::seconds(5)));

  // The host forgets its peer here and its place becomes free, but the guest is not told and goes
  // on sending.
  host_->dropPeer();
  // One different byte each, so that the checks at the end can tell whose packet arrived.
  const Bytes old = {0x01}, fresh = {0x02}, answer = {0x03};
  guest_->send(Channel::RELIABLE, old);
  guest_->flush();
  auto next = EnetLink::join(LOOPBACK, host_->port(), error);
  ASSERT_NE(next, nullptr) << error;
  // Fresh lists, so whatever the host reports from here on must concern the new player.
  std::vector<NetEvent> after[3];
  ASSERT_TRUE(pumpUntil(
      {host_.get(), guest_.get(), next.get()}, after,
      [&] { return has(after[2], Kind::CONNECTED); }, std::chrono::seconds(5)));
  next->send(Channel::RELIABLE, fresh);
  ASSERT_TRUE(pumpUntil(
      {host_.get(), guest_.get(), next.get()}, after,
      [&] { return has(after[0], Kind::RECEIVED); }, std::chrono::seconds(5)));
  host_->send(Channel::RELIABLE, answer);
  ASSERT_TRUE(pumpUntil(
      {host_.get(), guest_.get(), next.get()}, after,
      [&] { return has(after[2], Kind::RECEIVED); }, std::chrono::seconds(5)));

  // Exactly the CONNECTED and the fresh packet. A third event would be the dropped guest's old
  // packet or a DISCONNECTED belonging to one of the earlier players.
  ASSERT_EQ(after[0].size(), 2u) << "only the new peer's events";
  EXPECT_EQ(after[0][0].kind, Kind::CONNECTED);
  EXPECT_EQ(after[0][1].bytes, fresh);
  EXPECT_EQ(after[2].back().bytes, answer);
  // The dropped guest may notice by itself that the connection is dead, which carries reason 0.
  // Any other reason would have to be a goodbye sent by the host.
  for (const NetEvent& e : after[1]) {
    EXPECT_FALSE(e.kind == Kind::DISCONNECTED && e.reason != 0)
        << "the dropped peer was told something: " << e.reason;
  }
}

TEST(NetEnetJoin, OnlyAPlayableDottedAddressIsJoinedAndNoNameLookedUp) {
  // Names would need a lookup, and "127.1" is a short form that some parsers expand to 127.0.0.1.
  // The last three are well-formed but name no single machine: unspecified, broadcast and
  // multicast.
  for (const char* text : {"localhost", "example.invalid", "", "127.1",
                           "0.0.0.0", "255.255.255.255", "224.0.0.1"}) {
    std::string error;
    EXPECT_EQ(EnetLink::join(text, EnetLink::DEFAULT_PORT, error), nullptr)
        << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  // The overload taking a number has to refuse the same three by itself, since no text is parsed
  // on this way in; 0xE0000001 is 224.0.0.1.
  for (const Ipv4 address : {0x00000000u, 0xFFFFFFFFu, 0xE0000001u}) {
    std::string error;
    EXPECT_EQ(EnetLink::join(address, EnetLink::DEFAULT_PORT, error), nullptr)
        << formatIpv4(address);
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  // The address is a good one, so only the port can be the ground for refusing. Port 0 means "any
  // free one" when opening a host, but there is nothing to join at it.
  EXPECT_EQ(EnetLink::join(LOOPBACK, 0, error), nullptr) << "port 0";
}

}  // namespace
