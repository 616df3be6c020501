/*
 * Lets games find each other by question and answer over UDP. The announcing half drains its
 * socket each frame and replies to the sender of each acceptable question. The searching half
 * sends its question to the targets, merges the replies into games_, then drops silent entries and
 * sorts the rest. Both halves depend on being called every frame, as nothing is read in between.
 */
#include "network/LanDiscovery.h"

#include <algorithm>
#include <utility>

#include "network/NetMessage.h"
#include "network/TurnRules.h"

std::unique_ptr<LanAnnouncer> LanAnnouncer::open(std::uint16_t discoveryPort) {
  auto socket = platform::net::UdpSocket::open(discoveryPort, false, true);
  if (!socket) return nullptr;
  return std::unique_ptr<LanAnnouncer>(new LanAnnouncer(std::move(socket)));
}

void LanAnnouncer::answer(const std::string& name, std::uint16_t gamePort,
                          bool playing) {
  netplay::LanAnswer answer;
  answer.port = gamePort;
  answer.playing = playing;
  answer.name = name.substr(0, netplay::MAX_NAME);
  const std::vector<std::uint8_t> bytes = netplay::encodeLan(answer);
  for (int i = 0; i < READS_PER_FRAME; ++i) {
    const auto datagram = socket_->receive();
    if (!datagram) break;
    // Only a well-formed question, and never to a port below 1024 (no
    // game asks from there; a forged sender could aim answers at a
    // service).
    if (!netplay::decodeLanQuestion(datagram->bytes) ||
        datagram->fromPort < 1024 || bytes.size() > datagram->bytes.size()) {
      // A datagram passed over still uses up one of this frame's reads.
      continue;
    }
    socket_->sendTo(datagram->from, datagram->fromPort, bytes.data(),
                    bytes.size());
  }
}

std::unique_ptr<LanSearch> LanSearch::open(
    std::vector<platform::net::Ipv4> targets, std::uint16_t discoveryPort) {
  auto socket = platform::net::UdpSocket::open(0, true, false);
  if (!socket) return nullptr;
  return std::unique_ptr<LanSearch>(
      new LanSearch(std::move(socket), std::move(targets), discoveryPort));
}

void LanSearch::update(std::uint64_t nowMillis) {
  // asked_ makes the first call ask at once, whatever the clock reads.
  if (!asked_ || nowMillis - lastAsked_ >= ASK_EVERY_MS) {
    const std::vector<std::uint8_t> question =
        netplay::encodeLan(netplay::LanQuestion{});
    for (const platform::net::Ipv4 target : targets_) {
      socket_->sendTo(target, discoveryPort_, question.data(), question.size());
    }
    asked_ = true;
    lastAsked_ = nowMillis;
  }
  for (int i = 0; i < READS_PER_FRAME; ++i) {
    const auto datagram = socket_->receive();
    if (!datagram) break;
    const auto answer = netplay::decodeLanAnswer(datagram->bytes);
    if (!answer || answer->version != netplay::PROTOCOL_VERSION ||
        !platform::net::playableAddress(datagram->from)) {
      continue;
    }
    // Address and port together identify a game, so two on one machine stay separate and a
    // repeated answer refreshes its entry.
    auto known =
        std::find_if(games_.begin(), games_.end(), [&](const LanGame& g) {
          return g.address == datagram->from && g.port == answer->port;
        });
    if (known == games_.end()) {
      // A full list turns away only new games; those already in it are still refreshed.
      if (games_.size() == MAX_GAMES) continue;
      games_.push_back(LanGame{});
      // push_back may move the elements, so the iterator is taken afresh.
      known = games_.end() - 1;
    }
    known->name = netplay::acceptedName(answer->name, 1);
    known->address = datagram->from;
    known->port = answer->port;
    known->heardMillis = nowMillis;
    known->playing = answer->playing;
  }
  // Runs after the reads, so an answer that waited in the socket still saves its game. One heard
  // at 5000 stays at 8000 and goes at 8001.
  std::erase_if(games_, [&](const LanGame& g) {
    return nowMillis - g.heardMillis > FORGET_MS;
  });
  // Keeps the order independent of which answer came first.
  std::sort(
      games_.begin(), games_.end(), [](const LanGame& a, const LanGame& b) {
        return a.address != b.address ? a.address < b.address : a.port < b.port;
      });
}
