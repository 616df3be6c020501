#include "platform/window/SdlBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/drawing/FrameOutput.h"
#include "platform/drawing/RendererChoice.h"
#include "platform/files/OggCheck.h"
#include "platform/input/Gamepad.h"
#include "platform/pixels/WindowFit.h"
#include "platform/quit/EndSignals.h"
#include "platform/quit/QuitQuestion.h"
#include "platform/threads/HelperThread.h"
#include "platform/window/FrameTimer.h"
#include "platform/window/WindowState.h"

namespace platform {

namespace {

#include "window-icon.inc"

// The window's own icon, for the title bar and the task switcher.
void setWindowIcon(SDL_Window *window) {
  SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<unsigned char *>(WINDOW_ICON_RGBA), WINDOW_ICON_SIZE,
      WINDOW_ICON_SIZE, 32, WINDOW_ICON_SIZE * 4, SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;  // a window without an icon still plays
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

// The clock starts far enough from zero that a timer started at 0 is due
// at once; it counts whole milliseconds in 64 bits, so it never wraps.
constexpr std::uint64_t CLOCK_OFFSET_MS = 100000;
constexpr int FRAME_PERIOD_MS = 1000 / 60;
// Room left on the usable display area for the window's title bar and
// borders.
constexpr int WINDOW_FRAME_MARGIN = 40;
// How long after opening the window waits for the window manager to tell
// the size of its frame.
constexpr Uint64 PLACEMENT_WAIT_MS = 2000;

class MixerAudio : public Audio {
 public:
  MixerAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    if ((Mix_Init(MIX_INIT_OGG) & MIX_INIT_OGG) == 0 ||
        Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return;
    }
    open_ = true;
  }
  ~MixerAudio() override {
    if (!open_) return;
    Mix_HaltChannel(-1);
    for (Mix_Chunk *chunk : chunks_) {
      if (chunk) Mix_FreeChunk(chunk);
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  SoundId load(const std::string &path, std::string &error) override {
    if (!checkOggVorbis(path, error)) return -1;
    Mix_Chunk *chunk = nullptr;
    if (open_) {
      chunk = Mix_LoadWAV(path.c_str());
      if (!chunk) {
        error = path + ": " + Mix_GetError();
        return -1;
      }
    }
    chunks_.push_back(chunk);
    return static_cast<SoundId>(chunks_.size() - 1);
  }

  void play(SoundId sound, float volume) override {
    if (!open_ || sound < 0 || sound >= static_cast<int>(chunks_.size())) {
      return;
    }
    int channel = Mix_PlayChannel(-1, chunks_[sound], 0);
    if (channel < 0) {
      // Every channel is busy: add more rather than cut a sound off.
      Mix_AllocateChannels(Mix_AllocateChannels(-1) * 2);
      channel = Mix_PlayChannel(-1, chunks_[sound], 0);
      if (channel < 0) return;
    }
    Mix_Volume(channel, static_cast<int>(volume * MIX_MAX_VOLUME));
  }

 private:
  bool open_ = false;
  std::vector<Mix_Chunk *> chunks_;
};

// SDL key codes to Windows virtual-key codes; 0 for keys the game ignores.
int virtualKey(const SDL_Keysym &key) {
  SDL_Keycode code = key.sym;
  if (code >= SDLK_a && code <= SDLK_z) return 'A' + (code - SDLK_a);
  if (code >= SDLK_0 && code <= SDLK_9) return '0' + (code - SDLK_0);
  if (code >= SDLK_F1 && code <= SDLK_F12) return 0x70 + (code - SDLK_F1);
  switch (code) {
    case SDLK_BACKSPACE:
      return 0x08;
    case SDLK_TAB:
      return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return 0x0D;
    case SDLK_PAUSE:
      return 0x13;
    case SDLK_CAPSLOCK:
      return 0x14;
    case SDLK_ESCAPE:
      return 0x1B;
    case SDLK_SPACE:
      return 0x20;
    case SDLK_PAGEUP:
      return 0x21;
    case SDLK_PAGEDOWN:
      return 0x22;
    case SDLK_END:
      return 0x23;
    case SDLK_HOME:
      return 0x24;
    case SDLK_LEFT:
      return 0x25;
    case SDLK_UP:
      return 0x26;
    case SDLK_RIGHT:
      return 0x27;
    case SDLK_DOWN:
      return 0x28;
    case SDLK_INSERT:
      return 0x2D;
    case SDLK_DELETE:
      return 0x2E;
    case SDLK_LSHIFT:
      return 0xA0;
    case SDLK_RSHIFT:
      return 0xA1;
    case SDLK_LCTRL:
      return 0xA2;
    case SDLK_RCTRL:
      return 0xA3;
    case SDLK_LALT:
      return 0xA4;
    case SDLK_RALT:
    case SDLK_MODE:
      return 0xA5;  // AltGr reports as either
    default:
      break;
  }
  if (key.scancode >= SDL_SCANCODE_KP_1 && key.scancode <= SDL_SCANCODE_KP_9) {
    return 0x61 + (key.scancode - SDL_SCANCODE_KP_1);
  }
  if (key.scancode == SDL_SCANCODE_KP_0) return 0x60;
  return 0;
}

int buttonIndex(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

struct SdlBackend::State {
  SDL_Window *window = nullptr;
  Size game;
  Size windowSize;  // in the window system's coordinates
  Size outputSize;  // in pixels; larger than windowSize on HiDPI displays
  std::unique_ptr<Graphics> graphics;
  FrameOutput *output = nullptr;  // owned by graphics
  InputState input;
  Gamepads gamepads;
  std::unique_ptr<MixerAudio> audio;
  FrameTimer frameTimer{FRAME_PERIOD_MS};
  bool firstFrameReported = false;
  // The window is placed again once the window manager has told its
  // frame, for a while after it opened.
  Size opening;
  Area usableArea;
  Uint64 placeUntil = 0;
  bool systemBoxFails = false;
  std::chrono::steady_clock::time_point start =
      std::chrono::steady_clock::now();
  // Fullscreen and the window's size, kept in statePath ("": not kept);
  // saved is what the file holds.
  std::string statePath;
  WindowState kept, saved;
  ~State() {
    graphics.reset();
    audio.reset();
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

namespace {

// The backend whose window state is saved when the program ends through
// exit() (the game's way out), which skips every destructor.
SdlBackend::State *exitingState = nullptr;

void saveWindowStateOf(SdlBackend::State &state) {
  if (state.statePath.empty() || state.kept == state.saved) return;
  std::string error;
  // A window state that cannot be written is simply not remembered.
  if (saveWindowState(state.statePath, state.kept, error)) {
    state.saved = state.kept;
  }
}

void saveAtExit() {
  if (exitingState) saveWindowStateOf(*exitingState);
}

// Reads the window's size and pixel size after a change, for the mouse;
// the frame is placed in the window when it is shown.
void windowResized(SdlBackend::State &state) {
  SDL_GetWindowSize(state.window, &state.windowSize.width,
                    &state.windowSize.height);
  state.outputSize = state.output->outputSize();
  state.output->windowChanged();
}

// Fits the window, frame and all, into the usable area (beside panels)
// and centres it there. The frame is known only once the window manager
// has told it, which may come a few frames after the window opened: until
// then the window is placed as if it had none.
// The window manager's frame around the window; false while it is not
// known (no window manager, or none that has told it yet).
bool knownFrame(SDL_Window *window, Borders &frame) {
  if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom,
                               &frame.right) != 0) {
    frame = {};
  }
  return frame.top != 0 || frame.left != 0 || frame.bottom != 0 ||
         frame.right != 0;
}

void placeWindowInUsableArea(SdlBackend::State &state, const Borders &frame) {
  const Size fitted =
      fitWithFrame(state.game, state.opening, state.usableArea, frame);
  if (fitted.width != state.opening.width ||
      fitted.height != state.opening.height) {
    SDL_SetWindowSize(state.window, fitted.width, fitted.height);
  }
  const Position at = placeWindow(state.usableArea, fitted, frame);
  SDL_SetWindowPosition(state.window, at.x, at.y);
}

void moveMouse(SdlBackend::State &state, int x, int y) {
  const GamePoint at =
      windowToGame(x, y, state.windowSize, state.outputSize, state.game);
  state.input.moveMouse(at.x, at.y);
}

}  // namespace

std::unique_ptr<SdlBackend> SdlBackend::create(const std::string &title,
                                               int width, int height,
                                               std::string &error,
                                               const std::string &stateFile) {
  // The software renderer's frame goes straight to the window, without a
  // detour through an OpenGL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  // The game handles SIGINT and SIGTERM itself (see EndSignals); SDL would
  // turn them into a close request that asks the quit question.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("no display available (") + SDL_GetError() + ")";
    return nullptr;
  }
  auto state = std::make_unique<State>();
  // Without a display SDL falls back to a driver that shows nothing; a
  // player would be left with an invisible game.
  std::string driver = SDL_GetCurrentVideoDriver();
  if ((driver == "offscreen" || driver == "dummy") &&
      !SDL_getenv("SDL_VIDEODRIVER")) {
    error = "no display available";
    return nullptr;
  }

  // The window opens as it was left: fullscreen, or at its last size. At
  // first, and on a screen too small for the drawing area, it opens at
  // the drawing area's size, scaled down to fit (leaving room for its
  // frame); the player may resize it at will.
  state->statePath = stateFile;
  state->saved = loadWindowState(stateFile);
  state->kept = state->saved;
  const Size game{width, height};
  Size usable;
  SDL_Rect bounds{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &bounds) == 0)
    usable = {bounds.w, bounds.h};
  const Size opening =
      openingWindowSize(state->kept, game, usable, WINDOW_FRAME_MARGIN);
  Uint32 flags =
      SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (state->kept.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  state->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, opening.width,
                                   opening.height, flags);
  if (!state->window) {
    error = std::string("cannot open the window (") + SDL_GetError() + ")";
    return nullptr;
  }
  state->game = game;
  state->opening = opening;
  if (usable.width > 0 && !state->kept.fullscreen) {
    state->usableArea = {bounds.x, bounds.y, bounds.w, bounds.h};
    state->placeUntil = SDL_GetTicks64() + PLACEMENT_WAIT_MS;
    Borders frame;
    if (knownFrame(state->window, frame)) state->placeUntil = 0;
    placeWindowInUsableArea(*state, frame);
  }
  SDL_SetWindowMinimumSize(state->window, width / 4, height / 4);
  setWindowIcon(state->window);
  // A real GPU draws through SDL's accelerated renderer; without one (or
  // with only a software OpenGL) SDL's software renderer is the fastest.
  // A driver the player names in SDL_RENDER_DRIVER is taken as asked.
  const bool requested = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  const bool gpu = !requested && gpuDevicePresent();
  const RendererKind kind = chooseRenderer(
      requested, gpu, gpu ? probeOpenGlRenderer() : std::string());
  state->graphics = createWindowGraphics(state->window, kind, width, height,
                                         state->output, error);
  if (!state->graphics) return nullptr;
  if (HelperThread::worthwhile()) state->graphics->setHelperThread(true);
  windowResized(*state);
  // The window's first showing (the fresh pages of its surface, the
  // display server's first copy) takes longer than a frame lasts: shown
  // black now, while the pictures still decode on their own thread, the
  // menu's first frame does not wait for it.
  state->graphics->clear();
  state->graphics->present();
  state->audio = std::make_unique<MixerAudio>();
  // Without game controllers the keyboard still plays.
  state->gamepads.start();
  // Input that arrived before the window opened is not the game's.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  if (!stateFile.empty()) {
    static const bool registered = std::atexit(saveAtExit) == 0;
    (void)registered;
    exitingState = state.get();
  }
  return std::unique_ptr<SdlBackend>(new SdlBackend(std::move(state)));
}

SdlBackend::SdlBackend(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

SdlBackend::~SdlBackend() {
  saveWindowStateOf(*state_);
  if (exitingState == state_.get()) exitingState = nullptr;
}

bool SdlBackend::fullscreen() const { return state_->kept.fullscreen; }

Size SdlBackend::outputSize() const { return state_->outputSize; }

void SdlBackend::setFullscreen(bool on) {
  State &state = *state_;
  if (on == state.kept.fullscreen) return;
  if (on) {
    // The window's own size stays remembered for the way back.
    SDL_GetWindowSize(state.window, &state.kept.size.width,
                      &state.kept.size.height);
    if (SDL_SetWindowFullscreen(state.window, SDL_WINDOW_FULLSCREEN_DESKTOP) !=
        0) {
      return;
    }
  } else {
    if (SDL_SetWindowFullscreen(state.window, 0) != 0) return;
    // Without a window manager nothing gives the window its size back.
    const Size size =
        state.kept.size.width > 0 ? state.kept.size : state.opening;
    SDL_SetWindowSize(state.window, size.width, size.height);
  }
  state.kept.fullscreen = on;
  windowResized(state);
  saveWindowStateOf(state);
}

Graphics &SdlBackend::graphics() { return *state_->graphics; }
InputState &SdlBackend::input() { return state_->input; }
Audio &SdlBackend::audio() { return *state_->audio; }

void SdlBackend::pumpEvents() {
  InputState &in = state_->input;
  State &state = *state_;
  if (state.placeUntil != 0) {
    Borders frame;
    SDL_PumpEvents();
    if (knownFrame(state.window, frame)) {
      placeWindowInUsableArea(state, frame);
      state.placeUntil = 0;
    } else if (SDL_GetTicks64() > state.placeUntil) {
      state.placeUntil = 0;  // no frame: no window manager
    }
  }
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        in.requestClose();
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            in.requestClose();
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            windowResized(state);
            // The player's own size for the window, remembered.
            if ((SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN) ==
                    0 &&
                !state.kept.fullscreen) {
              state.kept.size = state.windowSize;
            }
            break;
          case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            windowResized(state);
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            state.output->windowChanged();
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN: {
        // Keys the game reads no code of still reach it as vk::OTHER: a
        // key held for the quit question must not type when it repeats.
        const int vk = virtualKey(event.key.keysym);
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        if (routeKeyPress(in, vk, alt, event.key.repeat != 0) ==
            WindowKey::SWITCH_FULLSCREEN) {
          setFullscreen(!state.kept.fullscreen);
        }
        break;
      }
      case SDL_KEYUP:
        in.releaseKey(virtualKey(event.key.keysym));
        break;
      case SDL_TEXTINPUT:
        in.typeUtf8(event.text.text);
        break;
      case SDL_MOUSEMOTION:
        moveMouse(state, event.motion.x, event.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
        moveMouse(state, event.button.x, event.button.y);
        if (int b = buttonIndex(event.button.button); b >= 0) {
          in.pressButton(b);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        moveMouse(state, event.button.x, event.button.y);
        if (int b = buttonIndex(event.button.button); b >= 0) {
          in.releaseButton(b);
        }
        break;
      default:
        state.gamepads.handleEvent(event, in);
        break;
    }
  }
}

std::uint64_t SdlBackend::millis() {
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - state_->start);
  return CLOCK_OFFSET_MS + static_cast<std::uint64_t>(elapsed.count());
}

void SdlBackend::waitFrame() {
  // For measuring start-up: when the first frame has been presented, the
  // wall-clock time, to compare with the time the program was started at.
  if (!state_->firstFrameReported) {
    state_->firstFrameReported = true;
    if (SDL_getenv("VORTANOX_REPORT_FIRST_FRAME")) {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::fprintf(stderr, "vortanox: first frame presented at %lld ns\n",
                   static_cast<long long>(
                       std::chrono::duration_cast<std::chrono::nanoseconds>(now)
                           .count()));
    }
  }
  state_->frameTimer.wait();
}

bool SdlBackend::confirm(const std::string &title, const std::string &text) {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_WARNING | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  box.window = state_->window;  // modal over the game's window
  box.title = title.c_str();
  box.message = text.c_str();
  box.numbuttons = 2;
  box.buttons = buttons;
  int pressed = 0;
  // Once the system's box has failed (SDL's X11 box needs the X server's
  // core fonts), the question is asked in the game's own window.
  if (!hasQuestionWork() && !state_->systemBoxFails &&
      SDL_ShowMessageBox(&box, &pressed) == 0) {
    return pressed == 1;
  }
  if (!hasQuestionWork()) state_->systemBoxFails = true;
  return askInWindow(
      *state_->graphics, state_->input, title, text,
      [this] {
        state_->frameTimer.wait();
        pumpEvents();
        doQuestionWork();
      },
      endSignalled);
}

void SdlBackend::showError(const std::string &title, const std::string &text) {
  std::fprintf(stderr, "vortanox: %s\n", text.c_str());
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(),
                           state_->window);
}

}  // namespace platform
