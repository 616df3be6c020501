#include "battle/BattleScreen.h"

// Placeholder until the screen is built.
void battleScreen() {}
std::int32_t shotsFired = 0;
