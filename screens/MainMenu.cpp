#include "screens/MainMenu.h"

// Placeholder until the screen is built.
void mainMenuScreen() {}
