#pragma once
// Game controllers as the defender's keys. SDL's game-controller layer (its
// mapping database, hot-plugging, any number of pads) is translated into
// the keys the game already reads, so a pad obeys exactly the keyboard's
// rules and both can be used together:
//
//   d-pad left, left stick left         left arrow
//   d-pad right, left stick right       right arrow
//   south button                        up arrow (straight up); also OK
//   west button, left shoulder          left Ctrl (slanted to the left)
//   east button, right shoulder         right Ctrl (slanted to the right);
//                                       also Cancel
//   Back/Select                         S (sound)
//   Start                               Escape (the quit question)
#include <cstdint>
#include <vector>

union SDL_Event;

namespace platform {

class InputState;

// The buttons of a standard pad by their place (south is A on an Xbox pad,
// the cross on a PlayStation pad), in SDL's order.
enum class PadButton {
  SOUTH,
  EAST,
  WEST,
  NORTH,
  BACK,
  GUIDE,
  START,
  LEFT_STICK,
  RIGHT_STICK,
  LEFT_SHOULDER,
  RIGHT_SHOULDER,
  DPAD_UP,
  DPAD_DOWN,
  DPAD_LEFT,
  DPAD_RIGHT,
  COUNT
};

enum class PadAxis {
  LEFT_X,
  LEFT_Y,
  RIGHT_X,
  RIGHT_Y,
  LEFT_TRIGGER,
  RIGHT_TRIGGER,
  COUNT
};

// The left stick moves the gun once pushed further than STICK_DEAD_ZONE
// (of 32767) and lets go once back within STICK_RELEASE: the gap keeps a
// stick resting near the edge from chattering presses.
constexpr int STICK_DEAD_ZONE = 8000;
constexpr int STICK_RELEASE = 6000;

class Gamepads {
 public:
  Gamepads();
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Starts SDL's game-controller layer and opens the pads already plugged
  // in. False when the layer cannot start: the game then plays with the
  // keyboard alone, and every other call does nothing.
  bool start();
  bool started() const { return started_; }
  int padCount() const;  // pads open now

  // For a backend that reads SDL's events itself: one event, fed into
  // `input` when it is a controller's. True when it was.
  bool handleEvent(const SDL_Event& event, InputState& input);
  // For a backend without an SDL event loop (headless): updates the pads
  // and feeds their pending events into `input`. Drops SDL's raw joystick
  // events, which nobody else reads there.
  void poll(InputState& input);

  struct Pad;

 private:
  void open(int deviceIndex);
  void close(std::int32_t instanceId, InputState& input);
  Pad* find(std::int32_t instanceId);

  bool started_ = false;
  std::vector<Pad> pads_;
};

}  // namespace platform
