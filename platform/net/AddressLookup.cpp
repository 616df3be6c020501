#include "platform/net/AddressLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace platform::net {

struct AddressLookup::Shared {
  // The helper writes the address, then the state; the game reads the
  // state first, so neither ever waits for the other.
  std::atomic<State> state{State::PENDING};
  std::atomic<Ipv4> address{0};

  void answer(std::optional<Ipv4> found) {
    if (!found) {
      state.store(State::NOT_FOUND, std::memory_order_release);
      return;
    }
    address.store(*found, std::memory_order_relaxed);
    state.store(playableAddress(*found) ? State::FOUND : State::REFUSED,
                std::memory_order_release);
  }
};

namespace {

std::mutex resolverMutex;
AddressLookup::Resolver& testResolver() {
  static AddressLookup::Resolver resolver;
  return resolver;
}

// The system's answer: its first playable IPv4 address, else its first
// (which is then refused).
std::optional<Ipv4> systemResolve(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) {
    return std::nullopt;
  }
  std::optional<Ipv4> first;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
    const auto* ip = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    const Ipv4 address = ntohl(ip->sin_addr.s_addr);
    if (playableAddress(address)) {
      first = address;
      break;
    }
    if (!first) first = address;
  }
  ::freeaddrinfo(list);
  return first;
}

// Digits and dots only, yet not four parts of 0 to 255: no name looks
// like that, and the system would read some of these its own lax way
// ("10.1" as 10.0.0.1, "010" as octal).
bool looksNumeric(const std::string& text) {
  for (const char c : text) {
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  return true;
}

}  // namespace

std::optional<Ipv4> parseIpv4(const std::string& text) {
  Ipv4 address = 0;
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    unsigned value = 0;
    std::size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
      // Three digits at most: "0001" and runs that overflow are no part.
      if (++digits > 3) return std::nullopt;
    }
    if (digits == 0 || value > 255) return std::nullopt;
    address = (address << 8) | value;
  }
  if (at != text.size()) return std::nullopt;
  return address;
}

bool playableAddress(Ipv4 address) {
  const bool multicast = (address >> 28) == 0xE;
  return address != 0 && address != 0xFFFFFFFFu && !multicast;
}

std::string formatIpv4(Ipv4 address) {
  return std::to_string(address >> 24) + '.' +
         std::to_string((address >> 16) & 0xFF) + '.' +
         std::to_string((address >> 8) & 0xFF) + '.' +
         std::to_string(address & 0xFF);
}

AddressLookup::AddressLookup(std::shared_ptr<Shared> shared)
    : shared_(std::move(shared)) {}

// The helper thread, if still running, holds its own share of the state.
AddressLookup::~AddressLookup() = default;

std::unique_ptr<AddressLookup> AddressLookup::start(const std::string& text) {
  auto shared = std::make_shared<Shared>();
  std::unique_ptr<AddressLookup> lookup(new AddressLookup(shared));
  if (const std::optional<Ipv4> dotted = parseIpv4(text)) {
    shared->answer(dotted);
    return lookup;
  }
  if (text.empty() || looksNumeric(text)) {
    shared->answer(std::nullopt);
    return lookup;
  }
  Resolver resolver;
  {
    std::lock_guard<std::mutex> lock(resolverMutex);
    resolver = testResolver();
  }
  if (!resolver) resolver = systemResolve;
  try {
    // Detached: the game never waits for a slow resolver, not even when it
    // gives up on the look-up; the thread ends on its own later.
    std::thread([shared, resolver = std::move(resolver), text] {
      std::optional<Ipv4> found;
      try {
        found = resolver(text);
      } catch (...) {
        found.reset();
      }
      shared->answer(found);
    }).detach();
  } catch (const std::system_error&) {
    shared->answer(std::nullopt);  // no thread to be had
  }
  return lookup;
}

AddressLookup::State AddressLookup::state() const {
  return shared_->state.load(std::memory_order_acquire);
}

Ipv4 AddressLookup::address() const {
  return shared_->address.load(std::memory_order_relaxed);
}

void AddressLookup::setResolver(Resolver resolver) {
  std::lock_guard<std::mutex> lock(resolverMutex);
  testResolver() = std::move(resolver);
}

}  // namespace platform::net
