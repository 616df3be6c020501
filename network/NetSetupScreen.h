#pragma once
// The network screen: open a game (and wait for the other player, showing
// the addresses and port to give them) or join one by its address (a name
// is looked up first, the screen showing the search meanwhile).
#include <cstdint>
#include <string>
#include <vector>

#include "network/LanDiscovery.h"

void networkSetupScreen();
// On the menu: the message of the last network match's end, while shown.
void drawNetworkNotice();

// What the player has typed into the address field (kept for the run),
// and why the last try to open or join failed (empty when none).
const std::string& typedNetworkAddress();
const std::string& networkSetupMessage();

// The lines under "Adressen dieses Rechners:" for a game opened on `port`:
// each address as the other player types it (the port added when it is
// not the usual one), at most five; a line saying so when there are none.
// The games on the local network the join screen lists now, and the
// height of the i-th one's button (a click there joins it).
std::vector<LanGame> shownLanGames();
float lanGameY(std::size_t index);

std::vector<std::string> waitingAddressLines(
    std::uint16_t port, const std::vector<std::string>& addresses);
