#pragma once
// The backend tests use: the same drawing code on an offscreen surface,
// scripted input, a clock the test sets, scripted answers to the quit
// question and a record of the sounds played. Needs no display and no
// audio device. Game controllers reach it only when a test attaches them.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/Backend.h"

namespace platform {

class Gamepads;

struct PlayedSound {
  SoundId sound;
  float volume;
};

class RecordingAudio : public Audio {
 public:
  SoundId load(const std::string& path, std::string& error) override;
  void play(SoundId sound, float volume) override;
  std::vector<std::string> paths;  // by SoundId
  std::vector<PlayedSound> played;
};

class HeadlessBackend : public Backend {
 public:
  // Returns null when the offscreen surface cannot be made.
  static std::unique_ptr<HeadlessBackend> create(int width = 512,
                                                 int height = 800);

  Graphics& graphics() override { return *graphics_; }
  InputState& input() override { return input_; }
  Audio& audio() override { return audio_; }
  // Feeds the attached pads' events, if any, into input().
  void pumpEvents() override;
  std::uint64_t millis() override { return clock; }
  // Counts the wait and moves the clock on by frameStep milliseconds; runs
  // duringWait, if set, as input arriving while the frame waits.
  void waitFrame() override;
  bool confirm(const std::string& title, const std::string& text) override;
  void showError(const std::string& title, const std::string& text) override;

  RecordingAudio& recording() { return audio_; }
  // Pads read at every pumpEvents, as the window backend reads its events;
  // null detaches them. Not owned.
  void attachGamepads(Gamepads* pads) { pads_ = pads; }

  std::uint64_t clock = 100000;
  std::uint32_t frameStep = 16;
  std::int64_t waits = 0;
  // Input that reaches the game after its screen has run and before the
  // frame ends (read by the quit test, or by the next frame).
  std::function<void()> duringWait;
  // Answers to the quit question, taken from the front; Cancel when empty.
  std::deque<bool> answers;
  // When set, the quit question is the one drawn in the window (as where
  // the system's box cannot be shown), and this runs once for every frame
  // it is shown: after it has been drawn (step 0 first), before its input
  // is read. It plays the player: press keys, click.
  std::function<void(int step)> inWindowQuestion;
  // A question still open after this many frames is given up as Cancel,
  // with an error noted: a test whose player never answers fails rather
  // than hangs.
  int questionStepLimit = 1000;
  std::vector<std::string> questions;
  std::vector<std::string> errors;

 private:
  explicit HeadlessBackend(std::unique_ptr<Graphics> graphics);
  std::unique_ptr<Graphics> graphics_;
  InputState input_;
  RecordingAudio audio_;
  Gamepads* pads_ = nullptr;
};

}  // namespace platform
