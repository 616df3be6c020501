/*
 * Stands in for the machine in tests: sounds, questions and errors are recorded, and each waited
 * frame or question step moves the clock on by frameStep without sleeping. Scripted keys and
 * attached pads feed the same input state.
 */
#include "platform/backend/HeadlessBackend.h"

#include "platform/files/OggCheck.h"
#include "platform/input/Gamepad.h"
#include "platform/quit/EndSignals.h"
#include "platform/quit/QuitQuestion.h"

namespace platform {

SoundId RecordingAudio::load(const std::string& path, std::string& error) {
  if (!checkOggVorbis(path, error)) return -1;
  paths.push_back(path);
  // The id is the file's index in paths: the first good load gives 0, and a failed one uses up no
  // id.
  return static_cast<SoundId>(paths.size() - 1);
}

void RecordingAudio::play(SoundId sound, float volume) {
  played.push_back({sound, volume});
}

std::unique_ptr<HeadlessBackend> HeadlessBackend::create(int width,
                                                         int height) {
  auto graphics = Graphics::createOffscreen(width, height);
  if (!graphics) return nullptr;
  return std::unique_ptr<HeadlessBackend>(
      new HeadlessBackend(std::move(graphics)));
}

HeadlessBackend::HeadlessBackend(std::unique_ptr<Graphics> graphics)
    : graphics_(std::move(graphics)) {}

void HeadlessBackend::pumpEvents() {
  if (pads_ != nullptr) pads_->poll(input_);
}

void HeadlessBackend::waitFrame() {
  ++waits;
  clock += frameStep;
  // Runs after the clock has moved, so the callback already sees the new time.
  if (duringWait) duringWait();
}

bool HeadlessBackend::confirm(const std::string& title,
                              const std::string& text) {
  questions.push_back(title + ": " + text);
  if (inWindowQuestion) {
    struct Unanswered {};
    int step = 0;
    try {
      return askInWindow(
          *graphics_, input_, title, text,
          [&] {
            // Throwing is how this callback leaves askInWindow. With a limit of 2, steps 0 and 1
            // run and the third call throws.
            if (step >= questionStepLimit) throw Unanswered{};
            clock += frameStep;
            inWindowQuestion(step++);
            pumpEvents();  // the attached pads, as the window backend does
            doQuestionWork();
          },
          endSignalled);
    } catch (const Unanswered&) {
      errors.push_back("the quit question was not answered in " +
                       std::to_string(step) + " frames");
      return false;
    }
  }
  // A scripted answer takes no frames, so the work runs just once, even when no answer is left.
  doQuestionWork();
  if (answers.empty()) return false;
  bool answer = answers.front();
  answers.pop_front();
  return answer;
}

void HeadlessBackend::showError(const std::string& title,
                                const std::string& text) {
  errors.push_back(title + ": " + text);
}

}  // namespace platform
