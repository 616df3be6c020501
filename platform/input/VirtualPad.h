#pragma once
// A standard pad made by SDL's virtual joystick driver, for tests and
// tools: plugged in when made, unplugged when destroyed. SDL gives it its
// automatic mapping, button n being PadButton n and axis n PadAxis n. A
// change reaches the game at the next update of the pads (Gamepads::poll,
// or the window backend's event pump).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/input/Gamepad.h"

struct _SDL_Joystick;

namespace platform {

class VirtualPad {
 public:
  // Null with `error` set when SDL cannot make the pad.
  static std::unique_ptr<VirtualPad> plug(std::string& error);
  ~VirtualPad();
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  void press(PadButton button) { setButton(button, true); }
  void release(PadButton button) { setButton(button, false); }
  void setButton(PadButton button, bool down);
  // -32768 to 32767; triggers rest at -32768.
  void setAxis(PadAxis axis, int value);
  // Unplugs the pad now; every later call does nothing.
  void unplug();
  bool plugged() const { return joystick_ != nullptr; }
  // Hands `pads` SDL's removal event for this pad with nothing let go of
  // first, as when those releases were lost. The pad stays plugged in.
  void reportRemoval(Gamepads& pads, InputState& input) const;

 private:
  VirtualPad() = default;
  _SDL_Joystick* joystick_ = nullptr;
  std::int32_t instanceId_ = -1;
};

}  // namespace platform
