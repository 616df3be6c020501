/*
 * Records a game as clock steps and input events, plays it back and reports where it departs from
 * the recording. A Recording goes to text and back through toText and fromText; replay() starts a
 * game with its seed, sets the clock, applies the events and runs a frame, in that order, then
 * compares checksums. MatchObserver watches the global match after a frame and turns changes into
 * counters and a log, which endState() prints along with the final state.
 */
#include "tools/headless/Replay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "battle/BattleScreen.h"
#include "battle/ShieldFlash.h"
#include "battle/Ship.h"
#include "battle/Shot.h"
#include "core/GameState.h"
#include "effects/Explosion.h"
#include "effects/Particle.h"
#include "planning/PlanningScreen.h"
#include "screens/NameEntry.h"
#include "tools/headless/HeadlessGame.h"

namespace headless {

// What a and b hold depends on the kind: a key code, a button, a character unit, a yes or no, or
// for MOVE the two coordinates. An ANSWER is merely queued in the backend, so it has to come
// before the input that raises the question, as MatchPlayer does when it sends Escape.
void applyEvent(platform::HeadlessBackend &backend, const InputEvent &event) {
  platform::InputState &keys = backend.input();
  switch (event.kind) {
    case InputEvent::KEY_DOWN:
      keys.pressKey(event.a);
      break;
    case InputEvent::KEY_UP:
      keys.releaseKey(event.a);
      break;
    case InputEvent::MOVE:
      keys.moveMouse(event.a, event.b);
      break;
    case InputEvent::BUTTON_DOWN:
      keys.pressButton(event.a);
      break;
    case InputEvent::BUTTON_UP:
      keys.releaseButton(event.a);
      break;
    case InputEvent::TYPE:
      keys.typeUnit(static_cast<char16_t>(event.a));
      break;
    case InputEvent::ANSWER:
      backend.answers.push_back(event.a != 0);
      break;
    case InputEvent::CLOSE:
      keys.requestClose();
      break;
  }
}

namespace {

const char *screenName(int screen) {
  // Indexed by screen number, so the order must follow the screen constants; a number outside the
  // table gives "?".
  static const char *const NAMES[] = {"MENU", "PLANNING", "BATTLE",
                                      "NAME_ENTRY", "RESULT", "NET_SETUP"};
  return screen >= 0 && screen < 6 ? NAMES[screen] : "?";
}

}  // namespace

// Text form, one frame a line: the clock step from the previous frame (the
// first from the "clock" line), the checksum in hex, then the events.
std::string Recording::toText() const {
  std::ostringstream out;
  out << "vortanox-replay 1\n";
  out << "seed " << seed << "\n";
  // Starting from the first frame's own clock makes the first step 0: clocks 100000, 100016 and
  // 100033 are written as "clock 100000" and the steps 0, 16 and 17.
  std::uint32_t previous = frames.empty() ? 0 : frames.front().clock;
  out << "clock " << previous << "\n";
  out << "frames " << frames.size() << "\n";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const FrameScript &frame = frames[i];
    char checksum[16];
    // A frame that has no checksum is written with 00000000, which keeps the line's second field
    // in place.
    std::snprintf(checksum, sizeof checksum, "%08x",
                  i < checksums.size() ? checksums[i] : 0u);
    // The subtraction is unsigned, so a clock that wraps past 32 bits still gives a small step,
    // and the addition in fromText wraps the same way.
    out << (frame.clock - previous) << ' ' << checksum;
    previous = frame.clock;
    for (const InputEvent &e : frame.events) {
      // The kind's value is its letter in the file, which fromText casts back; a move to 256,784
      // becomes "M256,784".
      out << ' ' << static_cast<char>(e.kind);
      if (e.kind == InputEvent::MOVE)
        out << e.a << ',' << e.b;
      else if (e.kind != InputEvent::CLOSE)
        out << e.a;
    }
    out << '\n';
  }
  return out.str();
}

// Fills this object while it reads, so after a false return the seed and frames may already be
// partly replaced and should not be used.
bool Recording::fromText(const std::string &text, std::string &error) {
  std::istringstream in(text);
  std::string line;
  std::size_t count = 0;
  std::uint32_t clock = 0;
  int lineNumber = 0;
  auto fail = [&](const std::string &what) {
    error = "line " + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  // Reads one "key value" line into whatever type value has. The line number goes up before
  // reading, so a missing line is reported under the number it would have had.
  auto header = [&](const char *key, auto &value) {
    ++lineNumber;
    std::string word;
    if (!std::getline(in, line)) return fail(std::string("missing ") + key);
    std::istringstream fields(line);
    if (!(fields >> word >> value) || word != key)
      return fail(std::string("expected ") + key);
    return true;
  };
  int version = 0;
  ++lineNumber;
  if (!std::getline(in, line) ||
      std::sscanf(line.c_str(), "vortanox-replay %d", &version) != 1 ||
      version != 1)
    return fail("not a version 1 recording");
  // The || chain reads the three lines in this fixed order and stops at the first failure, whose
  // message is then left in error.
  if (!header("seed", seed) || !header("clock", clock) ||
      !header("frames", count))
    return false;
  frames.clear();
  checksums.clear();
  while (std::getline(in, line)) {
    ++lineNumber;
    std::istringstream fields(line);
    long long step = 0;
    std::string checksum, token;
    // An empty line fails here too, so blank lines between or after the frames are refused.
    if (!(fields >> step >> checksum) || step < 0)
      return fail("expected a clock step and a checksum");
    clock += static_cast<std::uint32_t>(step);
    FrameScript frame;
    frame.clock = clock;
    while (fields >> token) {
      // Extraction with >> yields at least one character, so token[0] exists; letters outside the
      // switch below are refused.
      InputEvent e{static_cast<InputEvent::Kind>(token[0])};
      const char *rest = token.c_str() + 1;
      switch (token[0]) {
        case 'M':
          if (std::sscanf(rest, "%d,%d", &e.a, &e.b) != 2)
            return fail("bad move " + token);
          break;
        case 'C':
          break;
        case 'K':
        case 'k':
        case 'B':
        case 'b':
        case 'T':
        case 'Q':
          if (std::sscanf(rest, "%d", &e.a) != 1)
            return fail("bad event " + token);
          break;
        default:
          return fail("unknown event " + token);
      }
      frame.events.push_back(e);
    }
    frames.push_back(std::move(frame));
    checksums.push_back(
        static_cast<std::uint32_t>(std::stoul(checksum, nullptr, 16)));
  }
  // The announced count exposes a recording that was cut off at the end of a line, where the lines
  // themselves still parse.
  if (frames.size() != count)
    return fail("expected " + std::to_string(count) + " frames, found " +
                std::to_string(frames.size()));
  return true;
}

// True means that the recording ran to its end, not that it matched: a difference shows in
// result.firstMismatch. False comes from a failed start.
bool replay(const std::string &dataFolder, const Recording &recording,
            ReplayResult &result, std::string &error) {
  auto game = HeadlessGame::start(dataFolder, recording.seed, error);
  if (!game) return false;
  MatchObserver observer;
  result = ReplayResult{};
  for (std::size_t i = 0; i < recording.frames.size(); ++i) {
    const FrameScript &frame = recording.frames[i];
    game->backend().clock = frame.clock;
    for (const InputEvent &event : frame.events)
      applyEvent(game->backend(), event);
    game->frame();
    observer.afterFrame();
    ++result.framesRun;
    std::uint32_t actual = stateChecksum();
    // The first difference is kept and the run goes on, since later frames usually differ as a
    // consequence and the end state is still wanted.
    if (result.firstMismatch < 0 && i < recording.checksums.size() &&
        actual != recording.checksums[i]) {
      result.firstMismatch = static_cast<std::int64_t>(i);
      result.expected = recording.checksums[i];
      result.actual = actual;
    }
  }
  // Read while the game is alive, because its destructor clears the objects in match.
  result.endState = observer.endState();
  return true;
}

void MatchObserver::note(const std::string &line) {
  // afterFrame counts the frame before it notes anything, so entries from the first frame would
  // begin with "f1".
  std::string entry = "f";
  entry += std::to_string(frames);
  entry += ' ';
  entry += line;
  log_.push_back(std::move(entry));
}

void MatchObserver::afterFrame() {
  ++frames;
  int screen = match.screenState;
  // The first call just takes a baseline: the screen, names and sound found then are neither
  // logged nor counted as changes.
  if (!started_) {
    started_ = true;
    screen_ = screen;
    attacker_ = match.attackerName;
    defender_ = match.defenderName;
    sound_ = match.soundEffectsOn;
  }
  if (match.attackerName != attacker_ || match.defenderName != defender_) {
    // Each name must equal the other seat's former one: A / B turning into B / A is a swap, A / B
    // into C / B a name change. Swapping two equal names goes unnoticed.
    if (match.attackerName == defender_ && match.defenderName == attacker_) {
      ++seatSwaps;
      note("seats swapped: attacker " + match.attackerName);
    } else {
      ++nameChanges;
      note("names: " + match.attackerName + " / " + match.defenderName);
    }
    attacker_ = match.attackerName;
    defender_ = match.defenderName;
  }
  if (match.soundEffectsOn != sound_) {
    ++soundSwitches;
    sound_ = match.soundEffectsOn;
    note("sound " + std::to_string(sound_));
  }
  if (screen != screen_) {
    int from = screen_;
    screen_ = screen;
    switch (screen) {
      case PLANNING:
        // Menu to planning counts a match and a game, battle to planning a level won, and result
        // to planning another game in the same match. The else belongs to the second if.
        if (from == MENU) ++matches;
        if (from == BATTLE)
          ++levelsWon;
        else
          ++games;
        note("planning level " + std::to_string(match.level) + " EP " +
             std::to_string(match.epBudget) + " lives " +
             std::to_string(match.defenderLives));
        break;
      case BATTLE:
        ++battles;
        // Measured in the frame where the battle screen first shows; later losses do not lower it.
        largestFleet = std::max(largestFleet, match.ships.size());
        note("battle level " + std::to_string(match.level) + " ships " +
             std::to_string(match.ships.size()) + " EP left " +
             std::to_string(match.epBudget));
        break;
      case RESULT:
        ++levelsLost;
        note("lost level " + std::to_string(match.level) + " lives " +
             std::to_string(match.defenderLives) + " score " +
             std::to_string(match.attackerScore) + ":" +
             std::to_string(match.defenderScore) + " to beat " +
             std::to_string(match.levelToBeat));
        break;
      default:
        note(screenName(screen));
        break;
    }
  }
  // These peaks are updated after each frame, not just on a screen change, so short bursts of
  // shots and particles count.
  highestLevel = std::max(highestLevel, match.level);
  largestBudget = std::max(largestBudget, match.epBudget);
  mostObjects = std::max(mostObjects, match.ships.size() + match.shots.size() +
                                          match.shieldFlashes.size() +
                                          match.explosions.size() +
                                          match.particles.size());
}

// Holds no paths or clock times, so two runs of the same recording can be compared as strings.
std::string MatchObserver::endState() const {
  std::ostringstream out;
  for (const std::string &line : log_) out << line << "\n";
  out << "end after " << frames << " frames\n";
  out << "screen " << screenName(match.screenState) << "\n";
  out << "attacker " << match.attackerName << " score " << match.attackerScore
      << "\n";
  out << "defender " << match.defenderName << " score " << match.defenderScore
      << "\n";
  out << "level " << match.level << " to beat " << match.levelToBeat << " EP "
      << match.epBudget << " lives " << match.defenderLives << "\n";
  out << "sound " << match.soundEffectsOn << "\n";
  out << "levels won " << levelsWon << " lost " << levelsLost
      << " largest fleet " << largestFleet << "\n";
  char checksum[16];
  // The checksum of the current state comes last, so it can reveal differences that the lines
  // above do not show.
  std::snprintf(checksum, sizeof checksum, "%08x", stateChecksum());
  out << "checksum " << checksum << "\n";
  return out.str();
}

}  // namespace headless
