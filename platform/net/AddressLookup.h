#pragma once
// Turns what a player typed (a dotted IPv4 address or a host name) into an
// address to connect to, without ever holding up a frame: a dotted address
// is read at once, a name is looked up on a helper thread that the game
// asks each frame. Addresses nobody can play at (0.0.0.0, the broadcast
// address, multicast) are refused, typed or found.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::net {

// An IPv4 address in host byte order (127.0.0.1 is 0x7F000001).
using Ipv4 = std::uint32_t;

// The dotted address `text` (four decimal numbers 0 to 255), or nothing.
std::optional<Ipv4> parseIpv4(const std::string& text);
// False for the addresses no game can be at: 0.0.0.0, 255.255.255.255 and
// multicast (224.0.0.0/4).
bool playableAddress(Ipv4 address);
// "a.b.c.d".
std::string formatIpv4(Ipv4 address);

class AddressLookup {
 public:
  enum class State {
    PENDING,    // a name is still being looked up
    FOUND,      // address() holds it
    NOT_FOUND,  // the name has no IPv4 address (or the resolver failed)
    REFUSED,    // an address no game can be at (see playableAddress)
  };

  // Starts the look-up of `text`. A dotted address is FOUND or REFUSED at
  // once; a name is PENDING until the helper thread answers.
  static std::unique_ptr<AddressLookup> start(const std::string& text);
  // Never waits for the resolver: a look-up still running is left to end
  // on its own, and its answer is dropped.
  ~AddressLookup();
  AddressLookup(const AddressLookup&) = delete;
  AddressLookup& operator=(const AddressLookup&) = delete;

  // Never blocks.
  State state() const;
  // The address, once FOUND.
  Ipv4 address() const;

  // For tests: how names are looked up from now on (the system's resolver
  // when empty). It runs on the helper thread and may block as long as it
  // likes.
  using Resolver = std::function<std::optional<Ipv4>(const std::string&)>;
  static void setResolver(Resolver resolver);

  struct Shared;

 private:
  explicit AddressLookup(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
};

}  // namespace platform::net
