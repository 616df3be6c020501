#pragma once
// The quit question drawn in the game's own window, for desktops where the
// system's message box cannot be shown (no core fonts for SDL's X11 box, a
// session without a dialog helper). Same words and buttons as the box:
// Return, a pad's south button or a click on OK answers OK; Escape (a pad's
// Start), a pad's east button or a click on Cancel answers Cancel. A click
// is a dialog's click: the button answers when the mouse button is let go
// over the button it was pressed on. The game stands still behind it.
#include <functional>
#include <string>

#include "platform/drawing/Graphics.h"
#include "platform/input/InputState.h"

namespace platform {

struct QuestionRect {
  int x, y, width, height;
  bool contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

class QuitQuestion {
 public:
  enum class Answer { OPEN, OK, CANCEL };

  // Laid out for a drawing area of areaWidth x areaHeight game pixels.
  QuitQuestion(std::string title, std::string text, int areaWidth,
               int areaHeight);

  // Reads what reached the question since the last call (the input must
  // have it open): the answer, or OPEN.
  Answer update(InputState& input);
  // The question over the current frame; the drawing state is left as it
  // was.
  void draw(Graphics& graphics, int mouseX, int mouseY) const;

  const QuestionRect& box() const { return box_; }
  const QuestionRect& okButton() const { return ok_; }
  const QuestionRect& cancelButton() const { return cancel_; }

 private:
  std::string title_, text_;
  int areaWidth_, areaHeight_;
  QuestionRect box_, ok_, cancel_;
  // The button the left mouse button was pressed on and is held over or
  // away from; null while none is.
  const QuestionRect* pressed_ = nullptr;
};

// Shows the question over the held frame until it is answered: draws and
// presents, then `waitAndPump` (wait for the frame timer, move the window's
// events into input), then reads the answer. `endRequested` true ends the
// question as OK (the program is being asked to end anyway). The input is
// the question's while it is open (see InputState::openQuestion): what went
// to it never reaches the game, what the game had waits for it.
bool askInWindow(Graphics& graphics, InputState& input,
                 const std::string& title, const std::string& text,
                 const std::function<void()>& waitAndPump,
                 const std::function<bool()>& endRequested);

}  // namespace platform
