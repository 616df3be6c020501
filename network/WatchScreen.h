#pragma once
// The watching screen, reached from the network screen: the recent
// replays, newest first (names, date, the level reached); a click plays
// one, and the screen comes back when it ends.
#include <string>

// Opens the screen, the list read from the replays folder once.
void openWatchScreen();
void watchScreen();
// A replay's line in the list: "18.12. 14:05  Anna gegen Ben, Level 4".
std::string replayLine(const std::string& attacker, const std::string& defender,
                       long long date, int level);
// While a network match to watch is being reached: the screen says so.
void drawWatchWaiting(const std::string& address);
