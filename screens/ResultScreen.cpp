#include "screens/ResultScreen.h"

// Placeholder until the screen is built.
void resultScreen() {}
void applyDefeatScore() {}
