#include "platform/threads/HelperThread.h"

namespace platform {

HelperThread::HelperThread() : thread_([this] { loop(); }) {}

HelperThread::~HelperThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool HelperThread::worthwhile() {
  // Measured on a 2-core virtual machine: the second core is taken by the
  // display server copying the frames (and the two cores share one), so
  // the helper only made frames slower there. It needs cores to spare.
  return std::thread::hardware_concurrency() >= 4;
}

void HelperThread::run(const std::function<void(int)>& part) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &part;
    finished_ = false;
  }
  wake_.notify_one();
  part(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return finished_; });
}

void HelperThread::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || job_ != nullptr; });
    if (stop_) return;
    const std::function<void(int)>* job = job_;
    job_ = nullptr;
    lock.unlock();
    (*job)(1);
    lock.lock();
    finished_ = true;
    done_.notify_one();
  }
}

}  // namespace platform
