#pragma once
// Asks the home router to pass a UDP port from the internet to this
// machine (UPnP-IGD, else NAT-PMP), on a thread of its own: no frame ever
// waits for the router. The mapping has a lease, renewed while it is held
// and removed when it is let go, so a program that crashed leaves nothing
// open for longer than the lease.
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/net/AddressLookup.h"

namespace platform::net {

class PortMapping {
 public:
  enum class State {
    ASKING,     // the router has not answered yet
    MAPPED,     // externalAddress():externalPort() reaches this machine
    NO_ROUTER,  // no router answered
    REFUSED,    // a router answered and would not map the port
  };
  enum class Way { NONE, UPNP, NAT_PMP };

  virtual ~PortMapping() = default;
  // Never block.
  virtual State state() const = 0;
  virtual Way way() const = 0;
  // The router's outer address as it reports it (also when it refused,
  // where known; 0 when not known).
  virtual Ipv4 externalAddress() const = 0;
  virtual std::uint16_t externalPort() const = 0;
};

// Starts asking for UDP `port` from outside to the same port here, with a
// lease of `leaseSeconds`. Dropping the result removes the mapping on the
// helper thread, without waiting for it.
std::unique_ptr<PortMapping> askRouter(std::uint16_t port,
                                       std::uint32_t leaseSeconds);

// At the program's end: waits at most `limit` for removals still under
// way, so that a mapping does not outlive the game on the router.
void finishRouterRemovals(std::chrono::milliseconds limit);

}  // namespace platform::net
