#include "platform/InputState.h"

#include <utility>

#include "platform/Utf8.h"

namespace platform {
namespace {

bool validKey(int vkCode) {
  return vkCode >= 0 && vkCode < InputState::KEY_COUNT;
}

bool validButton(int button) { return button >= 0 && button < 3; }

}  // namespace

void InputState::pressKey(int vkCode, bool isRepeat) {
  if (!validKey(vkCode)) return;
  keyDown_[vkCode] = true;
  if (!isRepeat) ++keyHits_[vkCode];
}

void InputState::releaseKey(int vkCode) {
  if (validKey(vkCode)) keyDown_[vkCode] = false;
}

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
  return validKey(vkCode) && keyDown_[vkCode];
}

int InputState::nextChar() {
  if (typed_.empty()) return 0;
  const char16_t unit = typed_.front();
  typed_.pop_front();
  return unit;
}

void InputState::flushKeys() {
  keyHits_.fill(0);
  keyDown_.fill(false);
  typed_.clear();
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
}

}  // namespace platform
