#pragma once
#include <cstdint>

#include "core/GameState.h"
#include "platform/drawing/Graphics.h"

// The grid and the tool are kept in the game state (`planGrid`,
// `selectedClass`, `placedCount`).

void planningScreen();
// 0 not hovered, 1 clicked in this frame, 2 hovered.
std::int32_t imageButton(platform::ImageId image, std::int32_t frame,
                         std::int32_t x, std::int32_t y);
void drawPlanGrid(std::int32_t cellWidth, std::int32_t cellHeight);
