// The attacking ships: deployment from the plan, sinking, activation,
// shields and pips, trails, volleys, the gun line and destruction.
#include <algorithm>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "battle/Ship.h"
#include "battle/Shot.h"
#include "effects/Explosion.h"
#include "effects/Particle.h"
#include "planning/PlanningScreen.h"

namespace {
// Tests compare whole pixels with this value, so it has to equal the drawn colour of the shield
// bar exactly.
constexpr std::uint32_t SHIELD_BLUE = 0x66A6E6;

// A planGrid cell to fill before deployment. The id is the catalogue index plus one, because 0
// marks an empty cell.
struct Cell {
  int column, row, id;
};
// The expected centre of a deployed ship in window pixels; a negative y lies above the window.
struct Placed {
  float x, y;
  int id;
};
}  // namespace

// Steps the ships by hand: a test places them, advances the frame clock together with
// Ship::updateAll, and reads the outcome from match, the sound log and the drawn pixels. The
// shots' own update is not run here, so a volley stays where it was fired. Ships sink 0.4 pixels
// per update, and many of the frame counts below follow from that.
class ShipsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // With the clock this far from 0, a timer whose startTime is set to 0 is long overdue for
    // intervals of 3000 and 5000.
    setClock(100000.0f);
    match.screenState = BATTLE;
  }

  // A ship of the class at catalogueIndex, centred on (x, y).
  Ship& addShip(int catalogueIndex, float x, float y, bool active) {
    // A new ship goes to the end of the list, so back() is the one just spawned. Its spawn
    // position is then overwritten, which lets tests start anywhere, without the 800 pixels that
    // spawning takes off y.
    Ship::spawnShip(catalogueIndex, 0, 0);
    Ship& ship = *match.ships.snapshot().back();
    ship.x = x;
    ship.y = y;
    ship.active = active;
    return ship;
  }

  // Runs the ships' update `count` times, 16 ms of frame clock apart.
  void update(int count = 1) {
    // The clock moves before the update, so afterwards frameClock still holds the time the last
    // update saw. Tests use it as the moment of an activation or a volley.
    for (int i = 0; i < count; ++i) {
      setClock(frameInput.frameClock + 16.0f);
      Ship::updateAll();
    }
  }

  // The mark is the length of the sound log taken earlier in the same test. It must not exceed the
  // current length, or the range would be invalid.
  std::vector<std::string> soundsSince(std::size_t mark) {
    std::vector<std::string> all = soundsPlayed();
    return {all.begin() + static_cast<long>(mark), all.end()};
  }
};

// The centre of a column is at 32 * column + 16, and the lowest occupied row lands at y -48
// whatever its number, with 32 pixels per row above it. Rows 20 and 23 therefore give -48 - 3 * 32
// = -144 and -48. The expected lists run row by row from the top, and from left to right within a
// row.
TEST_F(ShipsTest, DeployKeepsTheFormationAboveTheWindowInReadingOrder) {
  struct Case {
    const char* name;
    std::vector<Cell> cells;
    std::vector<Placed> expected;
  };
  const Case cases[] = {
      {"single ship in row 5", {{3, 5, 1}}, {{112, -48, 1}}},
      {"single ship in row 23", {{3, 23, 1}}, {{112, -48, 1}}},
      {"rows 20 and 23",
       {{7, 20, 3}, {7, 23, 4}},
       {{240, -144, 3}, {240, -48, 4}}},
      {"rows 0 and 23",
       {{0, 0, 2}, {15, 23, 1}},
       {{16, -784, 2}, {496, -48, 1}}},
      {"three rows shifted down by 11",
       {{9, 10, 3}, {2, 10, 1}, {15, 12, 2}, {0, 12, 4}, {5, 11, 1}},
       {{80, -112, 1},
        {304, -112, 3},
        {176, -80, 1},
        {16, -48, 4},
        {496, -48, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    match.ships.clear();
    for (const Cell& cell : c.cells) planGrid[cell.column][cell.row] = cell.id;

    Ship::deployFleet();

    std::vector<Ship*> ships = match.ships.snapshot();
    ASSERT_EQ(ships.size(), c.expected.size());
    for (std::size_t i = 0; i < ships.size(); ++i) {
      EXPECT_EQ(ships[i]->x, c.expected[i].x) << "ship " << i;
      EXPECT_EQ(ships[i]->y, c.expected[i].y) << "ship " << i;
      EXPECT_EQ(ships[i]->id, c.expected[i].id) << "ship " << i;
    }
    // Deployment has to leave the grid empty, and the next case relies on it, since it writes just
    // its own cells.
    for (auto& column : planGrid) {
      for (std::int32_t cell : column) ASSERT_EQ(cell, 0) << "grid emptied";
    }
  }
}

// Spawning takes 800 off the given y, so 300 becomes -500. The id is one more than the catalogue
// index, and a class without an interval gets no timer at all instead of one with interval 0.
TEST_F(ShipsTest, SpawnCopiesTheClassAndArmsOnlyFiringClasses) {
  struct Case {
    const char* name;
    int hull, shield, interval;  // interval 0: no timer
    bool triple;
  };
  const Case classes[] = {{"Aufklärer", 1, 1, 5000, false},
                          {"Asteroid", 4, 0, 0, false},
                          {"Jäger", 2, 3, 3000, false},
                          {"Kreuzer", 5, 5, 5000, true}};
  for (int i = 0; i < 4; ++i) {
    const Case& c = classes[i];
    SCOPED_TRACE(c.name);
    Ship::spawnShip(i, 200, 300);
    const Ship& ship = *match.ships.snapshot().back();
    EXPECT_EQ(ship.name, c.name);
    EXPECT_EQ(ship.id, i + 1);
    EXPECT_EQ(ship.x, 200.0f);
    EXPECT_EQ(ship.y, -500.0f);
    EXPECT_EQ(ship.hullPoints, c.hull);
    EXPECT_EQ(ship.shieldPoints, c.shield);
    EXPECT_EQ(ship.maxShieldPoints, c.shield);
    EXPECT_EQ(ship.tripleShot, c.triple);
    EXPECT_EQ(ship.fireTimer.has_value(), c.interval > 0);
    if (ship.fireTimer) {
      EXPECT_EQ(ship.fireTimer->interval, c.interval);
    }
    EXPECT_EQ(ship.fireInterval, 0) << "the interval lives in the timer";
    EXPECT_EQ(ship.cost, 0);
    EXPECT_FALSE(ship.active);
    EXPECT_EQ(ship.pipAlpha, 0.0f);
    EXPECT_EQ(ship.shieldRegen, 0.0f);
  }
}

// The front row starts at -48 and has 784 pixels to sink to the gun line at 736, which takes 784 /
// 0.4 = 1960 updates. The second row starts 32 pixels higher and does not affect the result. The
// loop makes the first 1959 updates and checks that none of them ends the battle early.
TEST_F(ShipsTest, UntouchedFleetReachesTheGunLineAfter1960Frames) {
  for (int column = 0; column < 4; ++column) {
    planGrid[column][23] = column + 1;
    planGrid[column][22] = column + 1;
  }
  Ship::deployFleet();
  for (int i = 1; i < 1960; ++i) {
    update();
    ASSERT_EQ(match.screenState, BATTLE) << "frame " << i;
  }
  update();
  EXPECT_EQ(match.screenState, RESULT);
  EXPECT_EQ(match.ships.size(), 8u) << "the ships stay where they are";
}

// The ship sinks first and is tested afterwards: 735.7 becomes 736.1 and loses the battle, while
// 735.5 becomes 735.9 and does not. The first case has both outcomes at once, so a wreck that
// crosses the line in its last frame still counts as having reached it.
TEST_F(ShipsTest, GunLineIsTestedBeforeTheWreckIsRemoved) {
  struct Case {
    float startY;
    int hull;
    bool lost, destroyed;
  };
  for (const Case& c :
       {Case{735.7f, 0, true, true}, Case{735.7f, 1, true, false},
        Case{735.5f, 0, false, true}}) {
    SCOPED_TRACE(::testing::Message()
                 << "y " << c.startY << " hull " << c.hull);
    // A lost case leaves the state at RESULT, which would make the next case look lost as well.
    match.screenState = BATTLE;
    match.ships.clear();
    match.explosions.clear();
    addShip(2, 200.0f, c.startY, true).hullPoints = c.hull;
    update();
    EXPECT_EQ(match.screenState == RESULT, c.lost);
    EXPECT_EQ(match.ships.empty(), c.destroyed);
    EXPECT_EQ(match.explosions.size(), c.destroyed ? 1u : 0u);
  }
}

TEST_F(ShipsTest, WreckIsDrawnOnceMoreThenExplodesAtItsTruncatedCentre) {
  struct Case {
    float x, startY;
    int hull;
    std::int32_t explosionX, explosionY;
  };
  // -20.9 sinks to -20.5, which truncates to -20, not -21.
  for (const Case& c : {Case{100.9f, 300.0f, 0, 100, 300},
                        Case{100.9f, -20.9f, -1, 100, -20}}) {
    SCOPED_TRACE(::testing::Message() << "hull " << c.hull);
    match.ships.clear();
    match.explosions.clear();
    addShip(1, c.x, c.startY, true).hullPoints = c.hull;
    std::size_t mark = soundsPlayed().size();
    // Clearing the picture first means that a pixel found later was drawn by this one update.
    graphics().clear();
    update();
    EXPECT_TRUE(match.ships.empty());
    ASSERT_EQ(match.explosions.size(), 1u);
    const Explosion& e = *match.explosions.snapshot()[0];
    EXPECT_EQ(e.x, c.explosionX);
    EXPECT_EQ(e.y, c.explosionY);
    EXPECT_EQ(soundsSince(mark), std::vector<std::string>{"D/ex.ogg"});
    // The second wreck lies above the window, where there is no pixel to look at.
    if (c.startY > 0) {
      EXPECT_NE(pixel(100, 300), 0u) << "the wreck was drawn in its last frame";
    }
  }
}

TEST_F(ShipsTest, ActivatesPastY8AndFiresFirstAfterARandomDelay) {
  struct Case {
    int catalogueIndex;
    std::int32_t shots;  // per volley; 0: never fires
  };
  for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{2, 1}, Case{3, 3}}) {
    SCOPED_TRACE(::testing::Message() << "class " << c.catalogueIndex + 1);
    match.ships.clear();
    match.shots.clear();
    // A y of 752 spawns the ship at -48, where the front row of a deployed fleet starts.
    Ship::spawnShip(c.catalogueIndex, 256, 752);
    Ship& ship = *match.ships.snapshot()[0];
    ASSERT_EQ(ship.y, -48.0f);
    update(139);
    EXPECT_FALSE(ship.active);
    update();
    EXPECT_TRUE(ship.active) << "140 frames after a spawn at -48";
    EXPECT_TRUE(match.shots.empty()) << "never in the activation frame";
    if (c.shots == 0) {
      EXPECT_FALSE(ship.fireTimer.has_value());
      // 1000 frames are 16 seconds, more than three times the longest interval, and sink the ship
      // by just 400 pixels, so it stays clear of the gun line.
      update(1000);
      EXPECT_TRUE(match.shots.empty());
      continue;
    }
    float activated = frameInput.frameClock;
    std::int32_t interval = ship.fireTimer->interval;
    // The early first volley comes from moving startTime back, not from changing the interval.
    // With an interval of 3000 and a delay of 300, startTime lies 2700 before the activation.
    std::int32_t delay = ship.fireTimer->startTime + interval -
                         static_cast<std::int32_t>(activated);
    EXPECT_GE(delay, interval / 10);
    EXPECT_LE(delay, interval / 2);

    // update() adds 16 ms itself, so the clock is set 16 short. A timer fires only when more than
    // its interval has passed, hence nothing at the exact delay and a volley one frame later.
    setClock(activated + static_cast<float>(delay) - 16.0f);
    update();  // exactly `delay` after the activation
    EXPECT_TRUE(match.shots.empty());
    update();
    EXPECT_EQ(match.shots.size(), static_cast<std::size_t>(c.shots));
    float firstVolley = frameInput.frameClock;

    // The next interval counts from the frame that fired, not from the moment the timer fell due.
    // Counted from the due time, this first update would already be 16 ms late and would fire.
    setClock(firstVolley + static_cast<float>(interval) - 16.0f);
    update();
    EXPECT_EQ(match.shots.size(), static_cast<std::size_t>(c.shots));
    update();
    EXPECT_EQ(match.shots.size(), static_cast<std::size_t>(2 * c.shots));
  }
}

TEST_F(ShipsTest, FirstVolleyDelaysSpreadOverTheirRange) {
  struct Case {
    int catalogueIndex;
    std::int32_t low, high;
  };
  for (const Case& c : {Case{0, 500, 2500}, Case{2, 300, 1500}}) {
    SCOPED_TRACE(::testing::Message() << "class " << c.catalogueIndex + 1);
    match.ships.clear();
    // All ships start at y 8, so they activate in the same update and one clock value serves for
    // every delay.
    for (int i = 0; i < 200; ++i) Ship::spawnShip(c.catalogueIndex, 256, 808);
    update();  // every ship sinks from 8 to 8.4 and activates
    std::vector<std::int32_t> delays;
    for (Ship* ship : match.ships.snapshot()) {
      ASSERT_TRUE(ship->active);
      delays.push_back(ship->fireTimer->startTime + ship->fireTimer->interval -
                       static_cast<std::int32_t>(frameInput.frameClock));
    }
    auto [low, high] = std::minmax_element(delays.begin(), delays.end());
    EXPECT_GE(*low, c.low);
    EXPECT_LE(*high, c.high);
    // The smallest and largest delay must fall in the outer tenths of the range, below 700 and
    // above 2300 for the first class. With even draws, 200 ships miss a given tenth with a chance
    // of 0.9^200, less than one in a billion.
    EXPECT_LT(*low, c.low + (c.high - c.low) / 10);
    EXPECT_GT(*high, c.high - (c.high - c.low) / 10);
  }
}

TEST_F(ShipsTest, VolleysLeaveTheShipsCentreInOrder) {
  struct Case {
    int catalogueIndex;
    std::vector<std::int32_t> angles;
  };
  const Case cases[] = {{0, {270}}, {1, {}}, {2, {270}}, {3, {270, 267, 273}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "class " << c.catalogueIndex + 1);
    match.ships.clear();
    match.shots.clear();
    Ship& ship = addShip(c.catalogueIndex, 120.5f, 300.25f, true);
    // The Asteroid has no timer, so the optional must be tested before it is used.
    if (ship.fireTimer) ship.fireTimer->startTime = 0;  // due now
    std::size_t mark = soundsPlayed().size();
    update();
    std::vector<Shot*> shots = match.shots.snapshot();
    ASSERT_EQ(shots.size(), c.angles.size());
    for (std::size_t i = 0; i < shots.size(); ++i) {
      EXPECT_EQ(shots[i]->angle, c.angles[i]);
      EXPECT_EQ(shots[i]->kind, SHIP_SHOT);
      EXPECT_EQ(shots[i]->x, ship.x);
      EXPECT_EQ(shots[i]->y, ship.y) << "after this frame's sinking";
    }
    EXPECT_EQ(soundsSince(mark),
              std::vector<std::string>(c.angles.size(), "D/so1.ogg"));
  }
}

// The offset is applied before the truncation. At y 8.4 the Jäger's trail starts at 8.4 - 15 =
// -6.6, which gives -6; truncating first would give 8 - 15 = -7. The Kreuzer trails two particles,
// 6 pixels to either side and 10 above its centre. A ship trails in the very frame that activates
// it.
TEST_F(ShipsTest, TrailsFollowTheClass) {
  struct Case {
    const char* what;
    int catalogueIndex;
    float startY;
    bool active;
    std::vector<std::pair<float, float>> particles;
  };
  // x 100.6 and the sunk y 300.7 truncate rather than round.
  const Case cases[] = {
      {"Aufklärer", 0, 300.3f, true, {{100, 285}}},
      {"Asteroid", 1, 300.3f, true, {}},
      {"Jäger", 2, 300.3f, true, {{100, 285}}},
      {"Kreuzer", 3, 300.3f, true, {{106, 290}, {94, 290}}},
      {"waiting ship", 0, -100.0f, false, {}},
      {"activating at 8.4", 2, 8.0f, false, {{100, -6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    match.ships.clear();
    match.particles.clear();
    addShip(c.catalogueIndex, 100.6f, c.startY, c.active);
    update();
    std::vector<Particle*> particles = match.particles.snapshot();
    ASSERT_EQ(particles.size(), c.particles.size());
    for (std::size_t i = 0; i < particles.size(); ++i) {
      const Particle& p = *particles[i];
      EXPECT_EQ(p.x, c.particles[i].first);
      EXPECT_EQ(p.y, c.particles[i].second);
      EXPECT_GE(p.angle, 45.0f);
      EXPECT_LT(p.angle, 135.0f);
      EXPECT_EQ(p.speed, 0.5f);
      EXPECT_EQ(p.red, 255);
      EXPECT_EQ(p.green, 0);
      EXPECT_EQ(p.blue, 0);
    }
  }
}

// Regeneration adds 0.004 per active frame, so half a point takes 125 frames and a whole one 250.
// The 801 frames of this test sink the ship from 300 to about 620, still above the gun line.
TEST_F(ShipsTest, JaegerRegainsAShieldPointEvery250ActiveFrames) {
  Ship& ship = addShip(2, 256.0f, 300.0f, true);
  ship.fireTimer.reset();  // keep the scene to the ship
  ship.shieldPoints = 1;
  // The position is read at each call, because the ship sinks between the checks. Its bar is
  // looked for 16 pixels above the centre and fills from the left.
  auto barPixel = [&](float dx) {
    return pixel(static_cast<int>(ship.x + dx),
                 static_cast<int>(ship.y - 16.0f));
  };

  for (int point = 2; point <= 3; ++point) {
    SCOPED_TRACE(::testing::Message() << "towards point " << point);
    update(124);
    graphics().clear();
    update();  // 125th: the bar is half full
    EXPECT_NEAR(ship.shieldRegen, 0.5f, 1e-4f);
    EXPECT_EQ(barPixel(-7.0f), SHIELD_BLUE);
    EXPECT_EQ(barPixel(-2.0f), SHIELD_BLUE);
    EXPECT_NE(barPixel(2.0f), SHIELD_BLUE);
    EXPECT_NE(barPixel(7.0f), SHIELD_BLUE);
    update(123);
    graphics().clear();
    update();  // 249th: nearly full
    EXPECT_EQ(ship.shieldPoints, point - 1);
    EXPECT_EQ(barPixel(5.0f), SHIELD_BLUE);
    update();
    EXPECT_EQ(ship.shieldPoints, point);
    EXPECT_EQ(ship.shieldRegen, 0.0f) << "starts again from nothing";
  }
  // 300 frames would be enough for another point, so an unchanged value shows that regeneration
  // stops at the maximum.
  update(300);
  EXPECT_EQ(ship.shieldPoints, 3);
  EXPECT_EQ(ship.shieldRegen, 0.0f);
  graphics().clear();
  update();
  EXPECT_NE(barPixel(-7.0f), SHIELD_BLUE) << "no bar with a full shield";
}

// Fading takes 0.008 per frame, 125 frames from full to invisible. The Jäger that lacks a point
// first needs 250 frames to regain it, and its pips stay at full strength until then.
TEST_F(ShipsTest, PipsFadeOnlyOnceTheShieldIsFull) {
  struct Case {
    const char* what;
    int catalogueIndex;
    int shieldPoints;
    bool active;
    int framesToFade;  // 0: never within 500 frames
  };
  const Case cases[] = {
      {"Jäger with a full shield", 2, 3, true, 125},
      {"Asteroid without a shield", 1, 0, true, 125},
      {"Jäger one point down", 2, 2, true, 250 + 125},
      {"waiting Asteroid", 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    match.ships.clear();
    // The waiting ship starts at -600 because 500 frames sink it by 200 pixels to -400, far too
    // little to activate it.
    Ship& ship = addShip(c.catalogueIndex, 256.0f, c.active ? 100.0f : -600.0f,
                         c.active);
    ship.fireTimer.reset();
    ship.shieldPoints = c.shieldPoints;
    ship.pipAlpha = 1.0f;
    int frames = 0;
    while (ship.pipAlpha > 0.0f && frames < 500) {
      update();
      ++frames;
    }
    if (c.framesToFade == 0) {
      EXPECT_EQ(ship.pipAlpha, 1.0f);
    } else {
      EXPECT_EQ(frames, c.framesToFade);
      // The value is compared with itself and not with 0, so a last step that ends slightly below
      // 0 is accepted.
      float faded = ship.pipAlpha;
      update(10);
      EXPECT_EQ(ship.pipAlpha, faded) << "stops once invisible";
    }
  }
}

TEST_F(ShipsTest, AsteroidNeverFiresTrailsOrRegenerates) {
  Ship& ship = addShip(1, 256.0f, 10.0f, true);
  // The ship sinks from 10 to about 610 and never reaches the gun line. The 1500 frames cover six
  // regeneration periods of 250 and 24 seconds of possible firing.
  update(1500);
  EXPECT_TRUE(match.shots.empty());
  EXPECT_TRUE(match.particles.empty());
  EXPECT_EQ(ship.shieldRegen, 0.0f);
}
