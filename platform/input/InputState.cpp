/*
 * Merges keyboard, pad and mouse events into hold bits, press counts and a queue of typed text
 * that the game polls, and steers fresh presses to a question instead while one is open. Each key
 * has a word of holder bits and a matching word of bits owned by a question; the game sees the
 * first with the second masked out. Changes meant for the game also go through record() to two
 * independent recorders, and apply() plays such records back through the same feeding methods.
 */
#include "platform/input/InputState.h"

#include <utility>

#include "platform/files/Utf8.h"

namespace platform {
namespace {

// Guards the array indexes below. Code 0 (vk::OTHER) passes, so keys without a code of their own
// are counted and recorded under it.
bool validKey(int vkCode) {
  return vkCode >= 0 && vkCode < InputState::KEY_COUNT;
}

bool validButton(int button) { return button >= 0 && button < 3; }

constexpr std::uint32_t KEYBOARD_BIT = 1;

// 0 for a pad number out of range, which then holds nothing.
std::uint32_t padBit(int pad) {
  if (pad < 0 || pad >= InputState::PAD_LIMIT) return 0;
  // The shift starts from 2 because bit 0 is the keyboard's: pad 0 gets 2, pad 3 gets 16, and pad
  // 30 gets the top bit of the 32.
  return std::uint32_t{2} << pad;
}

}  // namespace

void InputState::pressKey(int vkCode, bool isRepeat) {
  if (!validKey(vkCode)) return;
  // Set for a repeat too: after flushKeys() a key still pressed reads as held again at its next
  // auto-repeat.
  holders_[vkCode] |= KEYBOARD_BIT;
  if (!isRepeat) {
    // A fresh press is the question's while one is open and the game's
    // otherwise (keys the game reads no code of share vk::OTHER).
    if (questionOpen_) {
      questionHolds_[vkCode] |= KEYBOARD_BIT;
      questionInput_.push_back({QuestionInput::Kind::KEY, vkCode});
    } else {
      // Removes a mark left behind when the release of a key pressed for a question never came;
      // otherwise keyDown() would hide this new hold.
      questionHolds_[vkCode] &= ~KEYBOARD_BIT;
      ++keyHits_[vkCode];
      record(InputRecord::Kind::KEY_DOWN, vkCode);
    }
  }
  textIsTheQuestions_ = (questionHolds_[vkCode] & KEYBOARD_BIT) != 0;
}

void InputState::releaseKey(int vkCode) {
  textIsTheQuestions_ = false;
  if (!validKey(vkCode)) return;
  // Recorded even while a question is open, since the key may have been held from before it.
  // Playing back the release of a key nobody holds just clears bits already clear.
  record(InputRecord::Kind::KEY_UP, vkCode);
  holders_[vkCode] &= ~KEYBOARD_BIT;
  questionHolds_[vkCode] &= ~KEYBOARD_BIT;
}

void InputState::pressPadKey(int pad, int vkCode) {
  const std::uint32_t bit = padBit(pad);
  // Tests this pad's own bit, not the whole word: with the keyboard holding the key (1), pad 0
  // (bit 2) still counts as a new press and the word becomes 3.
  if (!validKey(vkCode) || bit == 0 || (holders_[vkCode] & bit) != 0) return;
  holders_[vkCode] |= bit;
  if (questionOpen_) {
    questionHolds_[vkCode] |= bit;
    questionInput_.push_back({QuestionInput::Kind::KEY, vkCode});
  } else {
    ++keyHits_[vkCode];
    record(InputRecord::Kind::PAD_DOWN, pad, vkCode);
  }
}

void InputState::releasePadKey(int pad, int vkCode) {
  if (!validKey(vkCode)) return;
  record(InputRecord::Kind::PAD_UP, pad, vkCode);
  holders_[vkCode] &= ~padBit(pad);
  questionHolds_[vkCode] &= ~padBit(pad);
}

void InputState::releasePad(int pad) {
  // One record stands for every key the pad held, as playing it back runs this same loop.
  record(InputRecord::Kind::PAD_GONE, pad);
  for (std::uint32_t& holders : holders_) holders &= ~padBit(pad);
  for (std::uint32_t& holds : questionHolds_) holds &= ~padBit(pad);
}

void InputState::pressPadConfirm() {
  if (questionOpen_)
    questionInput_.push_back({QuestionInput::Kind::PAD_CONFIRM});
}

void InputState::pressPadCancel() {
  if (questionOpen_)
    questionInput_.push_back({QuestionInput::Kind::PAD_CANCEL});
}

void InputState::typeUnit(char16_t unit) {
  if (questionOpen_ || textIsTheQuestions_) return;
  // Recorded before the queue's limit: the game's own queue applies it.
  record(InputRecord::Kind::TYPE, unit);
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
    // U+1F600, for example, leaves 0xF600 here; its upper ten bits give 0xD83D and its lower ten
    // 0xDE00.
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
  // Assigned at each press, so a press after the question has closed is the game's again even if
  // the release before it was lost.
  questionButtons_[button] = questionOpen_;
  if (questionOpen_) {
    questionInput_.push_back(
        {QuestionInput::Kind::BUTTON_DOWN, button, mouseX_, mouseY_});
  } else {
    ++mouseHits_[button];
    record(InputRecord::Kind::BUTTON_DOWN, button);
  }
}

void InputState::releaseButton(int button) {
  if (!validButton(button)) return;
  record(InputRecord::Kind::BUTTON_UP, button);
  mouseDown_[button] = false;
  questionButtons_[button] = false;
  // The question hears this even for a button pressed before it opened, so an up may reach it
  // without a down.
  if (questionOpen_) {
    questionInput_.push_back(
        {QuestionInput::Kind::BUTTON_UP, button, mouseX_, mouseY_});
  }
}

void InputState::requestClose() { closeRequested_ = true; }

int InputState::keyHits(int vkCode) {
  if (!validKey(vkCode)) return 0;
  return std::exchange(keyHits_[vkCode], 0);
}

bool InputState::keyDown(int vkCode) const {
  // If the keyboard held the key before the question (1) and pad 0 pressed it for the question
  // (2), 3 & ~2 leaves 1: still down for the game.
  return validKey(vkCode) && (holders_[vkCode] & ~questionHolds_[vkCode]) != 0;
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
  // What the question holds stays its own until let go: a key's
  // auto-repeat must not hand it to the game.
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
  return validButton(button) && mouseDown_[button] && !questionButtons_[button];
}

bool InputState::closeRequested() {
  return std::exchange(closeRequested_, false);
}

void InputState::openQuestion() {
  questionOpen_ = true;
  questionInput_.clear();
}

void InputState::closeQuestion() {
  // questionHolds_ and questionButtons_ keep their marks, so the key or button that answered stays
  // hidden until it is released.
  questionOpen_ = false;
  questionInput_.clear();
}

std::vector<QuestionInput> InputState::takeQuestionInput() {
  return std::exchange(questionInput_, {});
}

void InputState::Recorder::set(bool value) {
  on = value;
  records.clear();
  // The first take says where the mouse is.
  x = value ? -1 : 0;
  y = value ? -1 : 0;
}

// Moves are not recorded as they happen; the position is compared with the one last taken. Going
// from 10,10 through 50,20 to 30,30 yields one MOVE to 30,30, and coming back to 10,10 yields
// none.
std::vector<InputRecord> InputState::Recorder::take(int mouseX, int mouseY) {
  if (on && (mouseX != x || mouseY != y)) {
    // Only the frame's snapshot reads the position, so where in the
    // order the move stands makes no difference.
    records.insert(records.begin(), {InputRecord::Kind::MOVE, mouseX, mouseY});
    x = mouseX;
    y = mouseY;
  }
  return std::exchange(records, {});
}

void InputState::setRecording(bool on) { recording_.set(on); }

std::vector<InputRecord> InputState::takeRecorded() {
  return recording_.take(mouseX_, mouseY_);
}

void InputState::setTapping(bool on) { tap_.set(on); }

std::vector<InputRecord> InputState::takeTapped() {
  return tap_.take(mouseX_, mouseY_);
}

InputState::Snapshot InputState::snapshot() const {
  Snapshot s;
  s.keyHits = keyHits_;
  for (int key = 0; key < KEY_COUNT; ++key) {
    s.holders[key] = holders_[key] & ~questionHolds_[key];
  }
  s.typed.assign(typed_.begin(), typed_.end());
  s.mouseX = mouseX_;
  s.mouseY = mouseY_;
  s.mouseHits = mouseHits_;
  for (int b = 0; b < 3; ++b) s.mouseDown[b] = mouseDown(b);
  return s;
}

void InputState::restore(const Snapshot& s) {
  keyHits_ = s.keyHits;
  holders_ = s.holders;
  // The snapshot's holds already have the question's taken out, so marks left here would hide
  // holds that are the game's.
  questionHolds_.fill(0);
  typed_.assign(s.typed.begin(), s.typed.end());
  mouseX_ = s.mouseX;
  mouseY_ = s.mouseY;
  mouseHits_ = s.mouseHits;
  mouseDown_ = s.mouseDown;
  questionButtons_.fill(false);
}

// Uses the ordinary feed, so a question open in this state takes the presses, and a recorder
// switched on here records them again.
void InputState::apply(const InputRecord& r) {
  switch (r.kind) {
    case InputRecord::Kind::KEY_DOWN:
      pressKey(r.a);
      break;
    case InputRecord::Kind::KEY_UP:
      releaseKey(r.a);
      break;
    case InputRecord::Kind::PAD_DOWN:
      pressPadKey(r.a, r.b);
      break;
    case InputRecord::Kind::PAD_UP:
      releasePadKey(r.a, r.b);
      break;
    case InputRecord::Kind::PAD_GONE:
      releasePad(r.a);
      break;
    case InputRecord::Kind::MOVE:
      moveMouse(r.a, r.b);
      break;
    case InputRecord::Kind::BUTTON_DOWN:
      pressButton(r.a);
      break;
    case InputRecord::Kind::BUTTON_UP:
      releaseButton(r.a);
      break;
    case InputRecord::Kind::TYPE:
      typeUnit(static_cast<char16_t>(r.a));
      break;
  }
}

void InputState::forgetPresses() {
  keyHits_.fill(0);
  mouseHits_.fill(0);
  typed_.clear();
  closeRequested_ = false;
}

}  // namespace platform
