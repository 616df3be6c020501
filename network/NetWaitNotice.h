#pragma once
// Shown over the standing picture while a network match waits for the
// other machine (its frames, or its hand-over), so the player sees why
// nothing moves and can give up without waiting for the deadline.
#include "network/NetMatch.h"
#include "platform/input/InputState.h"

// Draws the notice with its "Abbrechen" button when the match has stood
// still for NetMatch::STALL_SHOWN_MS; reads only `local` (this machine's
// own input, never the match's) and nothing the two games share. True when
// the player clicked "Abbrechen".
bool waitNotice(const NetMatch& net, platform::InputState& local);
