#pragma once
// The game always draws one frame at its own size (512 x 800), through
// the same paths the headless backend uses; presenting it scales that
// finished frame into the window once: letterboxed at its aspect, filtered,
// in the window's pixels. Only platform/ sees this header.
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/drawing/Graphics.h"
#include "platform/drawing/RendererChoice.h"
#include "platform/pixels/WindowFit.h"

namespace platform {

class FrameOutput {
 public:
  virtual ~FrameOutput() = default;
  // Shows the finished frame in the window. changedRows, when given, flags
  // the rows that may differ from the frame shown last.
  virtual void show(const std::vector<char>* changedRows) = 0;
  // The window's drawing area in pixels (more than its size in window
  // coordinates on HiDPI displays).
  virtual Size outputSize() = 0;
  // The window changed size or was uncovered: the bars are drawn again.
  virtual void windowChanged() = 0;
};

// The graphics of a window, drawing a width x height frame: with SDL's
// software renderer into a surface of its own, or (kind ACCELERATED, or
// REQUESTED naming another driver) with the window's renderer into a
// target texture. output is set to the part that shows the frame (owned
// by the graphics). Null with error set on failure.
std::unique_ptr<Graphics> createWindowGraphics(SDL_Window* window,
                                               RendererKind kind, int width,
                                               int height, FrameOutput*& output,
                                               std::string& error);

}  // namespace platform
