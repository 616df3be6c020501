#pragma once
// A second thread that takes half of one piece of a frame's work (the
// particles of the busiest frames, the scaling of the finished frame), so
// that machines with cores to spare use them. The caller does part 0, the
// helper part 1, and run() returns when both are done.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class HelperThread {
 public:
  HelperThread();
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  void run(const std::function<void(int part)>& part);

  // Whether the machine has cores to spare for it.
  static bool worthwhile();

 private:
  void loop();
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  bool finished_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace platform
