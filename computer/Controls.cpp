/*
 * Turns the computer's mouse and key actions into input records, queued in the order they are
 * made. What is held outlasts the frame, while takeFrame hands over the queue and lets the next
 * move start a new record. Releases are queued too, so releaseAll reaches the game only through a
 * later takeFrame.
 */
#include "computer/Controls.h"

using platform::InputRecord;

void Controls::moveMouse(int x, int y) {
  if (movedThisFrame_) {
    // Keep the records' order: the move stays where it was made.
    for (InputRecord& r : frame_)
      if (r.kind == InputRecord::Kind::MOVE)
        r = {InputRecord::Kind::MOVE, x, y};
  } else {
    frame_.push_back({InputRecord::Kind::MOVE, x, y});
    movedThisFrame_ = true;
  }
  mouseX_ = x;
  mouseY_ = y;
}

void Controls::pressButton() {
  if (buttonHeld_) return;
  buttonHeld_ = true;
  frame_.push_back({InputRecord::Kind::BUTTON_DOWN, 0});
}

void Controls::releaseButton() {
  if (!buttonHeld_) return;
  buttonHeld_ = false;
  frame_.push_back({InputRecord::Kind::BUTTON_UP, 0});
}

void Controls::pressKey(int vk) {
  if (vk <= 0 || vk >= 256 || keys_[vk]) return;
  keys_[vk] = true;
  frame_.push_back({InputRecord::Kind::KEY_DOWN, vk});
}

void Controls::releaseKey(int vk) {
  // keyHeld also checks the range, so an out-of-range key never indexes keys_.
  if (!keyHeld(vk)) return;
  keys_[vk] = false;
  frame_.push_back({InputRecord::Kind::KEY_UP, vk});
}

void Controls::releaseAll() {
  releaseButton();
  for (int vk = 0; vk < 256; ++vk) releaseKey(vk);
}

std::vector<InputRecord> Controls::takeFrame() {
  movedThisFrame_ = false;
  std::vector<InputRecord> out;
  out.swap(frame_);
  return out;
}
