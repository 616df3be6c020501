#include "platform/drawing/FrameOutput.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/drawing/GraphicsImpl.h"
#include "platform/pixels/FramePresenter.h"
#include "platform/pixels/FrameScaler.h"
#include "platform/threads/HelperThread.h"

namespace platform {

namespace {

// Scaled frames at least this many pixels are shared with the helper
// thread.
constexpr int SHARED_SCALING = 150000;

SDL_Rect rectOf(const Letterbox& box) {
  return {box.x, box.y, box.width, box.height};
}

// Software: the frame is a surface of its own; shown, it is copied or
// scaled into the window's surface where it changed, and only those rows
// are sent to the display (the black bars only after a change of the
// window). A frame that changed nowhere sends nothing.
class SurfaceOutput : public FrameOutput {
 public:
  SurfaceOutput(SDL_Window* window, Graphics::Impl& graphics)
      : window_(window), frame_(graphics.surface) {
    // Copied as it is, never blended onto the window.
    SDL_SetSurfaceBlendMode(frame_, SDL_BLENDMODE_NONE);
    // The helper thread comes and goes with the player's settings.
    presenter_.shareScaling(
        [&graphics](const std::function<void(int)>& part) {
          if (graphics.helper) {
            graphics.helper->run(part);
          } else {
            part(0);
            part(1);
          }
        },
        SHARED_SCALING);
  }
  ~SurfaceOutput() override {
    if (converted_) SDL_FreeSurface(converted_);
  }

  void show(const std::vector<char>* changedRows) override {
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target) return;
    if (target->format->format == frame_->format->format &&
        !SDL_MUSTLOCK(target)) {
      presenter_.setBlack(SDL_MapRGB(target->format, 0, 0, 0));
      const std::vector<PixelRect>& changed =
          presenter_.present(static_cast<const std::uint8_t*>(frame_->pixels),
                             frame_->pitch, {frame_->w, frame_->h},
                             {static_cast<std::uint8_t*>(target->pixels),
                              target->pitch, target->w, target->h},
                             changedRows);
      if (changed.empty()) return;
      rects_.clear();
      for (const PixelRect& r : changed)
        rects_.push_back({r.x, r.y, r.width, r.height});
      SDL_UpdateWindowSurfaceRects(window_, rects_.data(),
                                   static_cast<int>(rects_.size()));
      return;
    }
    showConverted(target);
  }

  Size outputSize() override {
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (target) return {target->w, target->h};
    Size size;
    SDL_GetWindowSize(window_, &size.width, &size.height);
    return size;
  }

  void windowChanged() override { presenter_.redrawAll(); }

 private:
  // A window surface of another layout: the frame scaled in its own, then
  // converted by SDL, whole, every frame.
  void showConverted(SDL_Surface* target) {
    // The presenter's copy of the window no longer holds.
    presenter_.redrawAll();
    const Letterbox box =
        fitLetterbox({target->w, target->h}, {frame_->w, frame_->h});
    if (box.width <= 0 || box.height <= 0) return;
    SDL_Rect rect = rectOf(box);
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    if (box.width == frame_->w && box.height == frame_->h) {
      SDL_BlitSurface(frame_, nullptr, target, &rect);
    } else {
      if (!converted_ || converted_->w != box.width ||
          converted_->h != box.height) {
        if (converted_) SDL_FreeSurface(converted_);
        converted_ = SDL_CreateRGBSurfaceWithFormat(0, box.width, box.height,
                                                    32, frame_->format->format);
        if (!converted_) return;
        SDL_SetSurfaceBlendMode(converted_, SDL_BLENDMODE_NONE);
      }
      scaler_.setSizes(frame_->w, frame_->h, box.width, box.height);
      scaler_.scaleRows(static_cast<const std::uint8_t*>(frame_->pixels),
                        frame_->pitch,
                        static_cast<std::uint8_t*>(converted_->pixels),
                        converted_->pitch, 0, box.height, scratch_);
      SDL_BlitSurface(converted_, nullptr, target, &rect);
    }
    SDL_UpdateWindowSurface(window_);
  }

  SDL_Window* window_;
  SDL_Surface* frame_;
  SDL_Surface* converted_ = nullptr;
  FramePresenter presenter_;
  FrameScaler scaler_;  // for the converted path
  std::vector<std::uint32_t> scratch_;
  std::vector<SDL_Rect> rects_;  // of the window, sent to the display
};

// Accelerated: the frame is a target texture the renderer draws into;
// shown, it is copied, filtered, into the letterbox of the renderer's
// output, which then goes to the display.
class TextureOutput : public FrameOutput {
 public:
  TextureOutput(SDL_Renderer* renderer, SDL_Texture* frame, Size game)
      : renderer_(renderer), frame_(frame), game_(game) {}
  ~TextureOutput() override { SDL_DestroyTexture(frame_); }

  void show(const std::vector<char>* changedRows) override {
    // A frame that changed nowhere is not presented again: the window keeps
    // showing the last one (unless the desktop asked for it anew).
    if (!showAgain_ && changedRows &&
        std::find(changedRows->begin(), changedRows->end(), 1) ==
            changedRows->end()) {
      return;
    }
    showAgain_ = false;
    SDL_SetRenderTarget(renderer_, nullptr);
    const Letterbox box = fitLetterbox(outputSize(), game_);
    const SDL_Rect rect = rectOf(box);
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRenderDrawColor(renderer_, &r, &g, &b, &a);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, frame_, nullptr, &rect);
    SDL_RenderPresent(renderer_);
    SDL_SetRenderDrawColor(renderer_, r, g, b, a);
    SDL_SetRenderTarget(renderer_, frame_);
  }

  Size outputSize() override {
    Size size;
    if (SDL_GetRendererOutputSize(renderer_, &size.width, &size.height) != 0) {
      SDL_GetWindowSize(SDL_RenderGetWindow(renderer_), &size.width,
                        &size.height);
    }
    return size;
  }

  void windowChanged() override { showAgain_ = true; }

 private:
  SDL_Renderer* renderer_;
  bool showAgain_ = true;
  SDL_Texture* frame_;
  Size game_;
};

std::unique_ptr<Graphics> softwareGraphics(SDL_Window* window, int width,
                                           int height, FrameOutput*& output,
                                           std::string& error) {
  // The frame in the window's own layout where the drawing supports it,
  // so that an unscaled frame is copied as it is.
  Uint32 format = SDL_PIXELFORMAT_RGB888;
  if (SDL_Surface* target = SDL_GetWindowSurface(window)) {
    if (target->format->format == SDL_PIXELFORMAT_ARGB8888) {
      format = SDL_PIXELFORMAT_ARGB8888;
    }
  }
  SDL_Surface* frame =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format);
  if (!frame) {
    error = std::string("cannot make the frame (") + SDL_GetError() + ")";
    return nullptr;
  }
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(frame);
  if (!renderer) {
    error = std::string("cannot draw the frame (") + SDL_GetError() + ")";
    SDL_FreeSurface(frame);
    return nullptr;
  }
  auto impl = std::make_unique<Graphics::Impl>(renderer, frame, width, height);
  auto surfaceOutput = std::make_unique<SurfaceOutput>(window, *impl);
  output = surfaceOutput.get();
  impl->output = std::move(surfaceOutput);
  return std::make_unique<Graphics>(std::move(impl));
}

}  // namespace

std::unique_ptr<Graphics> createWindowGraphics(SDL_Window* window,
                                               RendererKind kind, int width,
                                               int height, FrameOutput*& output,
                                               std::string& error) {
  if (kind == RendererKind::SOFTWARE) {
    return softwareGraphics(window, width, height, output, error);
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(
      window, -1,
      kind == RendererKind::ACCELERATED ? SDL_RENDERER_ACCELERATED : 0);
  if (!renderer) {
    error = std::string("cannot draw into the window (") + SDL_GetError() + ")";
    return nullptr;
  }
  SDL_RendererInfo info;
  const bool software = SDL_GetRendererInfo(renderer, &info) != 0 ||
                        (info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
                        (info.flags & SDL_RENDERER_TARGETTEXTURE) == 0;
  SDL_Texture* frame = nullptr;
  if (!software) {
    frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                              SDL_TEXTUREACCESS_TARGET, width, height);
  }
  if (!frame || SDL_SetRenderTarget(renderer, frame) != 0) {
    // SDL's software renderer (asked for by name, or all SDL could make)
    // draws the frame into a surface of its own instead.
    if (frame) SDL_DestroyTexture(frame);
    SDL_DestroyRenderer(renderer);
    return softwareGraphics(window, width, height, output, error);
  }
  SDL_SetTextureScaleMode(frame, SDL_ScaleModeLinear);
  SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
  auto impl =
      std::make_unique<Graphics::Impl>(renderer, nullptr, width, height);
  auto textureOutput =
      std::make_unique<TextureOutput>(renderer, frame, Size{width, height});
  output = textureOutput.get();
  impl->output = std::move(textureOutput);
  return std::make_unique<Graphics>(std::move(impl));
}

}  // namespace platform
