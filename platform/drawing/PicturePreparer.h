#pragma once
// Makes turned pictures in the background (Graphics::prepare): on a thread
// of its own with a software renderer of its own, so that a screen's first
// frame finds them ready.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/drawing/GraphicsImpl.h"

namespace platform {

class Graphics::Impl::Preparer {
 public:
  explicit Preparer(bool opaqueAllowed);
  ~Preparer();
  Preparer(const Preparer&) = delete;
  Preparer& operator=(const Preparer&) = delete;

  // Orders the turned copy of source for key, once.
  void order(const TurnKey& key, const Texture& source, float angle,
             const SDL_FPoint& centre, SDL_RendererFlip flip,
             const SDL_FRect& dst);

  // The thread starts on its work once the first frame is out, so that
  // the start-up's first frame has the machine to itself.
  void start();

  // The finished pictures; with wait, once the one of that key is among
  // them (if it was ordered).
  std::vector<std::pair<TurnKey, Captured>> take(const TurnKey* wait);

 private:
  struct Job {
    TurnKey key;
    std::vector<std::uint8_t> rgba;
    int width, height;
    float angle;
    SDL_FPoint centre;
    SDL_RendererFlip flip;
    SDL_FRect dst;
  };

  void loop();
  // The same picture as the game's renderer holds (made as makeTexture
  // makes it), turned by this renderer.
  Captured make(const Job& job);

  const bool opaqueAllowed_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  CaptureScratch scratch_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<Job> jobs_;
  std::vector<TurnKey> pending_;
  std::vector<std::pair<TurnKey, Captured>> done_;
  bool stop_ = false;
  bool started_ = false;
  std::thread thread_;
};

}  // namespace platform
