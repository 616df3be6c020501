#include "platform/pixels/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace platform {

Size initialWindowSize(Size game, Size usable, int frameMargin) {
  const int roomW = usable.width - frameMargin;
  const int roomH = usable.height - frameMargin;
  if (usable.width <= 0 || usable.height <= 0 || roomW <= 0 || roomH <= 0) {
    return game;
  }
  if (game.width <= roomW && game.height <= roomH) return game;
  const double scale = std::min(static_cast<double>(roomW) / game.width,
                                static_cast<double>(roomH) / game.height);
  return {std::max(1, static_cast<int>(game.width * scale)),
          std::max(1, static_cast<int>(game.height * scale))};
}

Size fitWithFrame(Size game, Size opening, Area usable, Borders frame) {
  const Size room{usable.width - frame.left - frame.right,
                  usable.height - frame.top - frame.bottom};
  if (usable.width <= 0 || usable.height <= 0) return opening;
  if (opening.width <= room.width && opening.height <= room.height) {
    return opening;
  }
  return initialWindowSize(game, room, 0);
}

Position placeWindow(Area usable, Size window, Borders frame) {
  const int outerW = window.width + frame.left + frame.right;
  const int outerH = window.height + frame.top + frame.bottom;
  const int left = usable.x + std::max(0, (usable.width - outerW) / 2);
  const int top = usable.y + std::max(0, (usable.height - outerH) / 2);
  return {left + frame.left, top + frame.top};
}

Letterbox fitLetterbox(Size output, Size game) {
  if (output.width <= 0 || output.height <= 0 || game.width <= 0 ||
      game.height <= 0) {
    return {0, 0, game.width, game.height, 1.0f};
  }
  const float scale = std::min(static_cast<float>(output.width) / game.width,
                               static_cast<float>(output.height) / game.height);
  Letterbox box;
  box.scale = scale;
  // The side that limits the scale fills the output exactly; the other is
  // rounded down so the picture never spills onto a bar.
  box.width = std::min(
      output.width, static_cast<int>(std::floor(game.width * scale + 1e-3f)));
  box.height = std::min(
      output.height, static_cast<int>(std::floor(game.height * scale + 1e-3f)));
  box.x = (output.width - box.width) / 2;
  box.y = (output.height - box.height) / 2;
  return box;
}

GamePoint windowToGame(int windowX, int windowY, Size window, Size output,
                       Size game) {
  if (window.width <= 0 || window.height <= 0) return {windowX, windowY};
  const Letterbox box = fitLetterbox(output, game);
  // Window coordinates to output pixels (HiDPI), then into the box.
  const double px = (windowX + 0.5) * output.width / window.width;
  const double py = (windowY + 0.5) * output.height / window.height;
  // floor, not truncation: a bar just left of or above the picture must
  // not count as its first column or row.
  return {static_cast<int>(std::floor((px - box.x) / box.scale)),
          static_cast<int>(std::floor((py - box.y) / box.scale))};
}

}  // namespace platform
