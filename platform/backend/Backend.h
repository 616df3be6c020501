#pragma once
// What the game needs from the machine: drawing, input, sound, time and the
// quit question. One backend drives a real window, the other runs headless
// for tests.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/backend/Audio.h"
#include "platform/drawing/Graphics.h"
#include "platform/input/InputState.h"

namespace platform {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Graphics& graphics() = 0;
  virtual InputState& input() = 0;
  virtual Audio& audio() = 0;
  // Moves pending window events into input(); no-op headless.
  virtual void pumpEvents() = 0;
  // Milliseconds, monotonic, counted from program start plus an offset
  // larger than any interval the game uses.
  virtual std::uint64_t millis() = 0;
  // Blocks until the 16 ms frame timer has ticked since the previous wait.
  virtual void waitFrame() = 0;
  // The modal OK/Cancel question; true for OK.
  virtual bool confirm(const std::string& title, const std::string& text) = 0;
  // Work that must go on while the question is open (a network match
  // answering the other machine), run once a frame; empty for none. While
  // set, the question is asked in the game's own window, since the
  // system's box would stop the program until answered.
  void setQuestionWork(std::function<void()> work) {
    questionWork_ = std::move(work);
  }
  // Shows an error (message box where a display is available).
  virtual void showError(const std::string& title, const std::string& text) = 0;

 protected:
  void doQuestionWork() {
    if (questionWork_) questionWork_();
  }
  bool hasQuestionWork() const { return static_cast<bool>(questionWork_); }

 private:
  std::function<void()> questionWork_;
};

// The backend the game talks to; installed once at start-up (or by a test).
Backend& backend();
void installBackend(Backend* b);

}  // namespace platform
