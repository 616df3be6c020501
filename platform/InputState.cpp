/*
 * Turns key, pad, typing and mouse events into state the game polls. Feeding calls set holds and
 * raise counts; a count query returns the total and zeroes it, so quick presses between two polls
 * still show up, but only for the first caller to ask. Each key keeps a bit mask of its holders
 * and reads as down while any bit is set. Out-of-range key codes and buttons are ignored, or read
 * as not pressed.
 */
#include "platform/InputState.h"

#include <utility>

#include "platform/Utf8.h"

namespace platform {
namespace {

bool validKey(int vkCode) {
  return vkCode >= 0 && vkCode < InputState::KEY_COUNT;
}

bool validButton(int button) { return button >= 0 && button < 3; }

constexpr std::uint32_t KEYBOARD_BIT = 1;

// 0 for a pad number out of range, which then holds nothing.
std::uint32_t padBit(int pad) {
  if (pad < 0 || pad >= InputState::PAD_LIMIT) return 0;
  // Pad 0 gets 2, just above KEYBOARD_BIT, and pad 30 gets the top bit of the 32-bit mask.
  return std::uint32_t{2} << pad;
}

}  // namespace

void InputState::pressKey(int vkCode, bool isRepeat) {
  if (!validKey(vkCode)) return;
  // A repeat still sets the hold, so after flushKeys a key kept down reads as held again at its
  // next repeat, without a new hit.
  holders_[vkCode] |= KEYBOARD_BIT;
  if (!isRepeat) ++keyHits_[vkCode];
}

void InputState::releaseKey(int vkCode) {
  if (validKey(vkCode)) holders_[vkCode] &= ~KEYBOARD_BIT;
}

void InputState::pressPadKey(int pad, int vkCode) {
  const std::uint32_t bit = padBit(pad);
  // A pad that already holds the key stops here, so repeated reports of one press count once; a
  // different pad still adds its own hit.
  if (!validKey(vkCode) || bit == 0 || (holders_[vkCode] & bit) != 0) return;
  holders_[vkCode] |= bit;
  ++keyHits_[vkCode];
}

void InputState::releasePadKey(int pad, int vkCode) {
  // For an out-of-range pad the complement of 0 is all ones, which leaves the holders unchanged.
  if (validKey(vkCode)) holders_[vkCode] &= ~padBit(pad);
}

void InputState::releasePad(int pad) {
  for (std::uint32_t& holders : holders_) holders &= ~padBit(pad);
}

void InputState::pressPadConfirm() { ++padConfirmHits_; }
void InputState::pressPadCancel() { ++padCancelHits_; }
int InputState::padConfirmHits() { return std::exchange(padConfirmHits_, 0); }
int InputState::padCancelHits() { return std::exchange(padCancelHits_, 0); }

void InputState::typeUnit(char16_t unit) {
  if (typed_.size() < TYPED_QUEUE_LIMIT) typed_.push_back(unit);
}

void InputState::typeUtf8(std::string_view text) {
  auto typeCodePoint = [this](char32_t cp) {
    if (cp < 0x10000) {
      typeUnit(static_cast<char16_t>(cp));
      return;
    }
    // Both halves or neither: a lone surrogate would be garbage to a reader.
    if (typed_.size() + 2 > TYPED_QUEUE_LIMIT) return;
    // U+1F600 becomes 0xF600: its upper bits 0x3D give 0xD83D, its low ten bits 0x200 give 0xDE00.
    cp -= 0x10000;
    typeUnit(static_cast<char16_t>(0xD800 + (cp >> 10)));
    typeUnit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  };

  for (char32_t cp : decodeUtf8(text)) typeCodePoint(cp);
}

void InputState::moveMouse(int x, int y) {
  mouseX_ = x;
  mouseY_ = y;
}

void InputState::pressButton(int button) {
  if (!validButton(button)) return;
  mouseDown_[button] = true;
  ++mouseHits_[button];
}

void InputState::releaseButton(int button) {
  if (validButton(button)) mouseDown_[button] = false;
}

void InputState::requestClose() { closeRequested_ = true; }

int InputState::keyHits(int vkCode) {
  if (!validKey(vkCode)) return 0;
  return std::exchange(keyHits_[vkCode], 0);
}

bool InputState::keyDown(int vkCode) const {
  return validKey(vkCode) && holders_[vkCode] != 0;
}

int InputState::nextChar() {
  if (typed_.empty()) return 0;
  const char16_t unit = typed_.front();
  typed_.pop_front();
  return unit;
}

void InputState::flushKeys() {
  keyHits_.fill(0);
  holders_.fill(0);
  typed_.clear();
  padConfirmHits_ = 0;
  padCancelHits_ = 0;
}

void InputState::flushMouse() {
  mouseHits_.fill(0);
  mouseDown_.fill(false);
}

int InputState::mouseHits(int button) {
  if (!validButton(button)) return 0;
  return std::exchange(mouseHits_[button], 0);
}

bool InputState::mouseDown(int button) const {
  return validButton(button) && mouseDown_[button];
}

bool InputState::closeRequested() {
  return std::exchange(closeRequested_, false);
}

void InputState::discardPresses() {
  keyHits_.fill(0);
  typed_.clear();
  mouseHits_.fill(0);
  padConfirmHits_ = 0;
  padCancelHits_ = 0;
}

}  // namespace platform
