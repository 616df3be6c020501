#pragma once
// The replay being watched, and the recording of the match being played
// at this machine (the shell's part of both: a network match records its
// own, see NetMatch).
#include <cstdint>
#include <functional>
#include <string>

#include "core/ScreenState.h"
#include "platform/input/InputState.h"
#include "replay/ReplayFormat.h"

namespace replay {

// The keys of the watching screen (the game's screens read none of them
// while a replay plays).
constexpr int KEY_PAUSE = 0x20;    // Space
constexpr int KEY_SPEED_1 = 0x31;  // '1' .. '4': 1×, 2×, 4×, 8×
constexpr std::int64_t NOTICE_MS = 6000;

// Set once by the shell: runs the current screen's frame.
void setReplayScreens(std::function<void()> playScreens);

// Starts playing the replay file; false with a message (German) when it
// cannot be played at all (missing, not a replay, another version, a
// damaged header). A file damaged or cut further on plays up to there and
// then says so.
// `after`: the screen that shows once the replay ends.
bool openReplay(const std::string& path, std::string& error,
                ScreenState after = MENU);
// The same for replay bytes in memory.
bool openReplayBytes(std::vector<std::uint8_t> bytes, std::string& error,
                     ScreenState after = MENU);
bool watchingReplay();
// One pass of the frame loop while a replay plays: the viewer's keys
// (Space, →, 1 to 4) and as many frames as the speed asks (none while
// paused). Escape is the caller's: it ends the replay (see closeReplay).
void replayFrame(platform::InputState& viewer);
// The small marker in the screens' free corner ("Wiederholung 4×").
void drawReplayMarker();
// Ends the replay being watched; the menu shows next.
void closeReplay();
// The message of the last replay's end (cut off, damaged, parted ways),
// while it is shown; empty otherwise.
std::string replayNotice();
// Called after every frame a replay plays, with the state as that frame
// left it (for tests and measuring tools); empty for none.
void observeReplayFrames(std::function<void()> observer);
// Frames the replay being watched has played, and its speed.
std::uint64_t replayFramesPlayed();
int replaySpeed();
bool replayPaused();

// The recording of a match played at this machine without the network:
// begun by the first frame of a match (from the menu), ended by the menu.
// Once a frame, before the screen runs (after the input of the frame has
// come, the computer's hands included) and after it.
void recordFrameStart();
void recordFrameEnd();
// The match is left without a frame (the program ends): what was
// recorded is written.
void finishRecording();
bool recordingMatch();

// A small marker in the screens' free corner, the top left: drawn last,
// over whatever is there, on a dark ground.
void drawCornerMarker(const std::string& text);

}  // namespace replay
