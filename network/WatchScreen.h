#pragma once
// The watching screen, reached from the network screen: the matches being
// played on the local network (a click watches one as it goes on), and
// the recent replays, newest first (names, date, the level reached); a
// click plays one, and the screen comes back when it ends.
#include <cstdint>
#include <string>
#include <vector>

#include "network/LanDiscovery.h"

// Opens the screen, the list read from the replays folder once.
// `typedAddress`, the one typed on the network screen, is offered to
// watch when it reads as an address.
void openWatchScreen(const std::string& typedAddress = {});
void watchScreen();
// A replay's line in the list: "18.12. 14:05  Anna gegen Ben, Level 4".
std::string replayLine(const std::string& attacker, const std::string& defender,
                       long long date, int level);
// While a network match to watch is being reached: the screen says so.
void drawWatchWaiting(const std::string& address);
// The local network's matches listed now (none while the screen is not
// shown), and where the i-th one's line stands.
std::vector<LanGame> shownWatchableGames();
std::int32_t watchableGameY(std::size_t i);
// Where the line that watches the typed address stands.
std::int32_t typedAddressY();
