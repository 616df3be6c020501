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

// A part of the screen, in the window system's coordinates.
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The window manager's frame around a window's drawing area.
struct Borders {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

struct Position {
  int x = 0;
  int y = 0;
};

// The size to keep once the frame is known: opening when it fits into the
// usable area with its frame, else the drawing area scaled down to fit.
Size fitWithFrame(Size game, Size opening, Area usable, Borders frame);

// Where the drawing area's top-left goes so that the window, frame and
// all, is centred in the usable area; a window too large for it keeps its
// title bar on screen.
Position placeWindow(Area usable, Size window, Borders frame);

// The largest copy of game that fits into output.
Letterbox fitLetterbox(Size output, Size game);

// A pointer position in window coordinates (which differ from output
// pixels on HiDPI displays) to the game pixel under it. Positions on the
// bars give coordinates outside the drawing area.
GamePoint windowToGame(int windowX, int windowY, Size window, Size output,
                       Size game);

}  // namespace platform
