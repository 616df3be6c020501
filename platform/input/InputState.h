#pragma once
// Keyboard, mouse and game controllers as the game polls them. The window
// backend feeds it from SDL events; tests feed it directly. Keys are
// Windows virtual-key codes; a pad stands in for keys (see Gamepad.h).
#include <array>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

namespace platform {

namespace vk {
constexpr int OTHER = 0x00;  // a key the game reads no code of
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

// What a question in the game's own window was given while it held the
// input, in the order it came.
struct QuestionInput {
  enum class Kind { KEY, BUTTON_DOWN, BUTTON_UP, PAD_CONFIRM, PAD_CANCEL };
  Kind kind;
  int code = 0;      // the key (keyboard or pad) or the mouse button
  int x = 0, y = 0;  // where the pointer was, for the buttons
  bool operator==(const QuestionInput&) const = default;
};

// One change the game saw, as a network match's leader streams it: keys
// and pad keys pressed and let go, a pad gone, the mouse moved, a button
// pressed or let go, a typed UTF-16 unit.
struct InputRecord {
  enum class Kind {
    KEY_DOWN,
    KEY_UP,
    PAD_DOWN,
    PAD_UP,
    PAD_GONE,
    MOVE,
    BUTTON_DOWN,
    BUTTON_UP,
    TYPE
  };
  Kind kind;
  int a = 0;  // the key, the pad, the button, the unit or x
  int b = 0;  // the pad's key or y
  bool operator==(const InputRecord&) const = default;
};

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
  // A repeat keeps the key held without counting; vk::OTHER stands for
  // any key the game reads no code of (it still types).
  void pressKey(int vkCode, bool isRepeat = false);
  void releaseKey(int vkCode);
  void pressPadKey(int pad, int vkCode);  // counted once until released
  void releasePadKey(int pad, int vkCode);
  void releasePad(int pad);  // every key the pad holds (it was unplugged)
  // The pad's answers to a question in the game's own window: kept apart
  // from the keys, since the same buttons fire in the battle. Heard only
  // while a question is open.
  void pressPadConfirm();
  void pressPadCancel();
  // Dropped when the queue is full, while a question is open, and when the
  // key that types it is the question's (its auto-repeat after the answer).
  void typeUnit(char16_t unit);
  void typeUtf8(std::string_view text);  // converted to UTF-16 code units
  void moveMouse(int x, int y);
  void pressButton(int button);  // 0 left, 1 right
  void releaseButton(int button);
  void requestClose();

  // Read by the game.
  int keyHits(int vkCode);  // presses since the last query; clears the count
  bool keyDown(int vkCode) const;  // held by the keyboard or any pad
  int nextChar();                  // next typed UTF-16 code unit, 0 when none
  void flushKeys();                // held states, counts, typed characters
  void flushMouse();               // held states and counts of every button
  int mouseX() const { return mouseX_; }
  int mouseY() const { return mouseY_; }
  int mouseHits(int button);  // clears the count
  bool mouseDown(int button) const;
  bool closeRequested();  // clears the request

  // A question in the game's own window takes the input while it is open,
  // as the system's box would: presses go to it, not to the game, and a
  // key or button pressed for it stays the question's until it is let go,
  // so the game never sees it held either. What the game had before the
  // question (counts, typed characters, holds, a close request) waits for
  // it untouched; letting go of something held from before reaches the
  // game as usual.
  void openQuestion();
  void closeQuestion();
  bool questionOpen() const { return questionOpen_; }
  // What reached the question since the last call.
  std::vector<QuestionInput> takeQuestionInput();

  // While recording, every change the game would see is also kept, in
  // order, so that another InputState fed the same records reads the
  // same: presses the question took are left out, and so are a key's
  // repeats (they change nothing the game reads, since only name entry
  // flushes held keys). The mouse's moves become one, where it ended.
  void setRecording(bool on);
  std::vector<InputRecord> takeRecorded();
  // Plays a record into this state, as the backend's feed would.
  void apply(const InputRecord& record);
  // Drops the counts of presses and the typed text; what is held stays
  // held. For input that nobody read, so that none of it acts later.
  void forgetPresses();

  // A second recording beside the first, the same records: a replay taps
  // the input the game reads while the computer or a network match may be
  // recording the same state.
  void setTapping(bool on);
  std::vector<InputRecord> takeTapped();

  // Everything the game can read of this state; restored into a fresh
  // InputState, that one reads the same (what a question holds is left
  // out, as the game cannot read it).
  struct Snapshot {
    std::array<int, KEY_COUNT> keyHits{};
    std::array<std::uint32_t, KEY_COUNT> holders{};
    std::vector<char16_t> typed;
    int mouseX = 0, mouseY = 0;
    std::array<int, 3> mouseHits{};
    std::array<bool, 3> mouseDown{};
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() const;
  void restore(const Snapshot& snapshot);

 private:
  std::array<int, KEY_COUNT> keyHits_{};
  // Per key, who holds it: bit 0 the keyboard, bit 1 + n pad n.
  std::array<std::uint32_t, KEY_COUNT> holders_{};
  // Holds, in the same bits, that belong to a question: hidden from the
  // game until let go.
  std::array<std::uint32_t, KEY_COUNT> questionHolds_{};
  std::deque<char16_t> typed_;
  int mouseX_ = 0, mouseY_ = 0;
  std::array<int, 3> mouseHits_{};
  std::array<bool, 3> mouseDown_{};
  std::array<bool, 3> questionButtons_{};
  bool closeRequested_ = false;
  bool questionOpen_ = false;
  std::vector<QuestionInput> questionInput_;
  // The keyboard's last key is the question's: the text it types is too.
  bool textIsTheQuestions_ = false;
  // The records since the last take; the mouse's moves become one, where
  // it ended.
  struct Recorder {
    bool on = false;
    std::vector<InputRecord> records;
    int x = 0, y = 0;  // the mouse as last taken
    void set(bool value);
    std::vector<InputRecord> take(int mouseX, int mouseY);
  };
  Recorder recording_, tap_;
  void record(InputRecord::Kind kind, int a, int b = 0) {
    if (recording_.on) recording_.records.push_back({kind, a, b});
    if (tap_.on) tap_.records.push_back({kind, a, b});
  }
};

}  // namespace platform
