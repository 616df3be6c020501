// Shield flashes and explosions: their frames and pace, additive layers,
// sounds, and the flash's hold on a destroyed ship.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "battle/ShieldFlash.h"
#include "battle/Ship.h"
#include "core/DrawHelpers.h"
#include "effects/Explosion.h"
#include "effects/Particle.h"

namespace {
using platform::BlendMode;
}  // namespace

// Puts the game into a battle at a fixed clock time. The tests then call create and updateAll
// themselves and move the clock by hand, so that only the effects they update are drawn and each
// step falls in a known pass.
class FlashExplosionTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    setClock(100000.0f);
    match.screenState = BATTLE;
  }

  Ship& addShip(float x, float y) {
    Ship::spawnShip(2, 0, 0);
    // The new ship is the last in the list, so earlier ships do not matter. The list may drop it
    // later, and the reference is good only while something still holds the ship.
    Ship& ship = *match.ships.snapshot().back();
    ship.x = x;
    ship.y = y;
    return ship;
  }

  void nextFrame() { setClock(frameInput.frameClock + 16.0f); }

  // Number of lit pixels in the size x size square centred on (x, y).
  int litPixels(float x, float y, int size) {
    int lit = 0;
    // The upper bound is left out: size 32 covers offsets -16 to 15. square() walks the same
    // offsets, row by row.
    for (int dy = -size / 2; dy < size / 2; ++dy) {
      for (int dx = -size / 2; dx < size / 2; ++dx) {
        if (pixel(static_cast<int>(x) + dx, static_cast<int>(y) + dy) != 0) {
          ++lit;
        }
      }
    }
    return lit;
  }

  // Each channel of a square after one additive drawing of the frame.
  std::vector<std::uint32_t> oneLayer(platform::ImageId image, int frame, int x,
                                      int y, int size) {
    // On a cleared frame the square holds this one layer and nothing else, which stacked() needs
    // to multiply it.
    graphics().clear();
    setDrawStyle(255, 1.0f, 0.0f);
    graphics().setBlend(BlendMode::ADDITIVE);
    graphics().drawImage(image, frame, static_cast<float>(x),
                         static_cast<float>(y));
    graphics().setBlend(BlendMode::ALPHA);
    return square(x, y, size);
  }

  std::vector<std::uint32_t> square(int x, int y, int size) {
    std::vector<std::uint32_t> out;
    for (int dy = -size / 2; dy < size / 2; ++dy) {
      for (int dx = -size / 2; dx < size / 2; ++dx) {
        out.push_back(pixel(x + dx, y + dy));
      }
    }
    return out;
  }

  // The square as `layers` additive drawings of `single` would leave it.
  static std::vector<std::uint32_t> stacked(
      const std::vector<std::uint32_t>& single, int layers) {
    std::vector<std::uint32_t> out;
    int unsaturated = 0;
    for (std::uint32_t p : single) {
      std::uint32_t sum = 0;
      for (int shift : {16, 8, 0}) {
        std::uint32_t channel = (p >> shift) & 0xFF;
        // Counts the channels that can tell one layer count from another. With 6 layers, 40 gives
        // 240 and counts; 43 would give 258, is cut to 255 and could look the same with 5 layers.
        if (channel > 0 && channel * layers < 255) ++unsaturated;
        sum |= std::min<std::uint32_t>(255, channel * layers) << shift;
      }
      out.push_back(sum);
    }
    EXPECT_GT(unsaturated, 50) << "the comparison must see the layer count";
    return out;
  }

  std::vector<std::string> soundsSince(std::size_t mark) {
    std::vector<std::string> all = soundsPlayed();
    // The mark is the number of sounds played before the step under test, so what follows it is
    // what that step added.
    return {all.begin() + static_cast<long>(mark), all.end()};
  }
};

TEST_F(FlashExplosionTest, FlashShowsFramesOneToFiveFourFramesEach) {
  Ship& ship = addShip(100.0f, 100.0f);
  ShieldFlash::create(ship, 0);
  const ShieldFlash& flash = *match.shieldFlashes.snapshot()[0];
  EXPECT_EQ(flash.frame, 0);
  EXPECT_EQ(flash.stepTimer.interval, 50);

  // Stepped in the pass of the frame that made it: frame 0 never shows.
  std::vector<int> shown;
  // The limit of 100 ends the loop if a flash never goes away; the comparison below then fails
  // instead of the test hanging.
  while (!match.shieldFlashes.empty() && shown.size() < 100) {
    ShieldFlash::updateAll();
    // The reference is read only while the list still holds the flash.
    if (!match.shieldFlashes.empty()) shown.push_back(flash.frame);
    nextFrame();
  }
  std::vector<int> expected;
  // Four passes each, because at 16 ms a pass the interval of 50 is first exceeded after 64 ms.
  for (int frame = 1; frame <= 5; ++frame)
    expected.insert(expected.end(), 4, frame);
  EXPECT_EQ(shown, expected);
}

TEST_F(FlashExplosionTest, ExplosionShowsFramesOneToSixAtItsOwnPace) {
  struct Case {
    std::int32_t interval;
    std::size_t passesPerFrame;  // at 16 ms per frame
  };
  // The values sit on both sides of the steps: the elapsed time must exceed the interval, not just
  // reach it. At 31 the second pass, 32 ms, is enough; at 32 it takes a third, 48 ms; at 48 a
  // fourth, 64 ms.
  for (const Case& c : {Case{30, 2}, Case{31, 2}, Case{32, 3}, Case{47, 3},
                        Case{48, 4}, Case{60, 4}}) {
    SCOPED_TRACE(::testing::Message() << "interval " << c.interval);
    match.explosions.clear();
    Explosion::create(200, 300);
    Explosion& explosion = *match.explosions.snapshot()[0];
    // Replaces the randomly drawn pace before the first update, so that the whole run keeps to the
    // case's interval.
    explosion.stepTimer.interval = c.interval;
    std::vector<int> shown;
    while (!match.explosions.empty() && shown.size() < 100) {
      Explosion::updateAll();
      if (!match.explosions.empty()) shown.push_back(explosion.frame);
      nextFrame();
    }
    std::vector<int> expected;
    for (int frame = 1; frame <= 6; ++frame) {
      expected.insert(expected.end(), c.passesPerFrame, frame);
    }
    EXPECT_EQ(shown, expected);
  }
}

TEST_F(FlashExplosionTest, ExplosionBurstsAndPlaysItsSoundWhenSoundIsOn) {
  // Only the sound depends on the setting; the burst and the explosion are checked both times.
  for (std::int32_t soundOn : {1, 0}) {
    SCOPED_TRACE(::testing::Message() << "sound " << soundOn);
    match.soundEffectsOn = soundOn;
    match.particles.clear();
    match.explosions.clear();
    std::size_t mark = soundsPlayed().size();
    Explosion::create(123, -45);
    EXPECT_EQ(soundsSince(mark), soundOn ? std::vector<std::string>{"D/ex.ogg"}
                                         : std::vector<std::string>{});
    std::vector<Particle*> burst = match.particles.snapshot();
    ASSERT_EQ(burst.size(), 26u);
    // Three separate draws: every pair of channels differs somewhere.
    bool redGreen = false, greenBlue = false, redBlue = false;
    for (const Particle* p : burst) {
      EXPECT_EQ(p->x, 123.0f);
      EXPECT_EQ(p->y, -45.0f);
      EXPECT_EQ(p->speed, 3.5f);
      // Holds only for whole-number angles, as the cast to int drops any fraction.
      EXPECT_EQ(p->angle, static_cast<float>(static_cast<int>(p->angle)));
      EXPECT_GE(p->angle, 0.0f);
      EXPECT_LE(p->angle, 360.0f);
      for (int channel : {p->red, p->green, p->blue}) {
        EXPECT_GE(channel, 128);
        EXPECT_LE(channel, 200);
      }
      // Gathered over the whole burst, since a single particle may have two equal channels by
      // chance.
      redGreen = redGreen || p->red != p->green;
      greenBlue = greenBlue || p->green != p->blue;
      redBlue = redBlue || p->red != p->blue;
    }
    EXPECT_TRUE(redGreen && greenBlue && redBlue);
    ASSERT_EQ(match.explosions.size(), 1u);
    const Explosion& e = *match.explosions.snapshot()[0];
    EXPECT_EQ(e.x, 123);
    EXPECT_EQ(e.y, -45);
    EXPECT_EQ(e.frame, 0);
  }
}

TEST_F(FlashExplosionTest, ExpiredParticlesLeaveNothingInTheBlock) {
  // A burst every 4 frames for 40 frames, each particle living 20: every
  // walk removes some while others live on, and at the end all are gone.
  for (int frame = 0; frame < 60; ++frame) {
    if (frame < 40 && frame % 4 == 0) {
      // Bursts fall on frames 0, 4 and so on to 36, ten in all, so 100 particles are made.
      for (int i = 0; i < 10; ++i) {
        Particle::create(200, 200, 36.0f * i, 2.0f, 150, 160, 170);
      }
    }
    Particle::updateAll();
    // Checked after every pass, so that removed particles do not stay stored until the list is
    // empty.
    ASSERT_EQ(match.particles.storedCount(), match.particles.size())
        << "frame " << frame;
  }
  EXPECT_TRUE(match.particles.empty());
  EXPECT_EQ(match.particles.storedCount(), 0u);
}

TEST_F(FlashExplosionTest, ExplosionPaceIsDrawnFrom30To60) {
  std::vector<std::int32_t> intervals;
  for (int i = 0; i < 300; ++i) {
    Explosion::create(0, 0);
    // The explosions are never updated here, so the list grows and the newest is at the back.
    intervals.push_back(match.explosions.snapshot().back()->stepTimer.interval);
  }
  auto [low, high] = std::minmax_element(intervals.begin(), intervals.end());
  // Both ends belong to the range. With 300 draws over 31 values, an even draw almost surely hits
  // each of them.
  EXPECT_EQ(*low, 30);
  EXPECT_EQ(*high, 60);
}

TEST_F(FlashExplosionTest, FlashSoundOnlyWhenSoundIsOn) {
  Ship& ship = addShip(100.0f, 100.0f);
  for (std::int32_t soundOn : {1, 0}) {
    match.soundEffectsOn = soundOn;
    std::size_t mark = soundsPlayed().size();
    ShieldFlash::create(ship, 0);
    EXPECT_EQ(soundsSince(mark), soundOn ? std::vector<std::string>{"D/si.ogg"}
                                         : std::vector<std::string>{});
  }
  EXPECT_EQ(match.shieldFlashes.size(), 2u);
}

TEST_F(FlashExplosionTest, FlashAddsSixLayersThenAlphaBlendAgain) {
  Ship& ship = addShip(100.0f, 120.0f);
  // Frame 1, because the first update steps a new flash from 0 to 1 before drawing it.
  std::vector<std::uint32_t> single =
      oneLayer(shieldFlashImage, 1, 100, 120, 32);
  // Without this the measured layer would stay in the picture and count as a seventh.
  graphics().clear();
  ShieldFlash::create(ship, 0);
  ShieldFlash::updateAll();
  // The ship itself is not drawn, as Ship::updateAll is not called; the square holds the flash
  // alone.
  EXPECT_EQ(square(100, 120, 32), stacked(single, 6));
  EXPECT_EQ(graphics().state().blend, BlendMode::ALPHA);
}

TEST_F(FlashExplosionTest, ExplosionAddsFourLayersThenAlphaBlendAgain) {
  std::vector<std::uint32_t> single = oneLayer(explosionImage, 1, 200, 300, 64);
  graphics().clear();
  Explosion::create(200, 300);
  // Rotation and scale as an earlier drawing might leave them. The explosion must set its own, or
  // its pixels would not match the upright, unscaled layer measured above.
  graphics().setRotation(33.0f);
  graphics().setScale(2.0f, 2.0f);
  Explosion::updateAll();
  EXPECT_EQ(square(200, 300, 64), stacked(single, 4));
  EXPECT_EQ(graphics().state().blend, BlendMode::ALPHA);
  EXPECT_EQ(graphics().state().rotation, 0.0f);
  EXPECT_EQ(graphics().state().scaleX, 1.0f);
}

TEST_F(FlashExplosionTest, FlashKeepsItsRotationAndLeavesItWhenNotDrawn) {
  Ship& ship = addShip(100.0f, 100.0f);
  ShieldFlash::create(ship, -5);
  ShieldFlash::updateAll();
  // The angle given to create is still set after the drawing; only the blend mode is put back.
  EXPECT_EQ(graphics().state().rotation, -5.0f);
  EXPECT_EQ(graphics().state().blend, BlendMode::ALPHA);

  match.shieldFlashes.snapshot()[0]->frame = 5;
  // Four steps make 64 ms, more than the interval of 50, so the next update is due to step the
  // flash.
  nextFrame();
  nextFrame();
  nextFrame();
  nextFrame();
  graphics().setRotation(33.0f);
  ShieldFlash::updateAll();  // steps past frame 5: removed, not drawn
  EXPECT_TRUE(match.shieldFlashes.empty());
  EXPECT_EQ(graphics().state().rotation, 33.0f);
  EXPECT_EQ(graphics().state().blend, BlendMode::ALPHA);
}

TEST_F(FlashExplosionTest, FlashFollowsItsShipAndOutlivesIt) {
  Ship& ship = addShip(100.0f, 100.0f);
  ship.active = true;
  ship.fireTimer.reset();
  // A weak pointer shows whether the ship is still alive without keeping it alive itself.
  std::weak_ptr<Ship> watch = ship.shared_from_this();
  ShieldFlash::create(ship, 0);
  graphics().clear();
  ShieldFlash::updateAll();
  EXPECT_GT(litPixels(100, 100, 32), 0);

  ship.y = 500.0f;
  ship.hullPoints = 0;
  Ship::updateAll();  // sinks to 500.4 and is destroyed
  ASSERT_TRUE(match.ships.empty());
  EXPECT_FALSE(watch.expired()) << "the flash holds the wreck";

  nextFrame();
  // Clears away the flash drawn at the old place, which would otherwise still count as lit there.
  graphics().clear();
  ShieldFlash::updateAll();
  EXPECT_EQ(litPixels(100, 100, 32), 0);
  EXPECT_GT(litPixels(100, 500.4f, 32), 0) << "at the ship's last centre";

  // A flash shows for 20 passes in all, so 40 are more than enough and the loop cannot run
  // forever.
  for (int i = 0; i < 40 && !match.shieldFlashes.empty(); ++i) {
    nextFrame();
    ShieldFlash::updateAll();
  }
  EXPECT_TRUE(match.shieldFlashes.empty());
  EXPECT_TRUE(watch.expired()) << "released with the flash";
}

TEST_F(FlashExplosionTest, TwoFlashesOnOneShipPlayIndependently) {
  Ship& ship = addShip(100.0f, 100.0f);
  std::size_t mark = soundsPlayed().size();
  ShieldFlash::create(ship, 0);
  ShieldFlash::updateAll();
  // These passes reach 64 ms after the first flash's step to frame 1, which brings it to frame 2
  // in the last of them.
  for (int i = 0; i < 4; ++i) {
    nextFrame();
    ShieldFlash::updateAll();
  }
  ShieldFlash::create(ship, 0);
  // The clock has not moved since the last pass: the new flash takes its first step to frame 1,
  // while the older one stays at 2.
  ShieldFlash::updateAll();
  std::vector<ShieldFlash*> flashes = match.shieldFlashes.snapshot();
  ASSERT_EQ(flashes.size(), 2u);
  EXPECT_EQ(flashes[0]->frame, 2);
  EXPECT_EQ(flashes[1]->frame, 1);
  EXPECT_EQ(soundsSince(mark),
            (std::vector<std::string>{"D/si.ogg", "D/si.ogg"}));
}
