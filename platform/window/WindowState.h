#pragma once
// The window's state the game keeps from one start to the next: fullscreen
// or not, and the window's size. A small text file of its own in the
// per-user folder (the settings file is never touched for it); a missing or
// damaged file means the defaults, silently. Also which keys switch
// between the window and fullscreen.
#include <string>
#include <string_view>

#include "platform/input/InputState.h"
#include "platform/pixels/WindowFit.h"

namespace platform {

struct WindowState {
  bool fullscreen = false;
  // The window's size when not fullscreen, in window coordinates; 0 x 0:
  // none remembered (the window opens at its usual size).
  Size size;
  bool operator==(const WindowState& other) const {
    return fullscreen == other.fullscreen && size.width == other.size.width &&
           size.height == other.size.height;
  }
};

// The file's text: a first line naming it, then "fullscreen 0|1" and
// "size W H", each on a line of its own.
std::string encodeWindowState(const WindowState& state);
// The state in a file's text; the defaults for anything else.
WindowState decodeWindowState(std::string_view text);

// The file in the per-user folder ("" when there is none).
std::string windowStatePath();
WindowState loadWindowState(const std::string& path);
// Written safely (a temporary file, flushed to disk, renamed over the old).
bool saveWindowState(const std::string& path, const WindowState& state,
                     std::string& error);

// The window size to open: the remembered size, cut down to the usable
// display area less the frame margin, or without one the usual size
// (initialWindowSize).
Size openingWindowSize(const WindowState& state, Size game, Size usable,
                       int frameMargin);

// What a key press (Windows virtual-key code) is for: F11, or Enter with
// Alt held, switches between the window and fullscreen once per press;
// their auto-repeats are swallowed; every other key is the game's.
enum class WindowKey { GAME, SWITCH_FULLSCREEN, SWALLOWED };
WindowKey windowKey(int virtualKey, bool altHeld, bool repeat);
// A key press from the window: fed into `input` when it is the game's;
// what it was for. Switching leaves every held key held (left Alt, held
// for Alt+Enter, is one of the defender's fire keys).
WindowKey routeKeyPress(InputState& input, int virtualKey, bool altHeld,
                        bool repeat);

}  // namespace platform
