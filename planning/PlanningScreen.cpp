#include "planning/PlanningScreen.h"

// Placeholder until the screen is built.
void planningScreen() {}
std::int32_t planGrid[GRID_COLUMNS][GRID_ROWS] = {};
std::int32_t selectedClass = 1;
std::int32_t placedCount = 0;
