#pragma once
// Recorded input of a headless game: the seed, then for every frame the
// clock it starts at and the input that arrived before it, with the
// checksum of the match state after it. A recording replays to the same
// game frame by frame.
#include <cstdint>
#include <string>
#include <vector>

#include "replay/StateChecksum.h"
#include "platform/backend/HeadlessBackend.h"

namespace headless {

// One piece of input that arrives between two frames.
struct InputEvent {
  enum Kind : char {
    KEY_DOWN = 'K',
    KEY_UP = 'k',
    MOVE = 'M',
    BUTTON_DOWN = 'B',
    BUTTON_UP = 'b',
    TYPE = 'T',    // one UTF-16 code unit
    ANSWER = 'Q',  // the next answer to the quit question: 1 OK, 0 Cancel
    CLOSE = 'C',   // the window's close box
  };
  Kind kind;
  int a = 0;
  int b = 0;
  bool operator==(const InputEvent &) const = default;
};

struct FrameScript {
  std::uint32_t clock = 0;
  std::vector<InputEvent> events;
};

void applyEvent(platform::HeadlessBackend &backend, const InputEvent &event);

using ::stateChecksum;

struct Recording {
  std::uint64_t seed = 0;
  std::vector<FrameScript> frames;
  std::vector<std::uint32_t> checksums;  // one per frame, after it ran

  std::string toText() const;
  // False with a message naming the line on a malformed recording.
  bool fromText(const std::string &text, std::string &error);
};

struct ReplayResult {
  std::int64_t framesRun = 0;
  // The first frame whose checksum differs from the recorded one; -1 when
  // every frame matched.
  std::int64_t firstMismatch = -1;
  std::uint32_t expected = 0, actual = 0;
  std::string endState;  // MatchObserver::endState after the last frame
};

// Starts a game on the data folder with the recording's seed and plays the
// recorded frames. False with `error` set when the game cannot start.
bool replay(const std::string &dataFolder, const Recording &recording,
            ReplayResult &result, std::string &error);

// Watches the game after every frame: counts and a log of the moments that
// matter (plannings, battles, defeats, menus, names), the same whether the
// game is played or replayed.
class MatchObserver {
 public:
  void afterFrame();

  std::int64_t frames = 0;
  std::int64_t matches = 0;  // started from the menu
  std::int64_t games = 0;    // level 1 begun
  std::int64_t levelsWon = 0;
  std::int64_t levelsLost = 0;
  std::int32_t highestLevel = 0;
  std::int64_t battles = 0;
  std::size_t largestFleet = 0;
  std::int32_t largestBudget = 0;
  std::int64_t seatSwaps = 0;
  std::int64_t nameChanges = 0;
  std::int64_t soundSwitches = 0;
  std::size_t mostObjects = 0;  // ships + shots + effects + particles at once

  // One line per event, prefixed with the frame number.
  const std::vector<std::string> &log() const { return log_; }
  // The log followed by the final match state, as the expected-state file
  // of a recording holds it.
  std::string endState() const;

 private:
  void note(const std::string &line);
  bool started_ = false;
  int screen_ = 0;
  std::string attacker_, defender_;
  std::int32_t sound_ = 0;
  std::vector<std::string> log_;
};

}  // namespace headless
