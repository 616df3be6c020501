#pragma once
// Puts the computer in a seat. While a seat is the computer's, the game
// reads an input of its own: the person's keys, buttons and typing pass
// into it, except what the computer's role holds at that moment (the mouse
// while it plans, the arrow and fire keys while it defends), and the
// computer's hands are played in after them. With both seats the
// computer's the game plays itself: it starts a match from an idle menu,
// swaps seats once on the result screen and then goes back to the menu.
// With no seat the computer's, the game reads the backend's input as ever.
#include <cstdint>
#include <vector>

#include "platform/input/InputState.h"

// Once per frame, after the backend's events and before the frame's mouse
// snapshot: routes `person` (the backend's input) and the computer's hands
// into the input the game reads.
void computerFrame(platform::InputState& person);

// Starts the computer afresh (nothing held, the game on the backend's
// input) with the seed its players draw theirs from: the same seed, the
// same play for the same game.
void seedComputer(std::uint64_t seed);

// What the computer's hands did in the last frame, in order.
const std::vector<platform::InputRecord>& computerHandsThisFrame();

// How long the computer thought, in the frames it played a seat since it
// was last seeded: for the figures of its cost.
struct ComputerThinking {
  std::int64_t frames = 0;
  std::int64_t totalNanos = 0;
  std::int64_t worstNanos = 0;
};
const ComputerThinking& computerThinking();

// How long the menu or the result screen stays untouched before the
// computer, in both seats, goes on.
constexpr int DEMO_WAIT_FRAMES = 150;
