#pragma once
// SIGTERM, SIGHUP and SIGINT (a logout, kill, a closed terminal, Ctrl+C)
// ask the game to end the way "ENDE" does. The handler only sets a flag;
// the frame loop sees it and ends the program, saving the settings.

namespace platform {

void installEndSignals();
bool endSignalled();
// For tests.
void clearEndSignal();

}  // namespace platform
