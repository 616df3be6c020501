#pragma once
#include <cstdint>

#include "platform/Graphics.h"

constexpr int GRID_COLUMNS = 16;
constexpr int GRID_ROWS = 24;

// [column][row]: 0 empty, otherwise a class id.
extern std::int32_t planGrid[GRID_COLUMNS][GRID_ROWS];
extern std::int32_t selectedClass;  // 0 the delete tool, 1..4 a class id
extern std::int32_t placedCount;

void planningScreen();
// 0 not hovered, 1 clicked in this frame, 2 hovered.
std::int32_t imageButton(platform::ImageId image, std::int32_t frame,
                         std::int32_t x, std::int32_t y);
void drawPlanGrid(std::int32_t cellWidth, std::int32_t cellHeight);
