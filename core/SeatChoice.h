#pragma once
// Who plays each seat, kept for the next start in a small file of the
// player's own (never in the shared settings file, whose bytes stay as
// they are): one line per seat, "attacker " or "defender " followed by
// "person", "leicht", "mittel" or "schwer".
#include <string>

#include "core/MatchState.h"

// The file's bytes for the two seats, and back; a line that names no seat
// or no strength leaves that seat a person.
std::string encodeSeatChoice(std::int32_t attacker, std::int32_t defender);
void decodeSeatChoice(const std::string& bytes, std::int32_t& attacker,
                      std::int32_t& defender);

// Empty (the default) keeps nothing: tests and tools leave the player's
// file alone.
void setSeatChoicePath(const std::string& path);
const std::string& seatChoicePath();

// Into and out of the match state. A missing or unreadable file means two
// people; a failed write says so on stderr and loses nothing else.
void loadSeatChoice();
void saveSeatChoice();
// Seats chosen on the command line are for that run only: nothing is
// saved until the player chooses in the menu.
void keepSeatChoice(bool keep);
