#include "platform/net/RouterPort.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <natpmp.h>
#include <sys/select.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace platform::net {
namespace {

// How long the router gets to answer each way of asking: together well
// inside the five seconds after which the player is told that none did.
constexpr int UPNP_DISCOVER_MS = 1000;
constexpr int NATPMP_WAIT_MS = 1500;
constexpr char DESCRIPTION[] = "Vortanox";

// Threads still at work, so that the program's end can wait for removals.
// Never destroyed: a thread the end did not wait for may still use them
// while the program's statics go.
struct Running {
  std::mutex mutex;
  std::condition_variable done;
  int count = 0;
};
Running& running() {
  static Running* r = new Running;
  return *r;
}

struct Shared {
  std::atomic<PortMapping::State> state{PortMapping::State::ASKING};
  std::atomic<PortMapping::Way> way{PortMapping::Way::NONE};
  std::atomic<Ipv4> external{0};
  std::atomic<std::uint16_t> externalPort{0};

  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;

  // True when the mapping was let go; otherwise after `time`.
  bool waitForStop(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(mutex);
    return wake.wait_for(lock, time, [this] { return stop; });
  }
  bool stopped() {
    std::lock_guard<std::mutex> lock(mutex);
    return stop;
  }
  void mapped(PortMapping::Way how, std::uint16_t port) {
    externalPort.store(port);
    way.store(how);
    state.store(PortMapping::State::MAPPED, std::memory_order_release);
  }
};

std::chrono::milliseconds renewal(std::uint32_t leaseSeconds) {
  // Half the lease: one lost renewal still leaves time for the next.
  return std::chrono::milliseconds(
      std::max<std::uint64_t>(1000, std::uint64_t{leaseSeconds} * 500));
}

// UPnP-IGD: true when the port was mapped (and is removed again once let
// go). `answered` tells whether a router spoke at all.
bool upnp(Shared& s, std::uint16_t port, std::uint32_t lease, bool& answered) {
  // Each kind searched for costs the whole wait when nobody answers: the
  // router itself and its connection service, not every kind there is.
  static const char* const KINDS[] = {
      "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
      "urn:schemas-upnp-org:service:WANIPConnection:1", nullptr};
  int error = 0;
  UPNPDev* devices =
      upnpDiscoverDevices(KINDS, UPNP_DISCOVER_MS, nullptr, nullptr,
                          UPNP_LOCAL_PORT_ANY, 0, 2, &error, 0);
  if (devices == nullptr) return false;
  UPNPUrls urls{};
  IGDdatas data{};
  char lan[64] = {};
  // 2: a router whose outer address is private or reserved. It may still
  // map; what its address means is the game's to judge.
  const int found = UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan);
  freeUPNPDevlist(devices);
  if (found == 0) return false;
  if (found != 1 && found != 2) {
    FreeUPNPUrls(&urls);
    return false;
  }
  answered = true;
  char outer[40] = {};
  if (UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype,
                                outer) == UPNPCOMMAND_SUCCESS) {
    if (const auto address = parseIpv4(outer)) s.external.store(*address);
  }
  const std::string ports = std::to_string(port);
  const std::string leaseText = std::to_string(lease);
  const auto add = [&] {
    return UPNP_AddPortMapping(urls.controlURL, data.first.servicetype,
                               ports.c_str(), ports.c_str(), lan, DESCRIPTION,
                               "UDP", nullptr,
                               leaseText.c_str()) == UPNPCOMMAND_SUCCESS;
  };
  if (s.stopped() || !add()) {
    FreeUPNPUrls(&urls);
    return false;
  }
  s.mapped(PortMapping::Way::UPNP, port);
  while (!s.waitForStop(renewal(lease))) add();
  UPNP_DeletePortMapping(urls.controlURL, data.first.servicetype, ports.c_str(),
                         "UDP", nullptr);
  FreeUPNPUrls(&urls);
  return true;
}

// The router's answer to the request in flight, within `limitMs`: 0, a
// NAT-PMP error, or NATPMP_TRYAGAIN when none came.
int natpmpAnswer(natpmp_t& n, natpmpresp_t& response, int limitMs) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    timeval wait{};
    if (getnatpmprequesttimeout(&n, &wait) < 0) return NATPMP_ERR_SOCKETERROR;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    const long long leftMicros = std::max<long long>(0, left.count());
    const long long waitMicros =
        std::max<long long>(0, wait.tv_sec * 1000000LL + wait.tv_usec);
    const long long micros = std::min(leftMicros, waitMicros);
    wait.tv_sec = static_cast<time_t>(micros / 1000000);
    wait.tv_usec = static_cast<suseconds_t>(micros % 1000000);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(n.s, &readable);
    ::select(n.s + 1, &readable, nullptr, nullptr, &wait);
    const int r = readnatpmpresponseorretry(&n, &response);
    if (r != NATPMP_TRYAGAIN) return r;
  }
  return NATPMP_TRYAGAIN;
}

// The router's own refusals, as opposed to silence or a local failure.
bool routerSaid(int result) {
  return result == 0 || (result <= NATPMP_ERR_UNSUPPORTEDVERSION &&
                         result >= NATPMP_ERR_OUTOFRESOURCES);
}

bool natpmp(Shared& s, std::uint16_t port, std::uint32_t lease,
            bool& answered) {
  natpmp_t n{};
  if (initnatpmp(&n, 0, 0) != 0) return false;
  natpmpresp_t response{};
  int r = sendpublicaddressrequest(&n) < 0
              ? NATPMP_ERR_SENDERR
              : natpmpAnswer(n, response, NATPMP_WAIT_MS);
  if (routerSaid(r)) answered = true;
  if (r == 0) {
    s.external.store(ntohl(response.pnu.publicaddress.addr.s_addr));
  }
  const auto ask = [&](std::uint32_t time) {
    return sendnewportmappingrequest(&n, NATPMP_PROTOCOL_UDP, port, port,
                                     time) < 0
               ? NATPMP_ERR_SENDERR
               : natpmpAnswer(n, response, NATPMP_WAIT_MS);
  };
  // A router that would not tell its address may still map the port.
  if (!answered || s.stopped()) {
    closenatpmp(&n);
    return false;
  }
  r = ask(lease);
  if (r != 0) {
    closenatpmp(&n);
    return false;
  }
  s.mapped(PortMapping::Way::NAT_PMP,
           response.pnu.newportmapping.mappedpublicport);
  while (!s.waitForStop(renewal(lease))) ask(lease);
  ask(0);  // lifetime 0: removed
  closenatpmp(&n);
  return true;
}

void work(const std::shared_ptr<Shared>& s, std::uint16_t port,
          std::uint32_t lease) {
  bool answered = false;
  if (!upnp(*s, port, lease, answered) && !s->stopped() &&
      !natpmp(*s, port, lease, answered)) {
    s->state.store(
        answered ? PortMapping::State::REFUSED : PortMapping::State::NO_ROUTER,
        std::memory_order_release);
  }
  Running& r = running();
  std::lock_guard<std::mutex> lock(r.mutex);
  --r.count;
  r.done.notify_all();
}

class RouterPortMapping final : public PortMapping {
 public:
  explicit RouterPortMapping(std::shared_ptr<Shared> shared)
      : shared_(std::move(shared)) {}
  // The helper thread removes the mapping and ends on its own.
  ~RouterPortMapping() override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stop = true;
    shared_->wake.notify_all();
  }
  State state() const override {
    return shared_->state.load(std::memory_order_acquire);
  }
  Way way() const override { return shared_->way.load(); }
  Ipv4 externalAddress() const override { return shared_->external.load(); }
  std::uint16_t externalPort() const override {
    return shared_->externalPort.load();
  }

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace

std::unique_ptr<PortMapping> askRouter(std::uint16_t port,
                                       std::uint32_t leaseSeconds) {
  auto shared = std::make_shared<Shared>();
  {
    std::lock_guard<std::mutex> lock(running().mutex);
    ++running().count;
  }
  try {
    std::thread([shared, port, leaseSeconds] {
      work(shared, port, leaseSeconds);
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(running().mutex);
    --running().count;
    shared->state.store(PortMapping::State::NO_ROUTER);
  }
  return std::make_unique<RouterPortMapping>(shared);
}

void finishRouterRemovals(std::chrono::milliseconds limit) {
  Running& r = running();
  std::unique_lock<std::mutex> lock(r.mutex);
  r.done.wait_for(lock, limit, [&r] { return r.count == 0; });
}

}  // namespace platform::net
