#include "platform/InputState.h"

#include <utility>

namespace platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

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

  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
      typeUnit(lead);
      continue;
    }
    // The allowed range of the second byte rules out overlong forms,
    // surrogates and code points above U+10FFFF.
    int extra = 0;
    char32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      cp = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      cp = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      typeUnit(kReplacement);
      continue;
    }
    bool complete = true;
    for (int k = 0; k < extra; ++k) {
      if (i >= text.size()) {
        complete = false;
        break;
      }
      const auto next = static_cast<unsigned char>(text[i]);
      if (next < low || next > high) {
        complete = false;
        break;
      }
      low = 0x80;
      high = 0xBF;
      cp = (cp << 6) | (next & 0x3F);
      ++i;
    }
    // One replacement for the broken start; the byte that broke it is read
    // again as the start of the next character.
    if (complete) {
      typeCodePoint(cp);
    } else {
      typeUnit(kReplacement);
    }
  }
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

}  // namespace platform
