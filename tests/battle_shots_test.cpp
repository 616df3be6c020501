// Shots: creation, flight, trails and hits on ships and on the gun.
#include <algorithm>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "battle/ShieldFlash.h"
#include "battle/Ship.h"
#include "battle/Shot.h"
#include "effects/Explosion.h"
#include "effects/Particle.h"

namespace {
// Names as they appear in the sound log, which the tests compare in order of playing.
const std::string SHIP_SHOT_SOUND = "D/so1.ogg";
const std::string GUN_SHOT_SOUND = "D/so2.ogg";
const std::string SHIELD_SOUND = "D/si.ogg";
const std::string HIT_SOUND = "D/h.ogg";
const std::string EXPLOSION_SOUND = "D/ex.ogg";
using Sounds = std::vector<std::string>;
}  // namespace

// Steps the shots without running the ships' update, so ships stay exactly where a test puts them
// and a ship shot down to hull 0 remains in the list. Shot::updateAll draws a shot, moves it,
// leaves a trail particle and tests for hits, which is why start positions below are offset by one
// step of flight. The gun stands at gunX and y 736.
class ShotsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    setClock(100000.0f);
    match.screenState = BATTLE;
    match.defenderLives = 3;
    match.gunX = 256.0f;
  }

  // The ship stays inactive, as spawning leaves it. Hits do not depend on that, so the tests need
  // not activate it.
  Ship& addShip(int catalogueIndex, float x, float y) {
    Ship::spawnShip(catalogueIndex, 0, 0);
    Ship& ship = *match.ships.snapshot().back();
    ship.x = x;
    ship.y = y;
    return ship;
  }

  // Creating a shot plays its sound, so a test that wants just the sounds of the hit must take its
  // mark after this call.
  Shot& addShot(float x, float y, std::int32_t angle, std::int32_t kind) {
    Shot::create(x, y, angle, kind);
    return *match.shots.snapshot().back();
  }

  Sounds soundsSince(std::size_t mark) {
    Sounds all = soundsPlayed();
    return {all.begin() + static_cast<long>(mark), all.end()};
  }
};

TEST_F(ShotsTest, CreateAppendsInCallOrderWithTheKindsSound) {
  // Switching the sound off must silence the log without changing the shots that are created.
  for (std::int32_t soundOn : {1, 0}) {
    SCOPED_TRACE(::testing::Message() << "sound " << soundOn);
    match.shots.clear();
    match.soundEffectsOn = soundOn;
    std::size_t mark = soundsPlayed().size();
    Shot::create(10.5f, 736.0f, 95, GUN_SHOT);
    Shot::create(20.0f, 30.25f, 267, SHIP_SHOT);
    std::vector<Shot*> shots = match.shots.snapshot();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0]->x, 10.5f);
    EXPECT_EQ(shots[0]->y, 736.0f);
    EXPECT_EQ(shots[0]->angle, 95);
    EXPECT_EQ(shots[0]->kind, GUN_SHOT);
    EXPECT_EQ(shots[1]->x, 20.0f);
    EXPECT_EQ(shots[1]->y, 30.25f);
    EXPECT_EQ(shots[1]->angle, 267);
    EXPECT_EQ(shots[1]->kind, SHIP_SHOT);
    Sounds expected;
    if (soundOn) expected = {GUN_SHOT_SOUND, SHIP_SHOT_SOUND};
    EXPECT_EQ(soundsSince(mark), expected);
  }
}

// The step is speed * cos(angle) in x and -speed * sin(angle) in y, with angles in degrees. For a
// gun shot at 95 that is 4 * -0.087156 = -0.348623 and -3.984779, which leads from (100, 400) to
// (99.651377, 396.015221).
TEST_F(ShotsTest, MoveStepsAlongTheAngleByKind) {
  struct Case {
    std::int32_t kind, angle;
    float x, y;
  };
  // Gun shots 4 pixels a frame, ship shots 2; y grows downward.
  const Case cases[] = {
      {GUN_SHOT, 90, 100.0f, 396.0f},
      {GUN_SHOT, 95, 99.651377f, 396.015221f},
      {GUN_SHOT, 85, 100.348623f, 396.015221f},
      {SHIP_SHOT, 270, 100.0f, 402.0f},
      {SHIP_SHOT, 267, 99.895328f, 401.997259f},
      {SHIP_SHOT, 273, 100.104672f, 401.997259f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "angle " << c.angle);
    match.shots.clear();
    Shot& shot = addShot(100.0f, 400.0f, c.angle, c.kind);
    shot.move();
    EXPECT_NEAR(shot.x, c.x, 1e-4);
    EXPECT_NEAR(shot.y, c.y, 1e-4);
  }
}

TEST_F(ShotsTest, OnlyTheTopAndBottomEdgesEndAShot) {
  struct Case {
    const char* what;
    std::int32_t kind, angle;
    float x, y;
    bool removed;
  };
  const Case cases[] = {
      {"gun shot onto y = 0", GUN_SHOT, 90, 100.0f, 4.0f, false},
      {"gun shot past the top", GUN_SHOT, 90, 100.0f, 3.5f, true},
      {"ship shot onto y = 800", SHIP_SHOT, 270, 100.0f, 798.0f, false},
      {"ship shot past the bottom", SHIP_SHOT, 270, 100.0f, 798.5f, true},
      {"gun shot past the left edge", GUN_SHOT, 95, 0.1f, 400.0f, false},
      {"gun shot past the right edge", GUN_SHOT, 85, 511.9f, 400.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    match.shots.clear();
    // move() itself takes the shot out of the list, so the reference is not used again and just
    // the list is checked.
    addShot(c.x, c.y, c.angle, c.kind).move();
    EXPECT_EQ(match.shots.empty(), c.removed);
  }
}

TEST_F(ShotsTest, DrawnRotatedToFaceItsFlight) {
  for (std::int32_t angle : {90, 95, 270}) {
    match.shots.clear();
    addShot(100.0f, 400.0f, angle, angle == 270 ? SHIP_SHOT : GUN_SHOT);
    graphics().clear();
    Shot::updateAll();
    // The rotation is read from the graphics state left behind by the update, so the list holds a
    // single shot here. An angle of 95 gives -5 and 270 gives -180; the scale of 1 shows that a
    // downward shot is turned and not mirrored.
    EXPECT_EQ(graphics().state().rotation, static_cast<float>(90 - angle));
    EXPECT_EQ(graphics().state().scaleX, 1.0f);
    EXPECT_NE(pixel(100, 400), 0u) << "drawn where it was before the move";
  }
}

TEST_F(ShotsTest, EveryShotTrailsOneParticleAtItsTruncatedPosition) {
  struct Case {
    std::int32_t kind, angle;
    float x, y;
    float particleX, particleY;
    int angleLow, angleHigh, redLow, redHigh, green, blueLow, blueHigh;
  };
  const Case cases[] = {
      {GUN_SHOT, 90, 100.7f, 400.9f, 100, 396, 180, 360, 120, 120, 120, 200,
       255},
      {SHIP_SHOT, 270, -3.7f, 400.2f, -3, 402, 0, 180, 64, 200, 128, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind);
    match.particles.clear();
    match.shots.clear();
    // The widest range, 180 to 360, has 181 whole values. With even draws, 2000 particles miss a
    // given end with a chance of about 1 in 60000, so the exact comparisons of minimum and maximum
    // are reliable.
    constexpr int COUNT = 2000;  // enough to reach both ends of each range
    for (int i = 0; i < COUNT; ++i) addShot(c.x, c.y, c.angle, c.kind);
    Shot::updateAll();
    std::vector<Particle*> trail = match.particles.snapshot();
    ASSERT_EQ(trail.size(), static_cast<std::size_t>(COUNT));
    float angleMin = 1e9f, angleMax = -1e9f;
    int redMin = 999, redMax = -1, blueMin = 999, blueMax = -1;
    for (const Particle* p : trail) {
      ASSERT_EQ(p->x, c.particleX);
      ASSERT_EQ(p->y, c.particleY);
      ASSERT_EQ(p->speed, 0.6f);
      ASSERT_EQ(p->angle, static_cast<float>(static_cast<int>(p->angle)))
          << "whole degrees";
      ASSERT_EQ(p->green, c.green);
      angleMin = std::min(angleMin, p->angle);
      angleMax = std::max(angleMax, p->angle);
      redMin = std::min(redMin, p->red);
      redMax = std::max(redMax, p->red);
      blueMin = std::min(blueMin, p->blue);
      blueMax = std::max(blueMax, p->blue);
    }
    EXPECT_EQ(angleMin, c.angleLow);
    EXPECT_EQ(angleMax, c.angleHigh);
    EXPECT_EQ(redMin, c.redLow);
    EXPECT_EQ(redMax, c.redHigh);
    EXPECT_EQ(blueMin, c.blueLow);
    EXPECT_EQ(blueMax, c.blueHigh);
  }
}

// The limit itself is a miss: at 17.99 the shot hits, at 18 it flies on. The single shield point
// of this class absorbs the hit, so a shield flash appears and the pips become fully visible.
TEST_F(ShotsTest, GunShotHitsCloserThan18Pixels) {
  struct Case {
    float dx, dy;
    bool hit;
  };
  const Case cases[] = {{17.99f, 0, true},
                        {18.0f, 0, false},
                        {-17.99f, 0, true},
                        {0, 17.99f, true},
                        {0, 18.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.dx << ", " << c.dy);
    match.ships.clear();
    match.shots.clear();
    match.shieldFlashes.clear();
    match.shotsHit = 0;
    Ship& ship = addShip(0, 200.0f, 300.0f);
    // The shot moves 4 pixels up before the test.
    addShot(200.0f + c.dx, 304.0f + c.dy, 90, GUN_SHOT);
    Shot::updateAll();
    EXPECT_EQ(match.shotsHit, c.hit ? 1 : 0);
    EXPECT_EQ(ship.shieldPoints, c.hit ? 0 : 1);
    EXPECT_EQ(ship.pipAlpha, c.hit ? 1.0f : 0.0f);
    EXPECT_EQ(match.shieldFlashes.size(), c.hit ? 1u : 0u);
    EXPECT_EQ(match.shots.empty(), c.hit);
  }
}

// A start at 734 + dy puts the shot at 736 + dy when it is tested, so dx and dy are its exact
// offsets from the gun. A distance of 32 is already a miss.
TEST_F(ShotsTest, ShipShotHitsTheGunCloserThan32Pixels) {
  struct Case {
    float dx, dy;
    bool hit;
  };
  const Case cases[] = {{31.99f, 0, true},
                        {32.0f, 0, false},
                        {0, -31.99f, true},
                        {0, -32.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.dx << ", " << c.dy);
    match.shots.clear();
    match.explosions.clear();
    match.defenderLives = 3;
    match.hitsTaken = 0;
    // The shot moves 2 pixels down before the test.
    addShot(256.0f + c.dx, 734.0f + c.dy, 270, SHIP_SHOT);
    Shot::updateAll();
    EXPECT_EQ(match.defenderLives, c.hit ? 2 : 3);
    EXPECT_EQ(match.hitsTaken, c.hit ? 1 : 0);
    EXPECT_EQ(match.explosions.size(), c.hit ? 1u : 0u);
    EXPECT_EQ(match.shots.empty(), c.hit);
  }
}

// Both shots end their step exactly on the centre of a target, the ship at y 300 and the gun at y
// 736, so nothing but the kind of shot can prevent a hit.
TEST_F(ShotsTest, ShipShotsMissShipsAndGunShotsMissTheGun) {
  Ship& ship = addShip(0, 100.0f, 300.0f);
  addShot(100.0f, 298.0f, 270, SHIP_SHOT);
  addShot(256.0f, 740.0f, 90, GUN_SHOT);
  Shot::updateAll();
  EXPECT_EQ(ship.shieldPoints, 1);
  EXPECT_EQ(match.shotsHit, 0);
  EXPECT_EQ(match.defenderLives, 3);
  EXPECT_EQ(match.shots.size(), 2u);
}

TEST_F(ShotsTest, OnlyTheFirstCloseShipInTheListIsHit) {
  // The farther ship comes first in the list and takes the hit.
  Ship& first = addShip(0, 210.0f, 300.0f);
  // After its step the shot is at distance 0 from this ship and 8 from the first one, both within
  // 18. List order decides, not distance, and one shot damages one ship.
  Ship& second = addShip(0, 202.0f, 300.0f);
  addShot(202.0f, 304.0f, 90, GUN_SHOT);
  Shot::updateAll();
  EXPECT_EQ(first.shieldPoints, 0);
  EXPECT_EQ(first.pipAlpha, 1.0f);
  EXPECT_EQ(second.shieldPoints, 1);
  EXPECT_EQ(second.pipAlpha, 0.0f);
  EXPECT_EQ(match.shotsHit, 1);
}

// Shield points absorb the first two hits, and the hull is touched from the third on. The flash
// count stays at 2 afterwards, because hull hits make no flash. The hit that brings the hull to 0
// is silent here, as the explosion and its sound belong to the ships' update.
TEST_F(ShotsTest, ShieldTakesHitsBeforeTheHull) {
  struct Hit {
    std::int32_t angle;
    int shield, hull;
    std::size_t flashes;
    Sounds sounds;  // with sound on, after the shot's own sound
  };
  const Hit hits[] = {
      {95, 1, 3, 1, {SHIELD_SOUND}},
      {85, 0, 3, 2, {SHIELD_SOUND}},
      {90, 0, 2, 2, {HIT_SOUND}},
      {90, 0, 1, 2, {HIT_SOUND}},
      {90, 0, 0, 2, {}},
  };
  for (std::int32_t soundOn : {1, 0}) {
    SCOPED_TRACE(::testing::Message() << "sound " << soundOn);
    match.soundEffectsOn = soundOn;
    match.ships.clear();
    match.shieldFlashes.clear();
    match.shotsHit = 0;
    Ship& ship = addShip(2, 200.0f, 300.0f);
    ship.shieldPoints = 2;
    ship.hullPoints = 3;
    int count = 0;
    for (const Hit& hit : hits) {
      // This line also advances count, which the shotsHit check below uses, so removing the trace
      // would break that check.
      SCOPED_TRACE(::testing::Message() << "hit " << ++count);
      // Without this reset the pips would still be at 1 from the previous hit, and the check below
      // would prove nothing.
      ship.pipAlpha = 0.0f;
      addShot(200.0f, 304.0f, hit.angle, GUN_SHOT);
      std::size_t mark = soundsPlayed().size();
      Shot::updateAll();
      EXPECT_EQ(ship.shieldPoints, hit.shield);
      EXPECT_EQ(ship.hullPoints, hit.hull);
      EXPECT_EQ(match.shieldFlashes.size(), hit.flashes);
      EXPECT_EQ(match.shotsHit, count);
      EXPECT_EQ(ship.pipAlpha, 1.0f);
      EXPECT_EQ(soundsSince(mark), soundOn ? hit.sounds : Sounds());
    }
    std::vector<ShieldFlash*> flashes = match.shieldFlashes.snapshot();
    // A flash is turned by 90 minus the angle of the shot that caused it: 95 gives -5 and 85 gives
    // 5.
    EXPECT_EQ(flashes[0]->rotation, -5);
    EXPECT_EQ(flashes[1]->rotation, 5);
    EXPECT_EQ(flashes[0]->ship.get(), &ship);
    EXPECT_EQ(match.ships.size(), 1u) << "the ships' update destroys it";
  }
}

// The explosion sounds for every hit on the gun, but the hit sound follows only while lives
// remain. The last life switches the state to RESULT, and muting the sound changes neither lives
// nor state.
TEST_F(ShotsTest, ShipShotsTakeLivesAndTheLastEndsTheGame) {
  struct Case {
    std::int32_t lives, soundOn;
    ScreenState state;
    Sounds sounds;
  };
  const Case cases[] = {
      {3, 1, BATTLE, {EXPLOSION_SOUND, HIT_SOUND}},
      {1, 1, RESULT, {EXPLOSION_SOUND}},
      {3, 0, BATTLE, {}},
      {1, 0, RESULT, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "lives " << c.lives << " sound " << c.soundOn);
    // A case that takes the last life leaves RESULT behind, so each case sets the state anew.
    match.screenState = BATTLE;
    match.soundEffectsOn = c.soundOn;
    match.defenderLives = c.lives;
    match.hitsTaken = 0;
    // The fraction shows that the explosion's x is truncated: 300.8 becomes 300 and is not rounded
    // to 301.
    match.gunX = 300.8f;
    match.shots.clear();
    match.particles.clear();
    match.explosions.clear();
    addShot(300.8f, 734.0f, 270, SHIP_SHOT);
    std::size_t mark = soundsPlayed().size();
    Shot::updateAll();
    EXPECT_EQ(match.defenderLives, c.lives - 1);
    EXPECT_EQ(match.hitsTaken, 1);
    EXPECT_EQ(match.screenState, c.state);
    EXPECT_EQ(soundsSince(mark), c.sounds);
    EXPECT_TRUE(match.shots.empty());
    ASSERT_EQ(match.explosions.size(), 1u);
    EXPECT_EQ(match.explosions.snapshot()[0]->x, 300);
    EXPECT_EQ(match.explosions.snapshot()[0]->y, 736);
    EXPECT_EQ(match.particles.size(), 1u + 26u) << "trail and burst";
  }
}

// The step takes the shot from 2 to -2, past the top edge, yet it is still 10 pixels from the ship
// at -12 and hits it. The shot is thus removed twice in one update, which must neither take the
// next shot out of the list nor stop the walk through it.
TEST_F(ShotsTest, ShotLeavingTheTopStillTrailsAndHits) {
  Ship& ship = addShip(0, 200.0f, -12.0f);
  addShot(200.0f, 2.0f, 90, GUN_SHOT);
  Shot& next = addShot(400.0f, 500.0f, 90, GUN_SHOT);
  Shot::updateAll();
  EXPECT_EQ(ship.shieldPoints, 0);
  EXPECT_EQ(match.shotsHit, 1);
  std::vector<Particle*> trail = match.particles.snapshot();
  ASSERT_EQ(trail.size(), 2u);
  EXPECT_EQ(trail[0]->x, 200.0f);
  EXPECT_EQ(trail[0]->y, -2.0f);
  ASSERT_EQ(match.shots.size(), 1u) << "the edge and the hit both remove it";
  EXPECT_EQ(match.shots.snapshot()[0], &next);
  EXPECT_EQ(next.y, 496.0f) << "the walk went on";
}
