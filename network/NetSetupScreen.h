#pragma once
// The network screen: open a game (and wait for the other player, showing
// the addresses and port to give them) or join one by its address.

void networkSetupScreen();
// On the menu: the message of the last network match's end, while shown.
void drawNetworkNotice();
