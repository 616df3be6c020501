#include "computer/ComputerSeats.h"

#include <chrono>
#include <optional>
#include <random>

#include "battle/BattleScreen.h"
#include "computer/ComputerAttacker.h"
#include "computer/ComputerDefender.h"
#include "computer/Controls.h"
#include "core/GameState.h"
#include "core/Services.h"

using platform::InputRecord;

namespace {

// What the computer holds in this frame.
enum class Role { NONE, ATTACKER, DEFENDER, DEMO_MENU, DEMO_RESULT };

struct Seats {
  platform::InputState gameInput;
  bool active = false;
  Controls hands;
  Role role = Role::NONE;
  std::optional<ComputerAttacker> attacker;
  std::optional<ComputerDefender> defender;
  std::mt19937_64 seeds{0x5eedc0de};
  std::int32_t plannedLevel = -1;  // the planning the attacker began

  // Both seats the computer's: the menu and result screen's pointer.
  int idleFrames = 0;
  int demoStep = 0;
  int resultsInMatch = 0;

  std::vector<InputRecord> handsThisFrame;
  ComputerThinking thinking;
};

Seats& seats() {
  static Seats value;
  return value;
}

Role roleNow() {
  const bool both =
      match.attackerComputer != PERSON && match.defenderComputer != PERSON;
  switch (match.screenState) {
    case PLANNING:
      return match.attackerComputer != PERSON ? Role::ATTACKER : Role::NONE;
    case BATTLE:
      return match.defenderComputer != PERSON ? Role::DEFENDER : Role::NONE;
    case MENU:
      return both ? Role::DEMO_MENU : Role::NONE;
    case RESULT:
      return both ? Role::DEMO_RESULT : Role::NONE;
    default:
      return Role::NONE;
  }
}

// Whether the computer's role holds what the record changes.
bool held(Role role, const InputRecord& r) {
  using K = InputRecord::Kind;
  switch (role) {
    case Role::ATTACKER:
      return r.kind == K::MOVE || r.kind == K::BUTTON_DOWN ||
             r.kind == K::BUTTON_UP;
    case Role::DEFENDER:
      return ((r.kind == K::KEY_DOWN || r.kind == K::KEY_UP) &&
              isGunKey(r.a)) ||
             ((r.kind == K::PAD_DOWN || r.kind == K::PAD_UP) && isGunKey(r.b));
    default:
      return false;
  }
}

void playIn(Seats& s) {
  for (const InputRecord& r : s.hands.takeFrame()) {
    s.gameInput.apply(r);
    s.handsThisFrame.push_back(r);
  }
}

void activate(Seats& s, platform::InputState& person) {
  // The game goes on from what the person holds and has pressed so far.
  s.gameInput = person;
  s.gameInput.setRecording(false);
  person.setRecording(true);
  (void)person.takeRecorded();
  useGameInput(&s.gameInput);
  s.active = true;
  s.role = Role::NONE;
}

// The person's presses so far are passed on to the game's input and read
// there: none of them may act a second time once the game is back on the
// person's input. Escape stays: the shell reads it from the person's input
// itself, every frame.
void forgetPassedPresses(platform::InputState& person) {
  for (int key = 0; key < platform::InputState::KEY_COUNT; ++key)
    if (key != platform::vk::ESCAPE) (void)person.keyHits(key);
  for (int button : {0, 1, 2}) (void)person.mouseHits(button);
  while (person.nextChar() != 0) {
  }
}

void deactivate(Seats& s, platform::InputState& person) {
  s.hands.releaseAll();
  (void)s.hands.takeFrame();
  if (gameInputOverride() == &s.gameInput) useGameInput(nullptr);
  // What the person pressed since the last frame was not passed on: it
  // still counts, now on the person's own input (the rest was forgotten as
  // it was passed on).
  person.setRecording(false);
  s.active = false;
  s.role = Role::NONE;
  s.attacker.reset();
  s.defender.reset();
}

// A click the way a hand makes it: the pointer glides to the button, the
// button is pressed, held a few frames and let go.
bool demoClick(Seats& s, int x, int y) {
  Controls& hands = s.hands;
  const int step = s.demoStep++;
  if (step < 20) {
    const float t = static_cast<float>(step + 1) / 20.0f;
    const int fromX = hands.mouseX(), fromY = hands.mouseY();
    hands.moveMouse(fromX + static_cast<int>((x - fromX) * t),
                    fromY + static_cast<int>((y - fromY) * t));
    return false;
  }
  if (step == 20) {
    hands.moveMouse(x, y);
    hands.pressButton();
    return false;
  }
  if (step >= 24) {
    hands.releaseButton();
    return true;
  }
  return false;
}

void playDemo(Seats& s, bool personActed) {
  if (personActed) {
    // The person reached for the controls: wait for them to be done.
    s.idleFrames = 0;
    s.demoStep = 0;
    s.hands.releaseAll();
    return;
  }
  if (++s.idleFrames < DEMO_WAIT_FRAMES) return;
  if (s.role == Role::DEMO_MENU) {
    if (demoClick(s, halfWidth, layoutPosition(screenHeight, 0.3f))) {
      s.idleFrames = 0;
      s.demoStep = 0;
    }
    return;
  }
  // One swap, so that each plays both seats; then the menu.
  const bool swap = s.resultsInMatch % 2 == 1;
  const float y = swap ? 0.6f : 0.8f;
  if (demoClick(s, halfWidth, layoutPosition(screenHeight, y))) {
    s.idleFrames = 0;
    s.demoStep = 0;
  }
}

}  // namespace

const ComputerThinking& computerThinking() { return seats().thinking; }

const std::vector<InputRecord>& computerHandsThisFrame() {
  return seats().handsThisFrame;
}

void seedComputer(std::uint64_t seed) {
  Seats& s = seats();
  if (gameInputOverride() == &s.gameInput) useGameInput(nullptr);
  s = Seats{};
  s.seeds.seed(seed);
}

void computerFrame(platform::InputState& person) {
  Seats& s = seats();
  s.handsThisFrame.clear();
  const bool wanted =
      match.attackerComputer != PERSON || match.defenderComputer != PERSON;
  if (!wanted) {
    if (s.active) deactivate(s, person);
    return;
  }
  // Another part of the game (a network match) may have taken the input
  // meanwhile: start again from the person's.
  if (!s.active || gameInputOverride() != &s.gameInput) activate(s, person);

  // The computer's thinking: from here to its last move of the frame.
  const auto started = std::chrono::steady_clock::now();
  const Role role = roleNow();
  if (role != s.role) {
    // The computer leaves what it held; the person's pointer is where the
    // person left it.
    s.hands.releaseAll();
    playIn(s);
    if (s.role == Role::ATTACKER || s.role == Role::DEMO_MENU ||
        s.role == Role::DEMO_RESULT) {
      s.gameInput.moveMouse(person.mouseX(), person.mouseY());
    }
    if (role == Role::DEFENDER) {
      // Keys the person held into the battle are the computer's now.
      for (int key = 0; key < platform::InputState::KEY_COUNT; ++key)
        if (isGunKey(key)) s.gameInput.releaseKey(key);
      for (int pad = 0; pad < platform::InputState::PAD_LIMIT; ++pad)
        s.gameInput.releasePad(pad);
      s.defender.emplace(match.defenderComputer, s.seeds());
      s.defender->begin();
    }
    if (role == Role::ATTACKER) {
      s.gameInput.releaseButton(0);
      s.gameInput.releaseButton(1);
    }
    if (role == Role::DEMO_RESULT) ++s.resultsInMatch;
    if (role == Role::DEMO_MENU) s.resultsInMatch = 0;
    s.idleFrames = 0;
    s.demoStep = 0;
    s.role = role;
  }
  // A new planning (the next level) without leaving the seat.
  if (role == Role::ATTACKER && s.plannedLevel != match.level) {
    s.attacker.emplace(match.attackerComputer, s.seeds());
    s.attacker->begin();
    s.plannedLevel = match.level;
  }
  if (role != Role::ATTACKER) s.plannedLevel = -1;

  bool personActed = false;
  for (const InputRecord& r : person.takeRecorded()) {
    if (held(role, r)) continue;
    if (r.kind != InputRecord::Kind::TYPE) personActed = true;
    s.gameInput.apply(r);
  }
  forgetPassedPresses(person);

  switch (role) {
    case Role::ATTACKER:
      s.attacker->play(s.hands);
      break;
    case Role::DEFENDER:
      s.defender->play(s.hands);
      break;
    case Role::DEMO_MENU:
    case Role::DEMO_RESULT:
      playDemo(s, personActed);
      break;
    case Role::NONE:
      break;
  }
  if (role == Role::ATTACKER || role == Role::DEFENDER) {
    const std::int64_t nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now() - started)
            .count();
    ++s.thinking.frames;
    s.thinking.totalNanos += nanos;
    if (nanos > s.thinking.worstNanos) s.thinking.worstNanos = nanos;
  }
  playIn(s);
}
