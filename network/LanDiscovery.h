#pragma once
// Games open on the local network, found without typing an address: the
// joining side asks every machine there (a broadcast) about once a
// second, and each game waiting for a player answers with its player's
// name and its port. What arrives is untrusted: read in bounded amounts,
// decoded strictly, and answered never with more bytes than were asked.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/AddressLookup.h"
#include "platform/net/UdpSocket.h"

// Where games listen for the question (one port beside the game's own).
constexpr std::uint16_t LAN_DISCOVERY_PORT = 24815;

class LanAnnouncer {
 public:
  // At most this many datagrams read, and answered, a frame; a flood
  // beyond waits in the socket's buffer and is dropped there.
  static constexpr int READS_PER_FRAME = 32;

  // Listens on `discoveryPort` (shared with other games on this machine);
  // null when it cannot.
  static std::unique_ptr<LanAnnouncer> open(
      std::uint16_t discoveryPort = LAN_DISCOVERY_PORT);
  // Once a frame: answers the questions waiting with `name`, the port the
  // game is on, and whether its match is being played (to watch).
  void answer(const std::string& name, std::uint16_t gamePort,
              bool playing = false);
  std::uint16_t port() const { return socket_->port(); }

 private:
  explicit LanAnnouncer(std::unique_ptr<platform::net::UdpSocket> socket)
      : socket_(std::move(socket)) {}
  std::unique_ptr<platform::net::UdpSocket> socket_;
};

struct LanGame {
  std::string name;  // as a name from the network is shown
  platform::net::Ipv4 address = 0;
  std::uint16_t port = 0;
  std::uint64_t heardMillis = 0;
  bool playing = false;  // its match is being played: one to watch
};

class LanSearch {
 public:
  static constexpr std::uint64_t ASK_EVERY_MS = 1000;
  // A game not heard from for this long is closed (or gone).
  static constexpr std::uint64_t FORGET_MS = 3000;
  static constexpr std::size_t MAX_GAMES = 16;
  static constexpr int READS_PER_FRAME = 64;

  // Asks at `targets` (broadcast addresses) on `discoveryPort`; null when
  // no socket can be had.
  static std::unique_ptr<LanSearch> open(
      std::vector<platform::net::Ipv4> targets,
      std::uint16_t discoveryPort = LAN_DISCOVERY_PORT);
  // Once a frame: asks again when it is time, takes the answers that
  // arrived, forgets games gone quiet.
  void update(std::uint64_t nowMillis);
  // By address and port, each once.
  const std::vector<LanGame>& games() const { return games_; }

 private:
  LanSearch(std::unique_ptr<platform::net::UdpSocket> socket,
            std::vector<platform::net::Ipv4> targets, std::uint16_t port)
      : socket_(std::move(socket)),
        targets_(std::move(targets)),
        discoveryPort_(port) {}
  std::unique_ptr<platform::net::UdpSocket> socket_;
  std::vector<platform::net::Ipv4> targets_;
  std::uint16_t discoveryPort_;
  bool asked_ = false;
  std::uint64_t lastAsked_ = 0;
  std::vector<LanGame> games_;
};
