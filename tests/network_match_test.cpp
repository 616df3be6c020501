// A network match against a scripted other side: the test holds the far
// end of a loopback link and says what the other machine would, or what a
// broken or hostile one would.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/GameState.h"
#include "network/NetMatch.h"
#include "network/NetMessage.h"
#include "network/NetSession.h"
#include "platform/input/InputState.h"
#include "platform/net/EnetLink.h"
#include "platform/net/NetLink.h"
#include "shell/CommandLine.h"
#include "shell/Game.h"
#include "tools/headless/HeadlessGame.h"

using namespace platform::net;
using namespace netplay;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixture for a hosting NetMatch whose peer is the test itself. The near end of a loopback pair
// goes to net_ and the far end stays in far_, so a test speaks with say(), lets the host react
// with greet() or frame(), and reads the replies with heard(). The game state is the global
// `match`, which SetUp fills with known names and scores so that a test can tell whether they come
// back.
class NetMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    game_ = headless::HeadlessGame::start(VORTANOX_DATA_DIR, 5, error);
    ASSERT_NE(game_, nullptr) << error;
    match.attackerName = "Rot";
    match.defenderName = "Grün";
    match.attackerScore = 4;
    match.defenderScore = 7;
    auto [near, far] = makeLoopbackPair();
    far_ = std::move(far);
    // The clock is a counter that moves on one millisecond each time it is read, so time in a test
    // depends on how often NetMatch asks and not on the speed of the machine.
    net_ = std::make_unique<NetMatch>(std::move(near), NetMatch::Role::HOST,
                                      game_->keys(), "Rot", dispatchScreen,
                                      [this] { return ++millis_; });
    // A fixed seed makes each run of a test play the same match.
    net_->setSeedSource([] { return 42u; });
  }
  void TearDown() override {
    // net_ goes first because it was built on the keys that belong to game_.
    net_.reset();
    game_.reset();
  }

  void say(const Message& message, Channel channel = Channel::RELIABLE) {
    far_->send(channel, encode(message));
  }
  // The far end's events since the last call.
  std::vector<NetEvent> heard() {
    // Polling empties the queue, so an event is returned once only. A test that needs both the
    // messages and the goodbye must take them from a single call.
    std::vector<NetEvent> events;
    NetEvent event;
    while (far_->poll(event)) events.push_back(event);
    return events;
  }
  // Keeps only what decodes; a DISCONNECTED event met on the way is dropped, and a later
  // goodbye(heard()) will not find it.
  std::vector<Message> heardMessages() {
    std::vector<Message> messages;
    for (const NetEvent& e : heard()) {
      if (e.kind == NetEvent::Kind::RECEIVED) {
        if (auto m = decode(e.bytes)) messages.push_back(*m);
      }
    }
    return messages;
  }
  // The reason given with the first hang-up, or nullopt when the link is still up, which keeps
  // "not closed" apart from any reason value.
  std::optional<std::uint32_t> goodbye(const std::vector<NetEvent>& events) {
    for (const NetEvent& e : events) {
      if (e.kind == NetEvent::Kind::DISCONNECTED) return e.reason;
    }
    return std::nullopt;
  }
  // The joiner greets; the host starts the match and leads (it attacks).
  void startMatch() {
    say(Hello{PROTOCOL_VERSION, "Blau", 7});
    net_->greet();
    ASSERT_EQ(net_->phase(), NetMatch::Phase::PLAYING);
    ASSERT_TRUE(net_->leading());
    // Throws away the host's side of the greeting, so that what a test hears afterwards was sent
    // during play.
    heard();
  }
  // Frames of the host's lead, keeping what it sent.
  void lead(int frames) {
    // The far end is not polled here: the packets queue up until the test calls heard().
    for (int i = 0; i < frames; ++i) net_->frame();
  }

  std::unique_ptr<headless::HeadlessGame> game_;
  std::unique_ptr<NetLink> far_;
  std::unique_ptr<NetMatch> net_;
  std::uint64_t millis_ = 1000;
};

TEST_F(NetMatchTest, TheMatchStartsWithBothNamesAndEndsWithTheLocalOnesBack) {
  // Set before the match starts, since the values in place at that moment are the ones expected
  // back at its end.
  match.attackerComputer = COMPUTER_LEICHT;
  match.defenderComputer = COMPUTER_SCHWER;
  startMatch();
  EXPECT_EQ(match.screenState, PLANNING);
  EXPECT_EQ(match.attackerName, "Rot");
  EXPECT_EQ(match.defenderName, "Blau");
  EXPECT_EQ(match.attackerScore, 0);
  // Two people play: the computer's seat waits for the next local match.
  EXPECT_EQ(match.attackerComputer, PERSON);
  EXPECT_EQ(match.defenderComputer, PERSON);
  lead(5);
  far_->close(GOODBYE_LEFT);
  // One frame is enough for the host to read the goodbye, end the match and put the local values
  // back.
  net_->frame();
  EXPECT_EQ(net_->end(), NetMatch::End::PEER_LEFT);
  EXPECT_EQ(net_->endMessage(), "Verbindung beendet");
  EXPECT_EQ(match.screenState, MENU);
  // What the settings file will hold is what this machine had.
  EXPECT_EQ(match.defenderName, "Grün");
  EXPECT_EQ(match.attackerScore, 4);
  EXPECT_EQ(match.defenderScore, 7);
  EXPECT_EQ(match.defenderComputer, COMPUTER_SCHWER);
  EXPECT_EQ(match.attackerComputer, COMPUTER_LEICHT);
}

TEST_F(NetMatchTest, AClickLeftWhenThePeerLeavesDoesNothingInTheMenu) {
  startMatch();
  lead(3);
  // A click on the place of "Kämpfe um den Mars", in the pass in which
  // the other side's goodbye arrives.
  platform::InputState& keys = game_->keys();
  keys.moveMouse(halfWidth, layoutPosition(screenHeight, 0.3f));
  // Press and release are both queued before the frame runs, so the click is complete when the
  // match ends, and any of it left over would count as a click on the menu.
  keys.pressButton(0);
  keys.releaseButton(0);
  far_->close(GOODBYE_LEFT);
  net_->frame();
  ASSERT_EQ(net_->phase(), NetMatch::Phase::OVER);
  // With the network match gone, the game's ordinary loop runs the menu on the same keys. Three
  // frames give a leftover click the chance to start a local match.
  net_.reset();
  game_->frames(3);
  EXPECT_EQ(match.screenState, MENU) << "no local match started";
}

TEST_F(NetMatchTest, TheLeadersInputGoesOutInItsOwnFrameAsThePlanningReadsIt) {
  startMatch();
  platform::InputState& keys = game_->keys();
  // Mixes input that must travel (the move, the button) with keys that must not (Escape, S, the
  // left arrow), all before a single frame.
  keys.moveMouse(100, 200);
  keys.pressKey(platform::vk::ESCAPE);
  keys.releaseKey(platform::vk::ESCAPE);
  keys.pressKey(platform::vk::KEY_S);
  keys.pressKey(platform::vk::LEFT);
  keys.pressButton(0);
  net_->frame();
  std::optional<Frames> packet;
  for (const Message& m : heardMessages()) {
    // Later packets overwrite earlier ones, so the newest Frames message is the one checked.
    if (auto f = std::get_if<Frames>(&m)) packet = *f;
  }
  ASSERT_TRUE(packet.has_value());
  ASSERT_EQ(packet->first, 0u) << "the frame it was pressed before";
  // The planning reads the mouse only: the arrow is not sent.
  const std::vector<NetInput> expected = {{NetInput::MOVE, 100, 200},
                                          {NetInput::BUTTON_DOWN, 0}};
  // The exact comparison also proves that no key was sent and that the move comes before the
  // button press, in the order they were made.
  EXPECT_EQ(packet->frames.back(), expected);
  EXPECT_EQ(frameInput.mouseX, 100) << "played at once";
  EXPECT_EQ(net_->stats().mostInputDelay, 0u);
  // Escape stays for this machine's own quit question.
  EXPECT_EQ(keys.keyHits(platform::vk::ESCAPE), 1);
}

TEST_F(NetMatchTest, AChecksumThatDiffersEndsTheMatchAtItsFrame) {
  struct Case {
    const char* what;
    // XORed into the host's own checksum: 0 sends the same value back, 1 flips its lowest bit, the
    // smallest difference there can be.
    std::uint32_t change;
    NetMatch::Phase after;
  };
  for (const Case& c : {Case{"the same", 0, NetMatch::Phase::PLAYING},
                        Case{"another", 1, NetMatch::Phase::OVER}}) {
    // The framework prepares the fixture once per test, so each case rebuilds it by hand. The
    // framework's own TearDown then clears up after the last case.
    TearDown();
    SetUp();
    startMatch();
    // Exactly as many frames as lie between two checksums, so the host has just sent its first
    // one, for frame CHECK_EVERY.
    lead(NetMatch::CHECK_EVERY);
    std::optional<Checksum> ours;
    for (const Message& m : heardMessages()) {
      if (auto s = std::get_if<Checksum>(&m)) ours = *s;
    }
    ASSERT_TRUE(ours.has_value()) << c.what;
    EXPECT_EQ(ours->frame, NetMatch::CHECK_EVERY);
    say(Checksum{ours->frame, ours->value ^ c.change});
    net_->frame();
    EXPECT_EQ(net_->phase(), c.after) << c.what;
    if (c.after == NetMatch::Phase::OVER) {
      EXPECT_EQ(net_->end(), NetMatch::End::DESYNC);
      // The texts and numbers here are written for a CHECK_EVERY of 30; changing that constant
      // means changing them too.
      EXPECT_NE(net_->endMessage().find("Bild 30"), std::string::npos)
          << net_->endMessage();
      const std::optional<std::uint32_t> said = goodbye(heard());
      ASSERT_TRUE(said.has_value());
      // The reason packs two things into one number: the kind of goodbye in the low
      // GOODBYE_KIND_BITS bits and, above them, the frame at which the two sides differed.
      EXPECT_EQ(*said, GOODBYE_DESYNC | (30u << GOODBYE_KIND_BITS));
    }
  }
}

TEST_F(NetMatchTest, AnotherVersionIsRefusedAndTheHostWaitsOn) {
  say(Hello{PROTOCOL_VERSION + 1, "Blau"});
  net_->greet();
  EXPECT_EQ(net_->phase(), NetMatch::Phase::GREETING)
      << "a stranger's game of another version does not end this one";
  EXPECT_EQ(net_->stats().peersRefused, 1u);
  bool refused = false;
  // Taken once and used twice, for the refusal and for the goodbye below, because a second heard()
  // would come back empty.
  const std::vector<NetEvent> events = heard();
  for (const NetEvent& e : events) {
    if (e.kind != NetEvent::Kind::RECEIVED) continue;
    // decode() gives nullopt for bytes it does not accept, so `m` is tested before it is
    // dereferenced.
    if (auto m = decode(e.bytes); m && std::holds_alternative<Refuse>(*m)) {
      refused = std::get<Refuse>(*m) ==
                Refuse{Refuse::VERSION, PROTOCOL_VERSION};
    }
  }
  EXPECT_TRUE(refused) << "told which version this game speaks";
  const std::optional<std::uint32_t> said = goodbye(events);
  ASSERT_TRUE(said.has_value());
  // The version sits above the kind bits, so the other side can learn it from the goodbye alone.
  EXPECT_EQ(*said, GOODBYE_VERSION | (PROTOCOL_VERSION << GOODBYE_KIND_BITS));
  EXPECT_EQ(match.attackerName, "Rot") << "nothing of the match was started";
}

TEST_F(NetMatchTest, TheJoinerOfAnotherVersionIsToldBothVersions) {
  auto [near, far] = makeLoopbackPair();
  // Replaces the fixture's host with a joiner on a fresh pair; from here say() and heard() talk to
  // the new link.
  far_ = std::move(far);
  net_ = std::make_unique<NetMatch>(std::move(near), NetMatch::Role::JOIN,
                                    game_->keys(), "Grün", dispatchScreen,
                                    [this] { return ++millis_; });
  net_->greet();
  // Clears what the joiner sent on its first greet(), before the host's answer is played.
  heard();
  say(Hello{PROTOCOL_VERSION + 1, "Rot", 5});
  net_->greet();
  // Unlike the host, which goes on waiting for someone else, a joiner has only this one peer, so
  // the mismatch ends its match.
  EXPECT_EQ(net_->phase(), NetMatch::Phase::OVER);
  EXPECT_EQ(net_->end(), NetMatch::End::VERSION);
  const std::string message = net_->endMessage();
  EXPECT_NE(message.find(std::to_string(PROTOCOL_VERSION + 1)),
            std::string::npos)
      << message;
  EXPECT_NE(message.find(std::to_string(PROTOCOL_VERSION)), std::string::npos)
      << message;
  EXPECT_EQ(match.screenState, MENU);
}

TEST_F(NetMatchTest, GarbageIsDroppedAndASenderOfMuchOfItIsLetGo) {
  struct Case {
    const char* what;
    int before, after;  // garbage before and after one good packet
    NetMatch::Phase phase;
  };
  // The third case halves this with integer division, so it reaches the limit only while the limit
  // is even: 65 would give 32 + 32 = 64, one short, and the match would go on.
  const int limit = static_cast<int>(NetMatch::BAD_PACKET_LIMIT);
  for (const Case& c :
       {Case{"one short of the limit", limit - 1, 0, NetMatch::Phase::PLAYING},
        Case{"the limit", limit, 0, NetMatch::Phase::OVER},
        // A cheap valid packet now and then does not wipe the count.
        Case{"with a good packet between", limit / 2, limit / 2,
             NetMatch::Phase::OVER}}) {
    TearDown();
    SetUp();
    startMatch();
    lead(3);
    // The packets fail at different depths. The third reads as tag 3, first frame 0 and a count of
    // 200 frames with none following, so decoding fails; the last two decode well and are bad only
    // for what they say to a host that has led three frames.
    const std::vector<Bytes> garbage = {
        {},                       // empty
        {0xff, 1, 2, 3},          // no such message
        {3, 0, 0, 0, 0, 200},     // frames that are not there
        encode(Checksum{7, 1}),   // not a compared frame
        encode(Resend{1000000}),  // beyond what was sent
    };
    auto spoil = [&](int count) {
      for (int i = 0; i < count; ++i) {
        const Bytes& bytes =
            garbage[static_cast<std::size_t>(i) % garbage.size()];
        // Five kinds against two channels: kind 0 goes out reliably at i = 0 and on the stream at
        // i = 5, so ten packets carry each kind over both.
        far_->send(i % 2 ? Channel::STREAM : Channel::RELIABLE, bytes);
      }
    };
    spoil(c.before);
    if (c.after > 0) {
      // A frame before and after the good packet makes the host handle the first lot, the good
      // packet and the second lot in that order.
      net_->frame();
      say(Resend{0});  // well-formed: the frames again
      net_->frame();
      spoil(c.after);
    }
    net_->frame();
    EXPECT_EQ(net_->phase(), c.phase) << c.what;
    // Holds for the surviving case too: its garbage was counted, not passed over unseen.
    EXPECT_GT(net_->stats().badPackets, 0u) << c.what;
    if (c.phase == NetMatch::Phase::OVER) {
      EXPECT_EQ(net_->end(), NetMatch::End::BAD_PACKETS) << c.what;
      const std::optional<std::uint32_t> said = goodbye(heard());
      ASSERT_TRUE(said.has_value());
      EXPECT_EQ(*said, GOODBYE_BAD_PACKETS);
    }
  }
}

TEST_F(NetMatchTest, ASilentEndIsALostConnectionAndTheMenuComesBack) {
  startMatch();
  lead(10);
  far_->close(GOODBYE_SILENT);  // as ENet reports a timeout
  net_->frame();
  EXPECT_EQ(net_->end(), NetMatch::End::LOST);
  EXPECT_NE(net_->endMessage().find("Verbindung verloren"), std::string::npos);
  EXPECT_EQ(match.screenState, MENU);
  // The broken-off match leaves none of its ships behind the menu.
  EXPECT_EQ(match.ships.size(), 0u);
}

// Raw UDP to the host's port, as anyone on the network may send: ENet
// drops it, and a real player can still join.
TEST(NetEnetGarbage, DatagramsThatAreNotEnetLeaveTheGameOpen) {
  std::string error;
  // Port 0 lets the system choose a free one, which host->port() then reports.
  auto host = EnetLink::host(0, error);
  ASSERT_NE(host, nullptr) << error;
  const int sock = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(host->port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < 200; ++i) {
    // Lengths run from 1 to 1394 bytes in steps of 7 (i = 199 gives 1393 + 1).
    std::vector<std::uint8_t> junk(static_cast<std::size_t>(i * 7 % 1400 + 1));
    for (std::size_t j = 0; j < junk.size(); ++j) {
      // Computed rather than random, so a failure comes back with the same bytes.
      junk[j] = static_cast<std::uint8_t>(i * 31 + j * 17);
    }
    sendto(sock, junk.data(), junk.size(), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  close(sock);
  auto guest = EnetLink::join("127.0.0.1", host->port(), error);
  ASSERT_NE(guest, nullptr) << error;
  bool hostConnected = false, guestConnected = false;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Both ends live in this one thread and the handshake moves on only as they are polled, so they
  // take turns. The deadline turns a stuck connection into a failure instead of a hang.
  while (!(hostConnected && guestConnected) &&
         std::chrono::steady_clock::now() < deadline) {
    NetEvent event;
    while (host->poll(event)) {
      EXPECT_NE(event.kind, NetEvent::Kind::RECEIVED) << "garbage delivered";
      // Once true it stays true, whatever events follow.
      hostConnected |= event.kind == NetEvent::Kind::CONNECTED;
    }
    while (guest->poll(event)) {
      guestConnected |= event.kind == NetEvent::Kind::CONNECTED;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(hostConnected && guestConnected);
}

TEST(CommandLineTest, NetworkOptions) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    CommandLine::Network network;
    std::uint16_t port;
    std::string address;
  };
  using N = CommandLine::Network;
  // Without a port, --host leaves 0 while --join fills in DEFAULT_PORT; a 0 written out is
  // refused, as is 70000, which does not fit 16 bits. --host and --join exclude each other.
  const Case cases[] = {
      {{}, true, N::NONE, 0, ""},
      {{"--host"}, true, N::HOST, 0, ""},
      {{"--host", "3000"}, true, N::HOST, 3000, ""},
      {{"--host", "0"}, false, N::NONE, 0, ""},
      {{"--host", "70000"}, false, N::NONE, 0, ""},
      {{"--join", "192.168.1.5"},
       true,
       N::JOIN,
       EnetLink::DEFAULT_PORT,
       "192.168.1.5"},
      {{"--join", "freund.example:4000"},
       true,
       N::JOIN,
       4000,
       "freund.example"},
      {{"--join"}, false, N::NONE, 0, ""},
      {{"--join", "a:b"}, false, N::NONE, 0, ""},
      {{"--join", "$(rm -rf ~)"}, false, N::NONE, 0, ""},
      {{"--join", ":4000"}, false, N::NONE, 0, ""},
      {{"--host", "--join", "x"}, false, N::NONE, 0, ""},
      {{"--fast"}, false, N::NONE, 0, ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    CommandLine options;
    std::string error;
    ASSERT_EQ(CommandLine::parse(c.args, options, error), c.ok) << joined;
    // For a refused line only the error text counts; the other columns of its row are fillers and
    // are not compared.
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << joined;
      continue;
    }
    EXPECT_EQ(options.network, c.network) << joined;
    EXPECT_EQ(options.port, c.port) << joined;
    EXPECT_EQ(options.address, c.address) << joined;
  }
}

}  // namespace
