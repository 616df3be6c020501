#pragma once
// The real backend: one SDL window with a renderer, SDL_mixer audio,
// keyboard, mouse and game-controller events, the 16 ms frame timer and
// message boxes.
#include <memory>
#include <string>

#include "platform/backend/Backend.h"
#include "platform/pixels/WindowFit.h"

namespace platform {

class SdlBackend : public Backend {
 public:
  // Opens the window. Null, with a message in error, when there is no
  // display or the window cannot be made. Without an audio device the
  // backend runs silently. stateFile: where fullscreen and the window's
  // size are kept from one run to the next ("": not kept).
  static std::unique_ptr<SdlBackend> create(const std::string& title, int width,
                                            int height, std::string& error,
                                            const std::string& stateFile = "");
  ~SdlBackend() override;

  // Between the window and the desktop's fullscreen (F11 and Alt+Enter
  // switch too); the picture is letterboxed either way.
  void setFullscreen(bool on);
  bool fullscreen() const;
  // The window's drawing area in pixels.
  Size outputSize() const;

  Graphics& graphics() override;
  InputState& input() override;
  Audio& audio() override;
  void pumpEvents() override;
  std::uint64_t millis() override;
  void waitFrame() override;
  bool confirm(const std::string& title, const std::string& text) override;
  void showError(const std::string& title, const std::string& text) override;

  struct State;

 private:
  explicit SdlBackend(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform
