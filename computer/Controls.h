#pragma once
// The controls the computer works, as a person's hands would: the mouse
// (one place per frame, the left button) and the keyboard's keys, each
// pressed only when let go and let go only when pressed. What it did in a
// frame is taken as input records, which the game's input plays in.
#include <array>
#include <vector>

#include "platform/input/InputState.h"

class Controls {
 public:
  // Where the pointer is at the end of the frame: a second move in the
  // same frame replaces the first, since a frame sees only one place.
  void moveMouse(int x, int y);
  void pressButton();  // the left button; nothing when already held
  void releaseButton();
  void pressKey(int vk);  // nothing when already held
  void releaseKey(int vk);
  // Lets go of everything held (the computer leaves the controls).
  void releaseAll();

  bool buttonHeld() const { return buttonHeld_; }
  bool keyHeld(int vk) const { return vk >= 0 && vk < 256 && keys_[vk]; }
  int mouseX() const { return mouseX_; }
  int mouseY() const { return mouseY_; }

  // This frame's records, in the order they were made; the next frame
  // starts empty.
  std::vector<platform::InputRecord> takeFrame();

 private:
  std::vector<platform::InputRecord> frame_;
  std::array<bool, 256> keys_{};
  bool buttonHeld_ = false;
  int mouseX_ = 0, mouseY_ = 0;
  bool movedThisFrame_ = false;
};
