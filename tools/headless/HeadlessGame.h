#pragma once
// A whole game on the headless backend, for tests, benchmarks and tools:
// a fresh folder whose D/ links to the generated data files (so nothing
// touches the build's own settings file), the real start-up, and frames
// driven through the same function the real loop calls. Everything is
// undone on destruction.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/backend/HeadlessBackend.h"
#include "platform/input/InputState.h"

namespace headless {

class HeadlessGame {
 public:
  // Null with `error` set when the folder, the offscreen surface or the
  // start-up fails. The random generator is seeded with `seed`, so every
  // run with the same input plays the same game.
  static std::unique_ptr<HeadlessGame> start(const std::string& dataFolder,
                                             std::uint64_t seed,
                                             std::string& error);
  // The same on another backend (a real window, for measurements there);
  // backend() must not be used then.
  static std::unique_ptr<HeadlessGame> start(
      const std::string& dataFolder, std::uint64_t seed, std::string& error,
      std::unique_ptr<platform::Backend> backend);
  ~HeadlessGame();
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  platform::HeadlessBackend& backend() { return *headless_; }
  platform::InputState& keys() { return backend_->input(); }
  platform::Graphics& graphics() { return backend_->graphics(); }

  // One pass of the real frame loop.
  void frame();
  void frames(int count);
  // Press and release between two frames, then run one frame.
  void clickAt(int x, int y);
  void tapKey(int vk);

  const std::filesystem::path& folder() const { return folder_; }
  // Set when the game asked to end the program (it does not exit).
  bool programEnded = false;

 private:
  HeadlessGame() = default;
  std::unique_ptr<platform::Backend> backend_;
  platform::HeadlessBackend* headless_ = nullptr;
  std::filesystem::path folder_;
  std::filesystem::path previousFolder_;
};

}  // namespace headless
