#pragma once
// A checksum of everything a frame can change: the match record, the
// screens' own values, every live object and the frame snapshot. Two
// games that read the same input show the same value after every frame.
#include <cstdint>

// FNV-1a. withSound false leaves out the sound switch, which each player
// of a network match sets for their own machine.
std::uint32_t stateChecksum(bool withSound = true);
