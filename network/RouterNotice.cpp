/*
 * Turns the state of a port mapping into the headline, the advice and the verdict for the player
 * who opened a game. A shared outer address is looked at before the state, since it makes even a
 * granted mapping useless from outside. A request still pending falls out of the switch and is
 * judged by its age.
 */
#include "network/RouterNotice.h"

#include "network/AddressText.h"

namespace netplay {

using platform::net::PortMapping;

bool sharedAddress(platform::net::Ipv4 address) {
  const auto in = [address](platform::net::Ipv4 network, int bits) {
    return (address >> (32 - bits)) == (network >> (32 - bits));
  };
  return in(0x0A000000u, 8) || in(0xAC100000u, 12) || in(0xC0A80000u, 16) ||
         in(0x64400000u, 10);
}

namespace {
std::string byHand(std::uint16_t gamePort) {
  return "Fürs Internet: UDP-Port " + std::to_string(gamePort) +
         " am Router von Hand zu diesem Rechner weiterleiten, oder der "
         "Mitspieler eröffnet das Spiel.";
}
}  // namespace

RouterNotice routerNotice(PortMapping::State state, PortMapping::Way way,
                          platform::net::Ipv4 external,
                          std::uint16_t externalPort, std::uint16_t gamePort,
                          std::uint64_t askedMillis) {
  // A router with a shared outer address maps in vain: nobody outside
  // reaches that address.
  if (external != 0 && sharedAddress(external) &&
      (state == PortMapping::State::MAPPED ||
       state == PortMapping::State::REFUSED)) {
    return {"Der Router hat keine eigene Internetadresse (" +
                platform::net::formatIpv4(external) + ")",
            "Der Anbieter teilt sie mit anderen: übers Internet geht es nur, "
            "wenn der Mitspieler das Spiel eröffnet.",
            false};
  }
  switch (state) {
    case PortMapping::State::MAPPED: {
      const std::string address =
          addressText(platform::net::formatIpv4(external), externalPort);
      // Zero stands for an address the router did not tell; the mapping still counts as good, but
      // only the port can be shown.
      if (external == 0) {
        return {"Der Router leitet Port " + std::to_string(externalPort) +
                    " weiter",
                "Seine Internetadresse hat er nicht genannt.", true};
      }
      return {"Übers Internet: " + address,
              std::string("Der Router leitet den Port weiter (") +
                  (way == PortMapping::Way::UPNP ? "UPnP" : "NAT-PMP") + ").",
              true};
    }
    case PortMapping::State::REFUSED:
      return {"Der Router hat die Weiterleitung abgelehnt", byHand(gamePort),
              false};
    case PortMapping::State::NO_ROUTER:
      return {"Kein Router hat geantwortet", byHand(gamePort), false};
    case PortMapping::State::ASKING:
      break;
  }
  // Only ASKING gets here; the other states have returned.
  if (askedMillis >= ROUTER_ANSWER_MS) {
    return {"Der Router antwortet nicht", byHand(gamePort), false};
  }
  return {"Frage den Router nach dem Port ...", "", false};
}

}  // namespace netplay
