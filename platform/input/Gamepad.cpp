#include "platform/input/Gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <array>

#include "platform/input/InputState.h"

namespace platform {

namespace {

constexpr std::uint32_t bit(PadButton button) {
  return std::uint32_t{1} << static_cast<int>(button);
}

// Which pad inputs hold which key. The stick side is -1 for left, +1 for
// right, 0 for none. One key per fire group (Ctrl on the side the shot
// leans to), so the groups and their one reload timer work as on the
// keyboard.
struct Binding {
  int vkCode;
  std::uint32_t buttons;
  int stickSide;
};

constexpr std::array<Binding, 7> BINDINGS = {{
    {vk::LEFT, bit(PadButton::DPAD_LEFT), -1},
    {vk::RIGHT, bit(PadButton::DPAD_RIGHT), 1},
    {vk::UP, bit(PadButton::SOUTH), 0},
    {vk::LCONTROL, bit(PadButton::WEST) | bit(PadButton::LEFT_SHOULDER), 0},
    {vk::RCONTROL, bit(PadButton::EAST) | bit(PadButton::RIGHT_SHOULDER), 0},
    {vk::KEY_S, bit(PadButton::BACK), 0},
    {vk::ESCAPE, bit(PadButton::START), 0},
}};

// The stick's side after a new value of its x axis, with a gap between
// pushing in and letting go.
int stickSideAfter(int side, int value) {
  if (side < 0 && value < -STICK_RELEASE) return side;
  if (side > 0 && value > STICK_RELEASE) return side;
  if (value < -STICK_DEAD_ZONE) return -1;
  if (value > STICK_DEAD_ZONE) return 1;
  return 0;
}

}  // namespace

struct Gamepads::Pad {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID id = -1;
  int slot = 0;  // the pad's number in InputState
  std::uint32_t buttons = 0;
  int stickSide = 0;
  std::array<bool, BINDINGS.size()> held{};

  // Presses and releases the keys whose inputs changed.
  void update(InputState& input) {
    for (std::size_t i = 0; i < BINDINGS.size(); ++i) {
      const Binding& binding = BINDINGS[i];
      const bool wanted =
          (buttons & binding.buttons) != 0 ||
          (binding.stickSide != 0 && binding.stickSide == stickSide);
      if (wanted == held[i]) continue;
      held[i] = wanted;
      if (wanted) {
        input.pressPadKey(slot, binding.vkCode);
      } else {
        input.releasePadKey(slot, binding.vkCode);
      }
    }
  }
};

Gamepads::Gamepads() = default;

Gamepads::~Gamepads() {
  // After SDL_Quit the controllers are gone already.
  if (!started_ || SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
  for (Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Gamepads::start() {
  if (started_) return true;
  // SDL leaves SIGINT and SIGTERM alone, as in the window backend: the
  // game ends on them itself, where SDL would make them a close request.
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  }
  // Face buttons by their place, not by their label: the south button
  // fires straight up on a Nintendo pad as well.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  started_ = true;
  // Their "added" events may be gone with input flushed at start-up.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) open(i);
  return true;
}

int Gamepads::padCount() const { return static_cast<int>(pads_.size()); }

Gamepads::Pad* Gamepads::find(std::int32_t instanceId) {
  for (Pad& pad : pads_) {
    if (pad.id == instanceId) return &pad;
  }
  return nullptr;
}

void Gamepads::open(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (id < 0 || find(id) != nullptr) return;
  int slot = 0;
  while (slot < InputState::PAD_LIMIT &&
         std::any_of(pads_.begin(), pads_.end(),
                     [slot](const Pad& pad) { return pad.slot == slot; })) {
    ++slot;
  }
  if (slot == InputState::PAD_LIMIT) return;  // more pads than players
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (controller == nullptr) return;
  Pad pad;
  pad.controller = controller;
  pad.id = id;
  pad.slot = slot;
  pads_.push_back(pad);
}

void Gamepads::close(std::int32_t instanceId, InputState& input) {
  auto it =
      std::find_if(pads_.begin(), pads_.end(),
                   [instanceId](const Pad& p) { return p.id == instanceId; });
  if (it == pads_.end()) return;
  // SDL lets go of its buttons and centres its stick before it reports the
  // removal; whatever is still held (those events lost) goes here.
  input.releasePad(it->slot);
  SDL_GameControllerClose(it->controller);
  pads_.erase(it);
}

bool Gamepads::handleEvent(const SDL_Event& event, InputState& input) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      if (started_) open(event.cdevice.which);  // a device index
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      close(event.cdevice.which, input);  // an instance id
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      Pad* pad = find(event.cbutton.which);
      if (pad == nullptr ||
          event.cbutton.button >= static_cast<int>(PadButton::COUNT)) {
        return true;
      }
      const auto button = static_cast<PadButton>(event.cbutton.button);
      const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
      const bool wasDown = (pad->buttons & bit(button)) != 0;
      if (down) {
        pad->buttons |= bit(button);
      } else {
        pad->buttons &= ~bit(button);
      }
      if (down && !wasDown && button == PadButton::SOUTH) {
        input.pressPadConfirm();
      }
      if (down && !wasDown && button == PadButton::EAST) {
        input.pressPadCancel();
      }
      pad->update(input);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      Pad* pad = find(event.caxis.which);
      if (pad != nullptr &&
          event.caxis.axis == static_cast<int>(PadAxis::LEFT_X)) {
        pad->stickSide = stickSideAfter(pad->stickSide, event.caxis.value);
        pad->update(input);
      }
      return true;
    }
    default:
      return false;
  }
}

void Gamepads::poll(InputState& input) {
  if (!started_) return;
  SDL_GameControllerUpdate();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_CONTROLLERAXISMOTION,
                        SDL_CONTROLLERSENSORUPDATE) > 0) {
    handleEvent(event, input);
  }
  SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYBATTERYUPDATED);
}

}  // namespace platform
