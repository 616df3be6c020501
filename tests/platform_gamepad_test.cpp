// Game controllers through SDL's game-controller layer, driven by SDL's
// virtual joystick: the keys each pad input stands for, the stick's dead
// zone, keyboard and pads together, plugging and unplugging, and the
// window backend's wiring.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/Gamepad.h"
#include "platform/input/InputState.h"
#include "platform/input/VirtualPad.h"
#include "platform/window/SdlBackend.h"

namespace {

using platform::Gamepads;
using platform::InputState;
using platform::PadAxis;
using platform::PadButton;
using platform::VirtualPad;
namespace vk = platform::vk;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Every key the game reads anywhere.
constexpr int WATCHED_KEYS[] = {
    vk::BACK, vk::RETURN, vk::ESCAPE,   vk::LEFT,     vk::UP,    vk::RIGHT,
    vk::DOWN, vk::KEY_S,  vk::LCONTROL, vk::RCONTROL, vk::LMENU, vk::RMENU};

// The result follows WATCHED_KEYS, not the order of pressing, and ElementsAreArray compares order
// too, so expected lists must be written in that order.
std::vector<int> heldKeys(const InputState& input) {
  std::vector<int> held;
  for (int key : WATCHED_KEYS) {
    if (input.keyDown(key)) held.push_back(key);
  }
  return held;
}

// Each press as often as it was counted, in WATCHED_KEYS order; clears the
// counts.
std::vector<int> pressedKeys(InputState& input) {
  std::vector<int> pressed;
  for (int key : WATCHED_KEYS) {
    // keyHits() is read once per key, into n, because reading it clears the count; calling it in
    // the loop condition would lose repeated presses.
    for (int n = input.keyHits(key); n > 0; --n) pressed.push_back(key);
  }
  return pressed;
}

// One change of one input. isAxis decides whether index is a PadAxis or a PadButton, and apply()
// casts it back accordingly.
struct PadInput {
  bool isAxis;
  int index;
  int value;  // an axis value, or 1 / 0 for a button down / up
};

PadInput down(PadButton b) { return {false, static_cast<int>(b), 1}; }
PadInput up(PadButton b) { return {false, static_cast<int>(b), 0}; }
PadInput tilt(PadAxis a, int value) {
  return {true, static_cast<int>(a), value};
}
PadInput stick(int value) { return tilt(PadAxis::LEFT_X, value); }

// Changes the virtual pad only; the tests look at an InputState after the pads have been polled.
void apply(VirtualPad& pad, const PadInput& in) {
  if (in.isAxis) {
    pad.setAxis(static_cast<PadAxis>(in.index), in.value);
  } else {
    pad.setButton(static_cast<PadButton>(in.index), in.value != 0);
  }
}

// Every button up, the sticks centred, the triggers out.
void rest(VirtualPad& pad) {
  // Relies on the button values running from 0 without gaps up to COUNT.
  for (int b = 0; b < static_cast<int>(PadButton::COUNT); ++b) {
    pad.release(static_cast<PadButton>(b));
  }
  for (PadAxis a :
       {PadAxis::LEFT_X, PadAxis::LEFT_Y, PadAxis::RIGHT_X, PadAxis::RIGHT_Y}) {
    pad.setAxis(a, 0);
  }
  // A trigger's rest is the low end of its range, unlike a stick's; 0 would leave it half pulled.
  pad.setAxis(PadAxis::LEFT_TRIGGER, -32768);
  pad.setAxis(PadAxis::RIGHT_TRIGGER, -32768);
}

// EXPECT is used because the ASSERT macros need a function returning void. The pointer can
// therefore come back null, and callers check it before using the pad.
std::unique_ptr<VirtualPad> plugPad() {
  std::string error;
  auto pad = VirtualPad::plug(error);
  EXPECT_NE(pad, nullptr) << error;
  return pad;
}

// Starts each test with one opened pad at hand. The pad is plugged in after start(), so it takes a
// poll before padCount() includes it. Members are destroyed in reverse order, so the virtual pad
// goes before the Gamepads that read it.
class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pads.start());
    pad = plugPad();
    ASSERT_NE(pad, nullptr);
    pads.poll(input);
    ASSERT_EQ(pads.padCount(), 1);
  }

  // Applies the inputs one by one, the pads read after each (each comes
  // in a frame of its own).
  void play(VirtualPad& on, const std::vector<PadInput>& inputs) {
    for (const PadInput& in : inputs) {
      apply(on, in);
      pads.poll(input);
    }
  }
  void play(const std::vector<PadInput>& inputs) { play(*pad, inputs); }

  Gamepads pads;
  InputState input;
  std::unique_ptr<VirtualPad> pad;
};

// held is the state after the last input, while pressed gathers the presses of the whole sequence.
// South down, up, down thus ends with UP held once, pressed twice and confirmed twice.
struct MappingCase {
  const char* what;
  std::vector<PadInput> inputs;
  std::vector<int> held;     // in WATCHED_KEYS order
  std::vector<int> pressed;  // in WATCHED_KEYS order, a key once per press
  int confirms = 0, cancels = 0;
};

TEST_F(PadTest, EachButtonAndAxisStandsForItsKeys) {
  using B = PadButton;
  // The stick has two thresholds: it takes hold beyond 8000 and lets go only further in, so 7000
  // and 6500 keep a hold and 6000 ends it. That is why -8500, -7000, -8500, -6500, -9000 counts as
  // one press. Two inputs of the pad that share a key also make one press, and the key stays held
  // until both are released. Left and right do not cancel each other.
  const MappingCase cases[] = {
      {"d-pad left", {down(B::DPAD_LEFT)}, {vk::LEFT}, {vk::LEFT}},
      {"d-pad right", {down(B::DPAD_RIGHT)}, {vk::RIGHT}, {vk::RIGHT}},
      {"south: straight up, and OK", {down(B::SOUTH)}, {vk::UP}, {vk::UP}, 1},
      {"west: slanted left", {down(B::WEST)}, {vk::LCONTROL}, {vk::LCONTROL}},
      {"left shoulder: slanted left",
       {down(B::LEFT_SHOULDER)},
       {vk::LCONTROL},
       {vk::LCONTROL}},
      {"east: slanted right, and Cancel",
       {down(B::EAST)},
       {vk::RCONTROL},
       {vk::RCONTROL},
       0,
       1},
      {"right shoulder: slanted right",
       {down(B::RIGHT_SHOULDER)},
       {vk::RCONTROL},
       {vk::RCONTROL}},
      {"Back: the sound", {down(B::BACK)}, {vk::KEY_S}, {vk::KEY_S}},
      {"Start: the quit question",
       {down(B::START)},
       {vk::ESCAPE},
       {vk::ESCAPE}},
      {"buttons without a key",
       {down(B::NORTH), down(B::GUIDE), down(B::DPAD_UP), down(B::DPAD_DOWN),
        down(B::LEFT_STICK), down(B::RIGHT_STICK)},
       {},
       {}},
      {"stick full left", {stick(-32768)}, {vk::LEFT}, {vk::LEFT}},
      {"stick full right", {stick(32767)}, {vk::RIGHT}, {vk::RIGHT}},
      {"stick at the dead zone's edges", {stick(-8000), stick(8000)}, {}, {}},
      {"stick just past it, left", {stick(-8001)}, {vk::LEFT}, {vk::LEFT}},
      {"stick just past it, right", {stick(8001)}, {vk::RIGHT}, {vk::RIGHT}},
      {"stick eased back to 7000 still holds",
       {stick(9000), stick(7000)},
       {vk::RIGHT},
       {vk::RIGHT}},
      {"stick back to 6000 lets go",
       {stick(9000), stick(6000)},
       {},
       {vk::RIGHT}},
      {"stick wobbling at the edge presses once",
       {stick(-8500), stick(-7000), stick(-8500), stick(-6500), stick(-9000)},
       {vk::LEFT},
       {vk::LEFT}},
      {"stick flipped across",
       {stick(-20000), stick(20000)},
       {vk::RIGHT},
       {vk::LEFT, vk::RIGHT}},
      {"other axes and the triggers",
       {tilt(PadAxis::LEFT_Y, -32768), tilt(PadAxis::RIGHT_X, 32767),
        tilt(PadAxis::RIGHT_Y, 32767), tilt(PadAxis::LEFT_TRIGGER, 32767),
        tilt(PadAxis::RIGHT_TRIGGER, 32767)},
       {},
       {}},
      {"d-pad and stick: one hold, one press",
       {down(B::DPAD_LEFT), stick(-32768), up(B::DPAD_LEFT)},
       {vk::LEFT},
       {vk::LEFT}},
      {"west and shoulder: one hold, one press",
       {down(B::WEST), down(B::LEFT_SHOULDER), up(B::WEST)},
       {vk::LCONTROL},
       {vk::LCONTROL}},
      {"south twice",
       {down(B::SOUTH), up(B::SOUTH), down(B::SOUTH)},
       {vk::UP},
       {vk::UP, vk::UP},
       2},
      {"every fire button",
       {down(B::SOUTH), down(B::WEST), down(B::EAST)},
       {vk::UP, vk::LCONTROL, vk::RCONTROL},
       {vk::UP, vk::LCONTROL, vk::RCONTROL},
       1,
       1},
      {"both directions",
       {down(B::DPAD_LEFT), stick(32767)},
       {vk::LEFT, vk::RIGHT},
       {vk::LEFT, vk::RIGHT}},
  };
  // All cases run on the same pad and InputState, so each must end at rest with its press counts
  // read out; anything left over would show up in the next case.
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.what);
    play(c.inputs);
    EXPECT_THAT(heldKeys(input), ElementsAreArray(c.held));
    EXPECT_THAT(pressedKeys(input), ElementsAreArray(c.pressed));

    // Back at rest, the pad holds and presses nothing.
    rest(*pad);
    pads.poll(input);
    EXPECT_THAT(heldKeys(input), IsEmpty()) << "after letting go";
    EXPECT_THAT(pressedKeys(input), IsEmpty()) << "after letting go";

    // The same with a question open: its answers, and nothing for the game.
    input.openQuestion();
    play(c.inputs);
    int confirms = 0, cancels = 0;
    // Only the pad's answers are counted. Inputs such as the d-pad have zero for both, so an
    // answer from a button that should give none fails the case as well.
    for (const platform::QuestionInput& in : input.takeQuestionInput()) {
      confirms += in.kind == platform::QuestionInput::Kind::PAD_CONFIRM;
      cancels += in.kind == platform::QuestionInput::Kind::PAD_CANCEL;
    }
    EXPECT_EQ(confirms, c.confirms);
    EXPECT_EQ(cancels, c.cancels);
    // The question is closed while the pad's inputs are still as the case left them. A button that
    // went down for the question must not turn into a held key or a press for the game once it
    // closes.
    input.closeQuestion();
    EXPECT_THAT(heldKeys(input), IsEmpty()) << "held for the question";
    EXPECT_THAT(pressedKeys(input), IsEmpty()) << "pressed for the question";
    // The releases are polled after closing, so that the next case's first press is a new one and
    // not the continuation of this hold.
    rest(*pad);
    pads.poll(input);
  }
}

TEST_F(PadTest, KeyboardAndPadHoldTheSameKeyIndependently) {
  input.pressKey(vk::LEFT);
  play({down(PadButton::DPAD_LEFT), up(PadButton::DPAD_LEFT)});
  EXPECT_TRUE(input.keyDown(vk::LEFT)) << "the keyboard still holds it";
  play({stick(-32768)});
  input.releaseKey(vk::LEFT);
  EXPECT_TRUE(input.keyDown(vk::LEFT)) << "the stick still holds it";
  play({stick(0)});
  EXPECT_FALSE(input.keyDown(vk::LEFT));
  // The d-pad and the stick each count a press although the keyboard is already holding LEFT. This
  // differs from two inputs of one pad, where the second adds no press while the first holds.
  EXPECT_EQ(input.keyHits(vk::LEFT), 3) << "one key press, two pad presses";
}

TEST_F(PadTest, AnyOfSeveralPadsSteersAndUnpluggingOneKeepsTheOther) {
  std::unique_ptr<VirtualPad> second = plugPad();
  ASSERT_NE(second, nullptr);
  pads.poll(input);
  ASSERT_EQ(pads.padCount(), 2);

  play(*pad, {down(PadButton::SOUTH), stick(-32768)});
  play(*second, {down(PadButton::SOUTH), down(PadButton::DPAD_RIGHT)});
  // Both pads hold UP here, but only the first holds LEFT and only the second RIGHT, so unplugging
  // the first must take away LEFT alone.
  EXPECT_THAT(heldKeys(input), ElementsAreArray({vk::LEFT, vk::UP, vk::RIGHT}));

  pad->unplug();
  pads.poll(input);
  EXPECT_EQ(pads.padCount(), 1);
  EXPECT_THAT(heldKeys(input), ElementsAreArray({vk::UP, vk::RIGHT}))
      << "the second pad still holds up and right";
  // With the first pad gone, this is the last hold on UP. Had the unplugged pad's hold been kept,
  // UP would stay down.
  play(*second, {up(PadButton::SOUTH)});
  EXPECT_THAT(heldKeys(input), ElementsAreArray({vk::RIGHT}));
}

TEST_F(PadTest, UnpluggingReleasesEverythingAndAReplugWorks) {
  play({down(PadButton::EAST), down(PadButton::START), stick(30000)});
  ASSERT_THAT(heldKeys(input),
              ElementsAreArray({vk::ESCAPE, vk::RIGHT, vk::RCONTROL}));
  // RCONTROL is now held twice, by the pad's east button and by the keyboard, so the removal must
  // drop one hold without clearing the key.
  input.pressKey(vk::RCONTROL);
  // Destroying the virtual pad unplugs it; the following poll is where pads notices and releases
  // its keys.
  pad.reset();
  pads.poll(input);
  EXPECT_EQ(pads.padCount(), 0);
  EXPECT_THAT(heldKeys(input), ElementsAreArray({vk::RCONTROL}))
      << "only the keyboard's hold is left";
  input.releaseKey(vk::RCONTROL);
  // Called only to clear the counts gathered so far, so that the check at the end sees just the
  // press made after the replug.
  pressedKeys(input);

  pad = plugPad();
  ASSERT_NE(pad, nullptr);
  pads.poll(input);
  ASSERT_EQ(pads.padCount(), 1);
  play({down(PadButton::WEST)});
  EXPECT_THAT(heldKeys(input), ElementsAreArray({vk::LCONTROL}));
  EXPECT_THAT(pressedKeys(input), ElementsAreArray({vk::LCONTROL}));
}

// A removal without the releases before it (lost on the way): the pad's
// holds go with it, the keyboard's stay.
TEST_F(PadTest, RemovalWhileHoldingReleasesThePadsKeys) {
  play({down(PadButton::SOUTH), down(PadButton::EAST), stick(-32768)});
  input.pressKey(vk::RCONTROL);
  ASSERT_THAT(heldKeys(input),
              ElementsAreArray({vk::LEFT, vk::UP, vk::RCONTROL}));
  // The removal is reported directly to pads and input while three of the pad's inputs are still
  // down. No release is sent first, so the holds have to be dropped as part of handling the
  // removal.
  pad->reportRemoval(pads, input);
  EXPECT_EQ(pads.padCount(), 0);
  EXPECT_THAT(heldKeys(input), ElementsAreArray({vk::RCONTROL}))
      << "only the keyboard's hold is left";
}

TEST(PadStart, PadsPluggedBeforeTheStartAreOpened) {
  std::unique_ptr<VirtualPad> pad = plugPad();
  ASSERT_NE(pad, nullptr);
  Gamepads pads;
  InputState input;
  pad->press(PadButton::SOUTH);
  pads.poll(input);
  // Polling before start() is allowed and changes nothing, even with a pad plugged in and a button
  // down.
  EXPECT_FALSE(input.keyDown(vk::UP)) << "not started: no pads";
  ASSERT_TRUE(pads.start());
  // No poll is needed here: start() itself opens the pads already present, whereas one plugged in
  // later is counted after a poll.
  EXPECT_EQ(pads.padCount(), 1);
  pad->press(PadButton::WEST);
  pads.poll(input);
  EXPECT_TRUE(input.keyDown(vk::LCONTROL));
}

// The real window backend (on SDL's dummy video driver) opens a pad that
// was plugged in before its window, although it drops all input from
// before the window, and feeds it through its own event pump.
TEST(PadWindowBackend, PadsReachTheWindowBackendsInput) {
  // A window without a display. SDL holds back pad presses while none of
  // the program's windows has the keyboard focus, and the dummy driver's
  // window never gets it.
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  std::unique_ptr<VirtualPad> pad = plugPad();
  ASSERT_NE(pad, nullptr);
  std::string error;
  auto backend = platform::SdlBackend::create("pad", 512, 800, error);
  ASSERT_NE(backend, nullptr) << error;
  // A reference into the backend, so it must not be used after the backend is gone. Each
  // pumpEvents() below updates it.
  InputState& input = backend->input();
  // Pumped once before the press, so that SOUTH goes down after the start-up events have been
  // handled.
  backend->pumpEvents();
  pad->press(PadButton::SOUTH);
  backend->pumpEvents();
  EXPECT_TRUE(input.keyDown(vk::UP));

  std::unique_ptr<VirtualPad> second = plugPad();
  ASSERT_NE(second, nullptr);
  // This pump lets the backend take in the new pad before its button is pressed; the press is then
  // read by the next pump.
  backend->pumpEvents();
  second->press(PadButton::RIGHT_SHOULDER);
  backend->pumpEvents();
  EXPECT_TRUE(input.keyDown(vk::RCONTROL)) << "a pad plugged in later";

  pad->unplug();
  second->release(PadButton::RIGHT_SHOULDER);
  // One pump handles both ways of ending a hold: UP goes because its pad was unplugged, RCONTROL
  // because its button was released on a pad that is still plugged in.
  backend->pumpEvents();
  EXPECT_FALSE(input.keyDown(vk::UP));
  EXPECT_FALSE(input.keyDown(vk::RCONTROL));
  second->unplug();
}

}  // namespace
