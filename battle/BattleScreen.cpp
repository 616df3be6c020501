#include "battle/BattleScreen.h"

std::int32_t shotsFired = 0;

// Placeholder until the battle is built.
void battleScreen() {}
std::int32_t nextBudget(std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t) {
  return 0;
}
