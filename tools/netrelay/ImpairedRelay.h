#pragma once
// A UDP relay on 127.0.0.1 that treats packets as a bad network does: it
// delays them, jitters the delay (which reorders them), loses some and
// doubles some, from a seed. For tests and tools: a game joins the relay's
// port instead of the host's. It sends to 127.0.0.1 only, and takes
// packets from 127.0.0.1 only.
#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace netrelay {

struct Impairment {
  int delayMs = 0;       // one way
  int jitterMs = 0;      // each packet's delay varies by up to this, either way
  double loss = 0.0;     // the share of packets lost
  double doubled = 0.0;  // the share of packets sent twice
};

class ImpairedRelay {
 public:
  // Relays between the port it opens (port()) and `hostPort` on
  // 127.0.0.1. Null with `error` set when its sockets cannot be opened.
  static std::unique_ptr<ImpairedRelay> open(std::uint16_t hostPort,
                                             const Impairment& impairment,
                                             std::uint32_t seed,
                                             std::string& error);
  ~ImpairedRelay();
  ImpairedRelay(const ImpairedRelay&) = delete;
  ImpairedRelay& operator=(const ImpairedRelay&) = delete;

  std::uint16_t port() const;
  // Takes what has arrived and sends what is due; call it often.
  void poll();

  std::uint64_t relayed = 0, lost = 0, doubledCount = 0;

  struct State;

 private:
  explicit ImpairedRelay(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace netrelay
