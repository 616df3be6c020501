#pragma once
// Where the fixed drawing area sits in a window of any size, and the way
// back from a window position to a game pixel. Plain arithmetic, so the
// window backend and the tests share it.

namespace platform {

struct Size {
  int width = 0;
  int height = 0;
};

// The drawing area scaled into the renderer's output, centred, at its own
// aspect; the rest of the output is black bars. In output pixels.
struct Letterbox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  float scale = 1.0f;  // output pixels per game pixel
};

struct GamePoint {
  int x = 0;
  int y = 0;
};

// The window size to open: the drawing area itself, or scaled down at its
// aspect so that it fits into the usable display area less a margin for
// the window's frame. usable with a zero size means unknown.
Size initialWindowSize(Size game, Size usable, int frameMargin);

// The largest copy of game that fits into output.
Letterbox fitLetterbox(Size output, Size game);

// A pointer position in window coordinates (which differ from output
// pixels on HiDPI displays) to the game pixel under it. Positions on the
// bars give coordinates outside the drawing area.
GamePoint windowToGame(int windowX, int windowY, Size window, Size output,
                       Size game);

}  // namespace platform
