#pragma once
// What the game needs from the machine: drawing, input, sound, time and the
// quit question. One backend drives a real window, the other runs headless
// for tests.
#include <cstdint>
#include <string>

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
  // Shows an error (message box where a display is available).
  virtual void showError(const std::string& title, const std::string& text) = 0;
};

// The backend the game talks to; installed once at start-up (or by a test).
Backend& backend();
void installBackend(Backend* b);

}  // namespace platform
