#pragma once
// Network play over ENet: UDP on IPv4 (ENet speaks no IPv6), two channels
// (reliable ordered, and the stream: sequenced, unreliable), and a peer
// that stays silent for four seconds counts as gone.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/NetLink.h"

namespace platform::net {

class EnetLink : public NetLink {
 public:
  static constexpr std::uint16_t DEFAULT_PORT = 24816;

  // Opens a game on `port` of every address of this machine (0: a free
  // port, see port()) and waits for one player; a further one is refused
  // with GOODBYE_FULL and let go. Null with `error` set on failure.
  static std::unique_ptr<EnetLink> host(std::uint16_t port, std::string& error);
  // Joins the game at `address` (a name or an IPv4 address) and `port`;
  // CONNECTED once the host answers, DISCONNECTED when it does not.
  static std::unique_ptr<EnetLink> join(const std::string& address,
                                        std::uint16_t port, std::string& error);
  ~EnetLink() override;

  void send(Channel channel, std::span<const std::uint8_t> bytes) override;
  bool poll(NetEvent& event) override;
  // Waits up to a second for the other side to hear it (a lost goodbye is
  // sent again, as any reliable packet).
  void close(std::uint32_t reason = 0) override;
  std::uint64_t wireBytesSent() const override;
  std::uint64_t wireBytesReceived() const override;

  // The port a host listens on.
  std::uint16_t port() const;
  // Gone without a goodbye, as when the program is killed or the cable
  // pulled: the other side finds out by its timeout.
  void vanish();

  struct State;

 private:
  explicit EnetLink(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform::net
