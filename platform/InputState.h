#pragma once
// Keyboard, mouse and game controllers as the game polls them. The window
// backend feeds it from SDL events; tests feed it directly. Keys are
// Windows virtual-key codes; a pad stands in for keys (see Gamepad.h).
#include <array>
#include <cstdint>
#include <deque>
#include <string_view>

namespace platform {

namespace vk {
constexpr int BACK = 0x08;
constexpr int RETURN = 0x0D;
constexpr int ESCAPE = 0x1B;
constexpr int LEFT = 0x25;
constexpr int UP = 0x26;
constexpr int RIGHT = 0x27;
constexpr int DOWN = 0x28;
constexpr int KEY_S = 0x53;
constexpr int LCONTROL = 0xA2;
constexpr int RCONTROL = 0xA3;
constexpr int LMENU = 0xA4;  // left Alt
constexpr int RMENU = 0xA5;  // right Alt
}  // namespace vk

class InputState {
 public:
  static constexpr int KEY_COUNT = 256;
  static constexpr std::size_t TYPED_QUEUE_LIMIT = 256;
  // Pads numbered 0 to PAD_LIMIT - 1 may hold keys beside the keyboard.
  static constexpr int PAD_LIMIT = 31;

  // Fed by the backend or by a test. A key is held while the keyboard or
  // any pad holds it: letting go releases only that source's hold, so a
  // key held on the keyboard stays held when a pad lets go, and the other
  // way round. Every press from any source counts.
  void pressKey(int vkCode,
                bool isRepeat = false);  // repeat: held, not counted
  void releaseKey(int vkCode);
  void pressPadKey(int pad, int vkCode);  // counted once until released
  void releasePadKey(int pad, int vkCode);
  void releasePad(int pad);  // every key the pad holds (it was unplugged)
  // The pad's answers to a question in the game's own window: kept apart
  // from the keys, since the same buttons fire in the battle.
  void pressPadConfirm();
  void pressPadCancel();
  void typeUnit(char16_t unit);          // dropped when the queue is full
  void typeUtf8(std::string_view text);  // converted to UTF-16 code units
  void moveMouse(int x, int y);
  void pressButton(int button);  // 0 left, 1 right
  void releaseButton(int button);
  void requestClose();

  // Read by the game.
  int keyHits(int vkCode);  // presses since the last query; clears the count
  bool keyDown(int vkCode) const;  // held by the keyboard or any pad
  // Presses of the pad's south (OK) and east (Cancel) buttons since the
  // last query; each clears its count. A question reads both once when it
  // opens, to drop presses made while the battle was running.
  int padConfirmHits();
  int padCancelHits();
  int nextChar();     // next typed UTF-16 code unit, 0 when none
  void flushKeys();   // held states, counts (pad answers too), typed characters
  void flushMouse();  // held states and counts of every button
  // Counts of key, button and pad-answer presses and typed characters;
  // what is held stays held, and a close request stays pending.
  void discardPresses();
  int mouseX() const { return mouseX_; }
  int mouseY() const { return mouseY_; }
  int mouseHits(int button);  // clears the count
  bool mouseDown(int button) const;
  bool closeRequested();  // clears the request

 private:
  std::array<int, KEY_COUNT> keyHits_{};
  // Per key, who holds it: bit 0 the keyboard, bit 1 + n pad n.
  std::array<std::uint32_t, KEY_COUNT> holders_{};
  int padConfirmHits_ = 0, padCancelHits_ = 0;
  std::deque<char16_t> typed_;
  int mouseX_ = 0, mouseY_ = 0;
  std::array<int, 3> mouseHits_{};
  std::array<bool, 3> mouseDown_{};
  bool closeRequested_ = false;
};

}  // namespace platform
