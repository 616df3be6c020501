#pragma once
// Keyboard and mouse as the game polls them. The window backend feeds it
// from SDL events; tests feed it directly. Keys are Windows virtual-key
// codes.
#include <array>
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

  // Fed by the backend or by a test.
  void pressKey(int vkCode,
                bool isRepeat = false);  // repeat: held, not counted
  void releaseKey(int vkCode);
  void typeUnit(char16_t unit);          // dropped when the queue is full
  void typeUtf8(std::string_view text);  // converted to UTF-16 code units
  void moveMouse(int x, int y);
  void pressButton(int button);  // 0 left, 1 right
  void releaseButton(int button);
  void requestClose();

  // Read by the game.
  int keyHits(int vkCode);  // presses since the last query; clears the count
  bool keyDown(int vkCode) const;
  int nextChar();     // next typed UTF-16 code unit, 0 when none
  void flushKeys();   // held states, counts and typed characters
  void flushMouse();  // held states and counts of every button
  // Counts of key and button presses and typed characters; what is held
  // stays held, and a close request stays pending.
  void discardPresses();
  int mouseX() const { return mouseX_; }
  int mouseY() const { return mouseY_; }
  int mouseHits(int button);  // clears the count
  bool mouseDown(int button) const;
  bool closeRequested();  // clears the request

 private:
  std::array<int, KEY_COUNT> keyHits_{};
  std::array<bool, KEY_COUNT> keyDown_{};
  std::deque<char16_t> typed_;
  int mouseX_ = 0, mouseY_ = 0;
  std::array<int, 3> mouseHits_{};
  std::array<bool, 3> mouseDown_{};
  bool closeRequested_ = false;
};

}  // namespace platform
