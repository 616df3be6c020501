/*
 * Two ends share one Wire: each writes into the other's queue and polls its own, so an event is
 * there to take as soon as it is sent. Nothing locks, so both ends belong on one thread.
 */
#include <deque>

#include "platform/net/NetLink.h"

namespace platform::net {
namespace {

// What both ends of a pair share: a queue of events for each.
struct Wire {
  std::deque<NetEvent> toEnd[2];
  bool open = true;
};

class LoopbackLink : public NetLink {
 public:
  LoopbackLink(std::shared_ptr<Wire> wire, int end)
      : wire_(std::move(wire)), end_(end) {
    wire_->toEnd[end_].push_back(
        NetEvent::connection(NetEvent::Kind::CONNECTED));
  }
  ~LoopbackLink() override { close(); }

  void send(Channel channel, std::span<const std::uint8_t> bytes) override {
    if (!wire_->open || bytes.size() > MAX_PACKET) return;
    // End 0 writes to queue 1 and end 1 to queue 0; the bytes are copied, so the caller's buffer
    // may go.
    wire_->toEnd[1 - end_].push_back(
        {NetEvent::Kind::RECEIVED, channel, {bytes.begin(), bytes.end()}});
  }

  bool poll(NetEvent& event) override {
    std::deque<NetEvent>& queue = wire_->toEnd[end_];
    if (queue.empty()) return false;
    event = std::move(queue.front());
    queue.pop_front();
    return true;
  }

  void close(std::uint32_t reason = 0) override {
    // The first close from either end wins, so the destructor's later call can't replace its
    // reason. Packets already queued can still be polled.
    if (!wire_->open) return;
    wire_->open = false;
    NetEvent event = NetEvent::connection(NetEvent::Kind::DISCONNECTED);
    event.reason = reason;
    wire_->toEnd[1 - end_].push_back(std::move(event));
  }

 private:
  std::shared_ptr<Wire> wire_;
  int end_;
};

}  // namespace

std::pair<std::unique_ptr<NetLink>, std::unique_ptr<NetLink>>
makeLoopbackPair() {
  auto wire = std::make_shared<Wire>();
  return {std::make_unique<LoopbackLink>(wire, 0),
          std::make_unique<LoopbackLink>(wire, 1)};
}

}  // namespace platform::net
