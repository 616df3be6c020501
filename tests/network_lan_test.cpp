// Finding games on the local network (over 127.0.0.1 only) and what the
// waiting screen says of the router: the question and answer as bytes,
// what an open game answers and what it leaves alone, what the join
// screen's list keeps and forgets, and the router's notice in each case.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "network/LanDiscovery.h"
#include "network/NetMessage.h"
#include "network/RouterNotice.h"
#include "platform/net/UdpSocket.h"

using netplay::LanAnswer;
using netplay::LanQuestion;
using platform::net::Ipv4;
using platform::net::PortMapping;
using platform::net::UdpSocket;

namespace {
// The first octet sits in the top byte: 0x7F is 127, so 0x7F000001 reads 127.0.0.1. The other
// addresses in these tests are written the same way.
constexpr Ipv4 LOOPBACK = 0x7F000001u;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// Everything waiting on `socket`, after a moment for it to arrive.
std::vector<UdpSocket::Datagram> drain(UdpSocket& socket) {
  // The loop below ends at the first empty receive, so a datagram still on its way at that moment
  // would be missed. The pause comes first for that reason.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<UdpSocket::Datagram> got;
  while (auto d = socket.receive()) got.push_back(*d);
  return got;
}
}  // namespace

TEST(LanMessages, AQuestionIsPaddedAndNoAnswerIsLarger) {
  // The question's size is the ceiling for every answer checked here. As long as that holds, a
  // game never sends back more bytes than it was asked with.
  const std::vector<std::uint8_t> question = netplay::encodeLan(LanQuestion{});
  ASSERT_EQ(question.size(), netplay::LAN_QUESTION_SIZE);
  // An empty result is unequal to any value, so this one comparison checks both that the bytes are
  // accepted and that they decode to the same question.
  EXPECT_EQ(netplay::decodeLanQuestion(question), LanQuestion{});

  // The largest answer there can be: a name of exactly MAX_NAME bytes. If this one fits into the
  // question's size, shorter names do too.
  LanAnswer longest;
  longest.port = 65535;
  longest.name = std::string(netplay::MAX_NAME, 'x');
  const std::vector<std::uint8_t> answer = netplay::encodeLan(longest);
  ASSERT_FALSE(answer.empty());
  EXPECT_LE(answer.size(), question.size());
  EXPECT_EQ(netplay::decodeLanAnswer(answer), longest);

  // One byte over the limit makes encodeLan return an empty vector, so a caller has to take empty
  // as "do not send".
  longest.name += 'x';
  EXPECT_TRUE(netplay::encodeLan(longest).empty()) << "never cut, never sent";
}

TEST(LanMessages, AnythingButExactlyOneWellFormedMessageIsRefused) {
  const std::vector<std::uint8_t> question = netplay::encodeLan(LanQuestion{});
  LanAnswer anna;
  anna.port = 24816;
  anna.name = "Anna";
  const std::vector<std::uint8_t> answer = netplay::encodeLan(anna);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Several entries start as whole, valid packets and are spoiled below by their index, so
  // reordering this list means changing those indices too.
  std::vector<Case> questions = {
      {"one byte short", {question.begin(), question.end() - 1}},
      {"one byte long", question},
      {"another program's magic", question},
      {"an answer", answer},
      {"empty", {}},
  };
  questions[1].bytes.push_back(0);
  // Only the first byte differs from a valid question; the length stays right, so the refusal has
  // to come from the magic.
  questions[2].bytes[0] = 'W';
  for (const Case& c : questions) {
    EXPECT_FALSE(netplay::decodeLanQuestion(c.bytes)) << c.what;
  }

  std::vector<Case> answers = {
      {"a question", question},
      {"a byte behind", answer},
      {"the name cut", {answer.begin(), answer.end() - 1}},
      {"port 0", answer},
      {"a name longer than any", answer},
      {"the head alone", {answer.begin(), answer.begin() + 7}},
  };
  answers[1].bytes.push_back(0);
  // The port follows the 7 bytes of the head, the name's length the port.
  answers[3].bytes[7] = 0;
  // Both bytes must be cleared: 24816 is 0x60F0, so with only one of them zero the port would
  // still be 0x6000 or 0x00F0.
  answers[3].bytes[8] = 0;
  // 7 bytes of head and 2 of port put the length of the name at index 9.
  answers[4].bytes[9] = static_cast<std::uint8_t>(netplay::MAX_NAME + 1);
  // "Anna" alone is far shorter than the length now claimed. The added bytes keep the packet from
  // ending before the claimed name does.
  answers[4].bytes.resize(answers[4].bytes.size() + 80, 'x');
  for (const Case& c : answers) {
    EXPECT_FALSE(netplay::decodeLanAnswer(c.bytes)) << c.what;
  }
}

TEST(LanDiscovery, AnOpenGameIsFoundWithItsNameAndForgottenOnceQuiet) {
  // Port 0 lets the system pick a free one, so the test does not collide with a running game. The
  // search then has to be told the real port.
  auto announcer = LanAnnouncer::open(0);
  ASSERT_NE(announcer, nullptr);
  auto search = LanSearch::open({LOOPBACK}, announcer->port());
  ASSERT_NE(search, nullptr);

  // The time is handed to update as a number, so the forgetting further down is tested without
  // waiting for it. It stays at 1000 through the whole loop.
  std::uint64_t now = 1000;
  // One round is one exchange: update asks, answer reads the question and replies, the second
  // update takes the reply. The pauses let each datagram arrive. With nothing found, the loop
  // gives up after 200 rounds, at least 0.8 seconds.
  for (int round = 0; round < 200 && search->games().empty(); ++round) {
    search->update(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A name from the network is kept as a typed one would be: ten
    // characters the game can show.
    announcer->answer("\x01Wolfgang Amadeus", 24816);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    search->update(now);
  }
  ASSERT_EQ(search->games().size(), 1u);
  const LanGame& game = search->games()[0];
  // The control character \x01 is dropped before counting: "Wolfgang" is 8 characters, the space
  // the ninth, "A" the tenth.
  EXPECT_EQ(game.name, "Wolfgang A");
  EXPECT_EQ(game.address, LOOPBACK);
  EXPECT_EQ(game.port, 24816);

  // Closed: no more answers. Kept while it may just be slow, gone after.
  announcer.reset();
  // The limit is inclusive. The answer was taken at 1000, so the game is still listed at 1000 +
  // FORGET_MS and gone one millisecond later.
  search->update(now + LanSearch::FORGET_MS);
  EXPECT_EQ(search->games().size(), 1u);
  search->update(now + LanSearch::FORGET_MS + 1);
  EXPECT_TRUE(search->games().empty());
}

TEST(LanDiscovery, AGameAnswersOnlyWellFormedQuestionsAndABoundedNumberAFrame) {
  auto announcer = LanAnnouncer::open(0);
  ASSERT_NE(announcer, nullptr);
  auto asker = UdpSocket::open(0, false, false);
  ASSERT_NE(asker, nullptr);
  const std::vector<std::uint8_t> question = netplay::encodeLan(LanQuestion{});
  // A failed ASSERT returns only from this lambda, not from the test, which then runs on with the
  // failure recorded.
  const auto send = [&](const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(
        asker->sendTo(LOOPBACK, announcer->port(), bytes.data(), bytes.size()));
  };

  // A short question would let a small packet buy a larger answer; junk
  // and answers are no questions.
  send({question.begin(), question.begin() + 10});
  send(bytesOf("hello?"));
  LanAnswer other;
  other.port = 1;
  other.name = "x";
  send(netplay::encodeLan(other));
  // The good question goes last, so its answer also shows that the three refused packets before it
  // did not end the reading. One call of answer has to get through all four.
  send(question);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  announcer->answer("Bea", 24816);
  const auto answers = drain(*asker);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_LE(answers[0].bytes.size(), question.size());
  const auto decoded = netplay::decodeLanAnswer(answers[0].bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->name, "Bea");
  EXPECT_EQ(decoded->port, 24816);

  // A flood: one frame answers at most READS_PER_FRAME of it.
  for (int i = 0; i < 100; ++i) send(question);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  announcer->answer("Bea", 24816);
  // Equality and not just an upper bound: out of 100 waiting questions, one call must also use its
  // full share.
  EXPECT_EQ(drain(*asker).size(),
            static_cast<std::size_t>(LanAnnouncer::READS_PER_FRAME));
}

TEST(LanDiscovery, TheListIsBoundedAndTakesOnlyItsOwnVersion) {
  // A bare socket stands in for the announcer, so the test can send answers that a real game would
  // not.
  auto liar = UdpSocket::open(0, false, false);
  ASSERT_NE(liar, nullptr);
  auto search = LanSearch::open({LOOPBACK}, liar->port());
  ASSERT_NE(search, nullptr);
  search->update(0);
  const auto asked = drain(*liar);
  ASSERT_FALSE(asked.empty()) << "the search asked";
  // The search listens on the port it asked from, so answers have to go there. The first question
  // is the only place the test can learn it from.
  const std::uint16_t toPort = asked[0].fromPort;

  LanAnswer answer;
  answer.name = "Spam";
  // Address and name stay the same and only the port changes, 30000 to 30039, so these count as 40
  // different games.
  for (int i = 0; i < 40; ++i) {
    answer.port = static_cast<std::uint16_t>(30000 + i);
    const auto bytes = netplay::encodeLan(answer);
    liar->sendTo(LOOPBACK, toPort, bytes.data(), bytes.size());
  }
  // A well-formed answer from another version. Its port, 20000, lies outside the range above, so
  // it would be recognised in the list.
  answer.version = netplay::PROTOCOL_VERSION + 1;
  answer.port = 20000;
  const auto newer = netplay::encodeLan(answer);
  liar->sendTo(LOOPBACK, toPort, newer.data(), newer.size());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  search->update(10);
  search->update(20);
  ASSERT_EQ(search->games().size(), LanSearch::MAX_GAMES);
  for (const LanGame& g : search->games()) EXPECT_NE(g.port, 20000);
}

TEST(RouterNotice, SharedAddressesAreThePrivateAndTheProvidersRanges) {
  // The ranges are probed at their edges. For 172.16/12 the mask is 0xFFF00000: 0xAC1FFFFF masks
  // to 0xAC100000 and is inside, while 0xAC200000 stays as it is and is outside.
  struct Case {
    Ipv4 address;
    bool shared;
  } cases[] = {
      {0x0A000000u, true},  {0x09FFFFFFu, false},  // 10/8
      {0xAC100000u, true},  {0xAC1FFFFFu, true},   // 172.16/12
      {0xAC0FFFFFu, false}, {0xAC200000u, false},  //
      {0xC0A80101u, true},  {0xC0A90000u, false},  // 192.168/16
      {0x64400000u, true},  {0x647FFFFFu, true},   // 100.64/10
      {0x643FFFFFu, false}, {0x64800000u, false},  //
      {0xC6336401u, false},                        // 198.51.100.1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(netplay::sharedAddress(c.address), c.shared)
        << platform::net::formatIpv4(c.address);
  }
}

TEST(RouterNotice, EachAnswerOfTheRouterAsThePlayerReadsIt) {
  using State = PortMapping::State;
  using Way = PortMapping::Way;
  const Ipv4 PUBLIC = 0xC6336401u;    // 198.51.100.1
  // An address from the 100.64/10 range tested above. A router that reports it as its external
  // address cannot be reached from the internet, so even a successful mapping gives good == false.
  const Ipv4 PROVIDER = 0x64400001u;  // 100.64.0.1
  struct Case {
    const char* what;
    State state;
    Way way;
    Ipv4 external;
    std::uint16_t externalPort;
    // The only input that differs between the first two cases: after 1000 ms the notice still says
    // it is asking, after 5000 ms that the router is silent.
    std::uint64_t askedMillis;
    std::string headline;
    std::string adviceHas;
    bool good;
  } cases[] = {
      {"asking", State::ASKING, Way::NONE, 0, 0, 1000,
       "Frage den Router nach dem Port ...", "", false},
      {"asked too long", State::ASKING, Way::NONE, 0, 0, 5000,
       "Der Router antwortet nicht", "UDP-Port 24816", false},
      {"mapped by UPnP", State::MAPPED, Way::UPNP, PUBLIC, 24816, 900,
       "Übers Internet: 198.51.100.1", "(UPnP)", true},
      {"mapped by NAT-PMP elsewhere", State::MAPPED, Way::NAT_PMP, PUBLIC,
       40000, 900, "Übers Internet: 198.51.100.1:40000", "(NAT-PMP)", true},
      {"no router", State::NO_ROUTER, Way::NONE, 0, 0, 2500,
       "Kein Router hat geantwortet", "UDP-Port 24816", false},
      {"refused", State::REFUSED, Way::NONE, PUBLIC, 0, 2500,
       "Der Router hat die Weiterleitung abgelehnt", "oder der Mitspieler",
       false},
      {"the provider's NAT, mapped in vain", State::MAPPED, Way::UPNP, PROVIDER,
       24816, 900, "Der Router hat keine eigene Internetadresse (100.64.0.1)",
       "wenn der Mitspieler das Spiel eröffnet", false},
      {"the provider's NAT, refused", State::REFUSED, Way::NONE, 0xC0A80001u, 0,
       900, "Der Router hat keine eigene Internetadresse (192.168.0.1)",
       "teilt", false},
  };
  for (const Case& c : cases) {
    // 24816 is the game's own port. An external port equal to it is left out of the headline,
    // while 40000 is appended to the address.
    const netplay::RouterNotice notice = netplay::routerNotice(
        c.state, c.way, c.external, c.externalPort, 24816, c.askedMillis);
    EXPECT_EQ(notice.headline, c.headline) << c.what;
    // Searching for an empty string succeeds in any text, so the cases without advice need a
    // comparison of their own.
    if (c.adviceHas.empty()) {
      EXPECT_EQ(notice.advice, "") << c.what;
    } else {
      EXPECT_NE(notice.advice.find(c.adviceHas), std::string::npos)
          << c.what << ": " << notice.advice;
    }
    EXPECT_EQ(notice.good, c.good) << c.what;
  }
}
