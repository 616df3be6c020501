/*
 * Turns pictures on a background thread and hands the results back through a list. order queues a
 * job with its own copy of the pixels, loop makes the jobs one after another, and take collects
 * what is done. One mutex guards the lists and the two flags, while the renderer and the scratch
 * buffers are used outside it by the thread alone. No job is begun before start, which take also
 * calls.
 */
#include "platform/drawing/PicturePreparer.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

Graphics::Impl::Preparer::Preparer(bool opaqueAllowed)
    : opaqueAllowed_(opaqueAllowed) {
  // Made here, used only by the preparer's thread.
  surface_ =
      SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
  renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
  // Started last, when all the members it uses are ready. Without a renderer there is no thread.
  if (renderer_) thread_ = std::thread([this] { loop(); });
}

Graphics::Impl::Preparer::~Preparer() {
  {
    // Set under the lock, so the thread cannot miss it between testing its condition and going to
    // sleep. Jobs still queued are dropped.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  scratch_.release();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

void Graphics::Impl::Preparer::order(const TurnKey& key, const Texture& source,
                                     float angle, const SDL_FPoint& centre,
                                     SDL_RendererFlip flip,
                                     const SDL_FRect& dst) {
  // Without a thread a key would stay pending for good, and a take waiting for it would never
  // return.
  if (!renderer_ || source.rgba.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // A key is pending from its order until its picture is done; after that it can be ordered again.
  if (std::find(pending_.begin(), pending_.end(), key) != pending_.end()) {
    return;
  }
  pending_.push_back(key);
  jobs_.push_back({key, source.rgba, source.width, source.height, angle, centre,
                   flip, dst});
  if (started_) wake_.notify_one();
}

void Graphics::Impl::Preparer::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) return;
  started_ = true;
  wake_.notify_one();
}

std::vector<std::pair<Graphics::Impl::TurnKey, Graphics::Impl::Captured>>
Graphics::Impl::Preparer::take(const TurnKey* wait) {
  // Comes before the lock, since start takes the same mutex. It also keeps the wait below from
  // waiting on an idle thread.
  start();
  std::unique_lock<std::mutex> lock(mutex_);
  if (wait) {
    finished_.wait(lock, [&] {
      // A key that was never ordered, or is already done, is not pending and ends the wait at
      // once.
      return std::find(pending_.begin(), pending_.end(), *wait) ==
             pending_.end();
    });
  }
  return std::exchange(done_, {});
}

void Graphics::Impl::Preparer::loop() {
  // Behind the frames: where a core is short, the game's own thread
  // goes first.
  setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || (started_ && !jobs_.empty()); });
    if (stop_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // Unlocked while the picture is made, so that order and take are not held up by it.
    lock.unlock();
    Captured captured = make(job);
    lock.lock();
    // Stored before the key leaves pending_, under one lock, so whoever waited finds the result. A
    // failed job stores an empty one and ends the wait too.
    done_.emplace_back(job.key, std::move(captured));
    pending_.erase(std::find(pending_.begin(), pending_.end(), job.key));
    finished_.notify_all();
    if (jobs_.empty()) {
      // Nothing more to make (often for the whole run): the large
      // buffers go.
      scratch_.release();
      scratch_.colour = {};
      scratch_.cover = {};
      // The thread's own heap keeps what it freed unless asked.
      malloc_trim(0);
    }
  }
}

Graphics::Impl::Captured Graphics::Impl::Preparer::make(const Job& job) {
  SDL_Texture* source =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                        SDL_TEXTUREACCESS_STATIC, job.width, job.height);
  if (!source) return {};
  SDL_UpdateTexture(source, nullptr, job.rgba.data(), job.width * 4);
  SDL_SetTextureScaleMode(source, SDL_ScaleModeLinear);
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_BLEND);
  Captured captured =
      capturePixels(renderer_, scratch_, source, job.width, job.height,
                    job.angle, job.centre, job.flip, job.dst, opaqueAllowed_);
  SDL_DestroyTexture(source);
  return captured;
}

}  // namespace platform
