#pragma once
// What a network match lets through from the other machine: whose turn a
// frame is, which inputs the acting seat's role reads, and what a name
// from the wire may look like. Both machines apply the same rules, the
// sender to what it sends and the receiver to what it takes, so a changed
// copy of the game cannot act for the other seat or reach past the game.
#include <string>

#include "core/ScreenState.h"
#include "network/NetMessage.h"

namespace netplay {

// The attacker acts while planning; the defender in the battle and on the
// result screen (where the defender chooses how to go on).
constexpr bool attackerActs(ScreenState state) { return state == PLANNING; }

// Whether the screen the frame plays reads the input: the planning and the
// result screen the mouse (its two buttons, the pointer inside the
// picture), the battle the gun's keys on the keyboard and pads (and a pad
// going away). Nothing else: never Escape or S (each machine's own), nor
// typing.
bool inputAllowed(ScreenState state, const NetInput& input);

// The name the other player sent, as a name typed on this machine would
// be kept: at most ten characters the game can show, blanks and control
// characters dropped from both ends, "Spieler 1" or "Spieler 2" (by
// `seat`, 1 or 2) when nothing is left.
std::string acceptedName(const std::string& sent, int seat);

}  // namespace netplay
