/*
 * Drives an SDL virtual joystick as if it were a real controller. plug() takes a reference on
 * SDL's joystick subsystem, then attaches and opens the device; unplug(), which the destructor
 * also runs, closes, detaches and gives the reference back. A null joystick_ marks the pad as
 * unplugged and turns the setters into no-ops.
 */
#include "platform/input/VirtualPad.h"

#include <SDL.h>

namespace platform {

std::unique_ptr<VirtualPad> VirtualPad::plug(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    error = std::string("no joystick support (") + SDL_GetError() + ")";
    return nullptr;
  }
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = static_cast<Uint16>(PadAxis::COUNT);
  desc.nbuttons = static_cast<Uint16>(PadButton::COUNT);
  desc.name = "Vortanox virtual pad";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  SDL_Joystick* joystick = index < 0 ? nullptr : SDL_JoystickOpen(index);
  if (joystick == nullptr) {
    error = std::string("cannot make a virtual pad (") + SDL_GetError() + ")";
    // A valid index here means attaching worked but opening failed. The error text is built first,
    // since further SDL calls could replace it.
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return nullptr;
  }
  std::unique_ptr<VirtualPad> pad(new VirtualPad);
  pad->joystick_ = joystick;
  pad->instanceId_ = SDL_JoystickInstanceID(joystick);
  // A virtual axis starts at 0, the middle of its range, which would leave a trigger half pulled.
  pad->setAxis(PadAxis::LEFT_TRIGGER, SDL_JOYSTICK_AXIS_MIN);
  pad->setAxis(PadAxis::RIGHT_TRIGGER, SDL_JOYSTICK_AXIS_MIN);
  return pad;
}

VirtualPad::~VirtualPad() { unplug(); }

void VirtualPad::setButton(PadButton button, bool down) {
  if (joystick_ == nullptr) return;
  SDL_JoystickSetVirtualButton(joystick_, static_cast<int>(button),
                               down ? SDL_PRESSED : SDL_RELEASED);
}

void VirtualPad::setAxis(PadAxis axis, int value) {
  if (joystick_ == nullptr) return;
  SDL_JoystickSetVirtualAxis(joystick_, static_cast<int>(axis),
                             static_cast<Sint16>(value));
}

void VirtualPad::reportRemoval(Gamepads& pads, InputState& input) const {
  SDL_Event event{};
  event.type = SDL_CONTROLLERDEVICEREMOVED;
  event.cdevice.which = instanceId_;
  pads.handleEvent(event, input);
}

void VirtualPad::unplug() {
  if (joystick_ == nullptr) return;
  SDL_Joystick* joystick = joystick_;
  // Cleared before anything else, so a second call, or the destructor after it, returns at once.
  joystick_ = nullptr;
  // After SDL_Quit the pad is gone already.
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return;
  SDL_JoystickClose(joystick);
  // Device indices shift as devices come and go: find the pad's own.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == instanceId_) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace platform
