// The drawing helpers every screen uses, and the particles they shed.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "BlockFont.h"
#include "GameFixture.h"
#include "core/DrawHelpers.h"
#include "core/Services.h"
#include "effects/Particle.h"
#include "platform/text/FontFace.h"
#include "screens/TextButton.h"

namespace {

// One channel above 127 is enough, so text in any strong colour counts as lit, while the black
// ground and faint edge pixels count as dark.
bool bright(std::uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) > 127 || ((rgb >> 8) & 0xFF) > 127 ||
         (rgb & 0xFF) > 127;
}

int red(std::uint32_t rgb) { return (rgb >> 16) & 0xFF; }
int blue(std::uint32_t rgb) { return rgb & 0xFF; }
}  // namespace

// Starts each test from a cleared picture and a known style: white, scale 1, no rotation. Tests
// call the helpers directly without running a frame, so what they find in the picture, the draw
// state or the particle list comes from those calls alone.
class DrawHelpersTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    graphics().clear();
    setDrawStyle(255, 1.0f, 0.0f);
  }
  // Writes the pointer straight into frameInput, so the next helper call sees exactly this
  // position and press count. With the default of 0 presses the pointer only hovers.
  void pointAt(int x, int y, int presses = 0) {
    frameInput.mouseX = x;
    frameInput.mouseY = y;
    frameInput.mouseHits[0] = presses;
  }
  // The pixels of [x0, x1) x [y0, y1), row by row.
  std::vector<std::uint32_t> grab(int x0, int y0, int x1, int y1) {
    std::vector<std::uint32_t> out;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) out.push_back(pixel(x, y));
    }
    return out;
  }
};

TEST_F(DrawHelpersTest, DrawStyleSetsGreyScaleAndRotationOnly) {
  // Alpha and blend get unusual values first; if setDrawStyle touched either, the checks at the
  // end would show it.
  gfx().setAlpha(0.5f);
  gfx().setBlend(platform::BlendMode::ADDITIVE);
  // The negative scale shows that the sign is kept and that the one factor goes to both axes.
  setDrawStyle(200, -1.0f, 45.0f);
  const platform::DrawState& state = gfx().state();
  EXPECT_EQ(state.red, 200);
  EXPECT_EQ(state.green, 200);
  EXPECT_EQ(state.blue, 200);
  EXPECT_EQ(state.scaleX, -1.0f);
  EXPECT_EQ(state.scaleY, -1.0f);
  EXPECT_EQ(state.rotation, 45.0f);
  EXPECT_EQ(state.alpha, 0.5f);
  EXPECT_EQ(state.blend, platform::BlendMode::ADDITIVE);
  // setDrawStyle leaves these two alone, so they have to be put back by hand.
  gfx().setAlpha(1.0f);
  gfx().setBlend(platform::BlendMode::ALPHA);
}

TEST_F(DrawHelpersTest, CentredTextLandsOnWholePixelsAtEachScale) {
  graphics().setFont(std::make_unique<BlockFont>());
  // Ten blocks: 100 x 24 at scale 1.
  struct Case {
    // The box is the text size halved around (256, 400). At scale 1, left is 256 - 50 = 206 and
    // the last column 206 + 100 - 1 = 305; top is 400 - 12 = 388 and the last row 411. At scale
    // 0.5 the text is 50 x 12, which gives 231..280 and 394..405.
    float scale;
    int left, top, right, bottom;  // inclusive pixel box
  } cases[] = {{1.0f, 206, 388, 305, 411}, {0.5f, 231, 394, 280, 405}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    graphics().clear();
    setDrawStyle(255, c.scale, 0.0f);
    drawTextCentred("ABCDEFGHIJ", 256.0f, 400.0f);
    // Two opposite corners lit and their outer neighbours dark pin down all four edges, so a shift
    // of one pixel in any direction fails.
    EXPECT_TRUE(bright(pixel(c.left, c.top)));
    EXPECT_TRUE(bright(pixel(c.right, c.bottom)));
    EXPECT_FALSE(bright(pixel(c.left - 1, c.top)));
    EXPECT_FALSE(bright(pixel(c.left, c.top - 1)));
    EXPECT_FALSE(bright(pixel(c.right + 1, c.bottom)));
    EXPECT_FALSE(bright(pixel(c.right, c.bottom + 1)));
  }
}

TEST_F(DrawHelpersTest, CentredTextTruncatesTowardZero) {
  graphics().setFont(std::make_unique<BlockFont>());
  // Three blocks (30 wide) centred on x 20.5: left 5.5 truncates to 5; a
  // top of -1.5 truncates to -1, so row 0 (the block's second row) is lit.
  drawTextCentred("ABC", 20.5f, 10.5f);
  EXPECT_TRUE(bright(pixel(5, 0)));
  EXPECT_FALSE(bright(pixel(4, 0)));
  // The last column is 5 + 30 - 1 = 34 and the last row -1 + 24 - 1 = 22. Rounding -1.5 down to -2
  // instead would end the block at row 21 and leave this pixel dark.
  EXPECT_TRUE(bright(pixel(34, 22)));
  EXPECT_FALSE(bright(pixel(35, 22)));
  EXPECT_FALSE(bright(pixel(34, 23)));
}

TEST_F(DrawHelpersTest, MouseInRectExcludesTheBorder) {
  // The rectangle runs from 96 to 416 and from 224 to 256. Each case puts one coordinate on an
  // edge or one pixel inside it, so a comparison that let the edge count would fail on its own
  // side.
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {{96, 240, false}, {416, 240, false}, {97, 240, true},
               {415, 240, true}, {256, 224, false}, {256, 256, false},
               {256, 225, true}, {256, 255, true}};
  for (const Case& c : cases) {
    pointAt(c.x, c.y);
    EXPECT_EQ(mouseInRect(96, 224, 320, 32), c.inside)
        << "(" << c.x << ", " << c.y << ")";
  }
}

TEST_F(DrawHelpersTest, RectOutlineIncludesItsCorners) {
  gfx().setColor(255, 255, 0);
  // The position is the centre, not a corner: half of 20 x 10 around (100, 100) gives columns 90
  // to 110 and rows 95 to 105, both ends drawn.
  drawRectOutline(100.0f, 100.0f, 20.0f, 10.0f);
  for (auto [x, y] : {std::pair{90, 95},
                      {110, 95},
                      {110, 105},
                      {90, 105},
                      {100, 95},
                      {110, 100},
                      {100, 105},
                      {90, 100}}) {
    EXPECT_EQ(pixel(x, y), 0xFFFF00u) << "(" << x << ", " << y << ")";
  }
  // Four pixels just outside the frame, and the centre, which must stay black because only the
  // outline is drawn.
  for (auto [x, y] :
       {std::pair{89, 95}, {111, 105}, {100, 94}, {100, 106}, {100, 100}}) {
    EXPECT_EQ(pixel(x, y), 0u) << "(" << x << ", " << y << ")";
  }
}

TEST_F(DrawHelpersTest, ButtonClicksOnExactlyOnePressWhileHovered) {
  // Two presses within one frame do not count as a click, and x 96 lies on the border, where the
  // button is not hovered even though the mouse is pressed.
  struct Case {
    int x, presses;
    bool clicked;
  } cases[] = {
      {256, 1, true}, {256, 0, false}, {256, 2, false}, {96, 1, false}};
  for (const Case& c : cases) {
    pointAt(c.x, 240, c.presses);
    EXPECT_EQ(textButton("Kämpfe um den Mars", 256, 240, 320, 32), c.clicked)
        << "x " << c.x << ", " << c.presses << " presses";
  }
}

TEST_F(DrawHelpersTest, HoveredButtonShedsTwoSparksFromItsSides) {
  // Width 321: the half width is 160 for the hover test and the sparks.
  pointAt(96, 240);
  textButton("", 256, 240, 321, 32);
  EXPECT_TRUE(match.particles.empty()) << "x 96 is on the border";

  pointAt(97, 240);
  // No particle pass runs between the calls, so the sparks pile up where they were born: two per
  // call, 200 in all.
  for (int i = 0; i < 100; ++i) textButton("", 256, 240, 321, 32);
  std::vector<Particle*> sparks = match.particles.snapshot();
  ASSERT_EQ(sparks.size(), 200u);
  // The colours are random, so the test only asks that some spark's red differs from the first
  // one's. With 200 sparks an accidental match of all of them is practically impossible.
  std::int32_t firstRed = sparks[0]->red;
  bool coloursVary = false;
  for (std::size_t i = 0; i < sparks.size(); ++i) {
    const Particle& p = *sparks[i];
    // Each call sheds the right spark before the left one, so even indices lie at 256 + 160 = 416
    // and odd ones at 256 - 160 = 96.
    bool right = i % 2 == 0;
    EXPECT_EQ(p.x, right ? 416.0f : 96.0f);
    EXPECT_EQ(p.y, 240.0f);
    EXPECT_EQ(p.speed, 3.0f);
    EXPECT_EQ(p.alpha, 1.0f);
    // Each side has a quarter circle facing away from the button: around 0 degrees on the right,
    // around 180 on the left. The upper limit itself is excluded.
    EXPECT_GE(p.angle, right ? -45.0f : 135.0f);
    EXPECT_LT(p.angle, right ? 45.0f : 225.0f);
    for (std::int32_t channel : {p.red, p.green, p.blue}) {
      EXPECT_GE(channel, 0);
      EXPECT_LE(channel, 255);
    }
    if (p.red != firstRed) coloursVary = true;
  }
  EXPECT_TRUE(coloursVary);
}

TEST_F(DrawHelpersTest, OddWidthButtonOutlineKeepsItsFullWidth) {
  gfx().setColor(255, 0, 0);
  // The pointer is kept away so that only the plain frame is drawn, without the inner frames of a
  // hovered button.
  pointAt(0, 0);
  textButton("", 256, 240, 321, 32);
  // The outline spans 95.5 .. 416.5: wider than the 96 .. 416 of a
  // 320-wide button on at least one side.
  bool wider = pixel(95, 224) == 0xFF0000u || pixel(417, 224) == 0xFF0000u;
  // Either side will do, because the edges fall on half pixels and the test does not prescribe
  // which way the renderer rounds them.
  EXPECT_TRUE(wider);
  EXPECT_EQ(pixel(256, 224), 0xFF0000u);
}

TEST_F(DrawHelpersTest, HoveredButtonDoublesItsFrame) {
  gfx().setColor(255, 255, 0);
  for (bool hovered : {false, true}) {
    SCOPED_TRACE(hovered);
    graphics().clear();
    // (0, 0) lies outside the button, so the first round shows the plain frame and the second the
    // hovered one.
    pointAt(hovered ? 256 : 0, hovered ? 240 : 0);
    textButton("", 256, 240, 320, 32);
    EXPECT_EQ(pixel(96, 224), 0xFFFF00u);
    EXPECT_EQ(pixel(416, 256), 0xFFFF00u);
    // Width - 2 and width - 8 frames.
    EXPECT_EQ(pixel(97, 225) == 0xFFFF00u, hovered);
    // The width - 8 frame measures 312 x 24, so its lower right corner is (256 + 156, 240 + 12) =
    // (412, 252). The width - 2 frame starts at (256 - 159, 240 - 15) = (97, 225).
    EXPECT_EQ(pixel(412, 252) == 0xFFFF00u, hovered);
    // This pixel lies between the two inner frames and stays black in both rounds, so the frames
    // are separate lines and not a filled border.
    EXPECT_EQ(pixel(98, 226), 0u);
  }
}

TEST_F(DrawHelpersTest, SmallLabelKeepsFullSizeFrameAndCallerScale) {
  gfx().setColor(255, 255, 0);
  // The caller's scale is meant for the label. The frame must still measure 64 x 16, with corners
  // at 256 -/+ 32 and 400 -/+ 8, and the scale must be the same after the call.
  gfx().setScale(0.5f, 0.5f);
  pointAt(0, 0);
  textButton("Tauschen", 256, 400, 64, 16);
  EXPECT_EQ(gfx().state().scaleX, 0.5f);
  EXPECT_EQ(gfx().state().scaleY, 0.5f);
  for (auto [x, y] :
       {std::pair{224, 392}, {288, 392}, {288, 408}, {224, 408}}) {
    EXPECT_EQ(pixel(x, y), 0xFFFF00u) << "(" << x << ", " << y << ")";
  }
}

TEST_F(DrawHelpersTest, PipRowsAtScaleFourTenths) {
  // Compared with single pips drawn where the row must put them, so the
  // renderer's own sub-pixel rounding cancels out.
  struct Case {
    int count, kind;
    // Neighbouring pips are 8 pixels apart and the row is centred on x 100, so the first sits at
    // 100 - 4 * (count - 1): 92 for three pips, 96 for two. Kind 0 lies 18 pixels above the given
    // y of 50, kind 1 lies 21 above.
    std::vector<float> centres;
    float y;
    int red, green, blue;
  } cases[] = {{3, 0, {92, 100, 108}, 32, 240, 64, 64},
               {3, 1, {92, 100, 108}, 29, 102, 166, 230},
               {2, 0, {96, 104}, 32, 240, 64, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " pips, kind " << c.kind);
    graphics().clear();
    setDrawStyle(255, 0.4f, 0.0f);
    gfx().setColor(c.red, c.green, c.blue);
    for (float x : c.centres) gfx().drawImage(pipImage, 0, x, c.y);
    std::vector<std::uint32_t> expected = grab(70, 15, 130, 45);

    graphics().clear();
    // The style goes back to white, so the row can only match the reference picture if drawPipRow
    // sets the colour itself.
    setDrawStyle(255, 0.4f, 0.0f);
    drawPipRow(c.count, 100, 50, c.kind);
    EXPECT_EQ(grab(70, 15, 130, 45), expected);
    std::uint32_t middle =
        pixel(static_cast<int>(c.centres[0]), static_cast<int>(c.y));
    // Two empty pictures would also be equal; a lit pixel at the first pip rules that out.
    EXPECT_NE(middle, 0u);
    // Kind 0 is the reddish colour and kind 1 the bluish one, so the sign of red minus blue tells
    // them apart whatever the shading.
    EXPECT_EQ(red(middle) > blue(middle), c.kind == 0);
  }
}

TEST_F(DrawHelpersTest, PipRowOfNothingStillSetsTheColour) {
  struct Case {
    int kind, red, green, blue;
  } cases[] = {{0, 240, 64, 64}, {1, 102, 166, 230}, {2, 10, 20, 30}};
  for (const Case& c : cases) {
    graphics().clear();
    // An unusual colour shows who set the final one: kinds 0 and 1 replace it although no pip is
    // drawn, kind 2 leaves it as the caller had it.
    gfx().setColor(10, 20, 30);
    drawPipRow(0, 100, 50, c.kind);
    const platform::DrawState& state = gfx().state();
    EXPECT_EQ(state.red, c.red) << "kind " << c.kind;
    EXPECT_EQ(state.green, c.green);
    EXPECT_EQ(state.blue, c.blue);
    // Looks where a pip of this kind would sit: row 32 for kind 0 and row 29 for kind 1.
    EXPECT_EQ(pixel(100, 32 - 3 * c.kind), 0u);
  }
}

TEST_F(DrawHelpersTest, OnOffTextAndClamp) {
  // Only values above zero read as on; a negative value counts as off, just like zero.
  EXPECT_EQ(onOffText(0), "Aus");
  EXPECT_EQ(onOffText(-1), "Aus");
  EXPECT_EQ(onOffText(1), "An");
  EXPECT_EQ(onOffText(2), "An");

  const float inf = std::numeric_limits<float>::infinity();
  // Every ordered comparison with NaN is false, so the result depends on how clamp phrases its
  // tests. The table demands the low bound for it, so NaN never gets through to the caller.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value, low, high, expected;
  } cases[] = {{5, 0, 3, 3},
               {-1, 0, 3, 0},
               {nan, 0, 3, 0},
               {inf, 0, 3, 3},
               {-inf, 0, 3, 0},
               {2.5f, 0, 3, 2.5f},
               {0, 0, 3, 0},
               {3, 0, 3, 3},
               // Crossed bounds show that the low bound is tested first.
               {3.5f, 4, 3, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(clamp(c.value, c.low, c.high), c.expected)
        << "clamp(" << c.value << ", " << c.low << ", " << c.high << ")";
  }
}

TEST_F(DrawHelpersTest, DistanceIsComputedInDouble) {
  EXPECT_EQ(distance(0, 0, 3, 4), 5.0);
  // A result computed in float would differ from the double root of 2 and fail this exact
  // comparison.
  EXPECT_EQ(distance(1, 1, 2, 2), std::sqrt(2.0));
  // The square of a float fits exactly into a double, so its root gives back the very same value.
  // Squaring in float would round first.
  EXPECT_EQ(distance(0.1f, 0, 0, 0), static_cast<double>(0.1f));
}

TEST_F(DrawHelpersTest, WrapTextSplitsAtBlanksIntoLinesThatFit) {
  auto width = [&](const std::string& text) {
    return graphics().textWidth(text);
  };
  // Measured with the font in use instead of written down as a number. A room of exactly this
  // width must still hold both words, one pixel less must split them.
  const float pair = width("Verbindung beendet");
  using Lines = std::vector<std::string>;
  struct Case {
    const char* text;
    float scale, maxWidth;
    Lines expected;
  } cases[] = {
      {"Verbindung beendet", 1.0f, pair, {"Verbindung beendet"}},
      {"Verbindung beendet", 1.0f, pair - 1.0f, {"Verbindung", "beendet"}},
      // At half scale the text takes half the room.
      {"Verbindung beendet", 0.5f, pair / 2.0f, {"Verbindung beendet"}},
      {"Verbindung beendet",
       0.5f,
       pair / 2.0f - 1.0f,
       {"Verbindung", "beendet"}},
      {"  Keine   Verbindung  ", 1.0f, 1000.0f, {"Keine Verbindung"}},
      {"", 1.0f, 100.0f, {}},
      {"   ", 1.0f, 100.0f, {}},
      // A word wider than the room stands alone, neither cut nor dropped.
      {"a spielrechner-im-wohnzimmer b",
       1.0f,
       50.0f,
       {"a", "spielrechner-im-wohnzimmer", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at scale " + std::to_string(c.scale));
    // wrapText takes the scale from the draw state, not as an argument, so it has to be set before
    // each call.
    gfx().setScale(c.scale, c.scale);
    EXPECT_EQ(wrapText(c.text, c.maxWidth), c.expected);
  }
  // The checks below compare widths at scale 1 with the room, so the last case's scale must not
  // linger.
  gfx().setScale(1.0f, 1.0f);

  // Longer text at many widths: each line fits (or is one word), no line
  // could have taken the next line's first word, and no word is lost.
  const std::string text =
      "Verbindung verloren: das andere Spiel antwortet nicht mehr, und "
      "Dampfschifffahrtsgesellschaftskapitän bleibt ein Wort";
  std::vector<std::string> words;
  // The reference words are cut at single blanks, so the text must not contain two in a row.
  // Stepping one past the end after the last word ends the loop.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (float room = 40.0f; room <= 700.0f; room += 23.0f) {
    SCOPED_TRACE(room);
    const Lines lines = wrapText(text, room);
    std::vector<std::string> rejoined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      // A line may exceed the room only when it is a single word, which cannot be split any
      // further.
      EXPECT_TRUE(width(line) <= room || line.find(' ') == std::string::npos)
          << line;
      if (i + 1 < lines.size()) {
        const std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
        // Had the next line's first word still fitted, the break would have come too early; this
        // shows that lines are filled as far as they go.
        EXPECT_GT(width(line + " " + next), room) << line << " | " << next;
      }
      // Because the end itself is included, an empty line or a trailing blank adds an empty word
      // to the list, and the comparison with the reference words then fails.
      for (std::size_t at = 0; at <= line.size();) {
        std::size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        rejoined.push_back(line.substr(at, end - at));
        at = end + 1;
      }
    }
    EXPECT_EQ(rejoined, words);
  }
}

// Particles are drawn by Particle::updateAll itself, so the picture starts cleared and the tests
// count passes instead of frames.
class ParticleTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    graphics().clear();
  }
  // Bounding box of the lit pixels around (x, y).
  void litBox(int x, int y, int& left, int& top, int& right, int& bottom) {
    // The box starts inside out. If no pixel is lit it stays that way, and a comparison with a
    // real box fails.
    left = top = 10000;
    right = bottom = -1;
    for (int py = y - 8; py <= y + 8; ++py) {
      for (int px = x - 8; px <= x + 8; ++px) {
        if (pixel(px, py) == 0) continue;
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
      }
    }
  }
};

TEST_F(ParticleTest, CreateAppendsAFreshParticle) {
  // Three different channel values, so that a swapped pair of colours would be noticed.
  Particle::create(5, 6, 10.0f, 2.0f, 1, 2, 3);
  Particle::create(100, 100, 90.0f, 1.0f, 255, 255, 255);
  std::vector<Particle*> list = match.particles.snapshot();
  ASSERT_EQ(list.size(), 2u);
  const Particle& p = *list[1];
  EXPECT_EQ(p.x, 100.0f);
  EXPECT_EQ(p.y, 100.0f);
  EXPECT_EQ(p.angle, 90.0f);
  EXPECT_EQ(p.speed, 1.0f);
  EXPECT_EQ(p.alpha, 1.0f);
  EXPECT_EQ(list[0]->red, 1);
  EXPECT_EQ(list[0]->green, 2);
  EXPECT_EQ(list[0]->blue, 3);
}

TEST_F(ParticleTest, DrawnInNineteenPassesAndGoneInTheTwentieth) {
  Particle::create(100, 100, 90.0f, 1.0f, 255, 255, 255);
  // The pointer is fetched once and kept. It may only be read while the particle is still in the
  // list, hence the size assertion ahead of the reads in each pass.
  Particle* p = match.particles.snapshot()[0];
  for (int pass = 1; pass <= 19; ++pass) {
    SCOPED_TRACE(pass);
    graphics().clear();
    Particle::updateAll();
    ASSERT_EQ(match.particles.size(), 1u);
    EXPECT_EQ(p->x, 100.0f);
    // Angle 90 points up the screen, where y grows downwards: after pass 1 the particle is at y
    // 99, after pass 19 at y 81.
    EXPECT_EQ(p->y, 100.0f - pass);
    EXPECT_GT(p->alpha, 0.0f);
    EXPECT_NE(pixel(100, 100 - pass), 0u) << "drawn in this pass";
    if (pass == 1) {
      // A 6-pixel disc centred on (100, 99).
      int left, top, right, bottom;
      // Six pixels have no middle one, so the disc reaches three to the left and two to the right
      // of x 100: 97 to 102. The rows 96 to 101 follow in the same way from y 99.
      litBox(100, 99, left, top, right, bottom);
      EXPECT_EQ(left, 97);
      EXPECT_EQ(right, 102);
      EXPECT_EQ(top, 96);
      EXPECT_EQ(bottom, 101);
    }
  }
  // Alpha drops from 1 by 0.05 per pass, so 19 passes leave 0.05. The tolerance covers the float
  // rounding that adds up on the way.
  EXPECT_NEAR(p->alpha, 0.05f, 1e-6f);
  graphics().clear();
  Particle::updateAll();
  EXPECT_TRUE(match.particles.empty());
  // Row 80 is where the particle would have been one step further on.
  EXPECT_EQ(pixel(100, 80), 0u) << "nothing drawn in the 20th pass";
}

TEST_F(ParticleTest, StillParticleFadesInPlace) {
  Particle::create(50, 60, 0.0f, 0.0f, 255, 0, 0);
  Particle* p = match.particles.snapshot()[0];
  // Speed 0 must not change the life span: fading alone decides when a particle goes.
  for (int pass = 1; pass <= 19; ++pass) Particle::updateAll();
  EXPECT_EQ(p->x, 50.0f);
  EXPECT_EQ(p->y, 60.0f);
  Particle::updateAll();
  EXPECT_TRUE(match.particles.empty());
}

TEST_F(ParticleTest, WalkContinuesPastAParticleThatRemovesItself) {
  Particle::create(100, 100, 0.0f, 1.0f, 255, 255, 255);
  for (int pass = 0; pass < 10; ++pass) Particle::updateAll();
  Particle::create(200, 200, 0.0f, 1.0f, 255, 255, 255);
  // The older particle reaches its 20th pass at the end of this loop while the younger one has had
  // 10. Had the removal made the walk skip its successor, the younger would stand at x 209.
  for (int pass = 0; pass < 10; ++pass) Particle::updateAll();
  ASSERT_EQ(match.particles.size(), 1u);
  const Particle* younger = match.particles.snapshot()[0];
  EXPECT_EQ(younger->y, 200.0f);
  EXPECT_EQ(younger->x, 210.0f) << "moved in the pass that removed the older";
}

TEST_F(ParticleTest, PassLeavesPlainStyleAndTheLastColour) {
  // Scale, rotation and alpha all start off their plain values, so the pass has to set them
  // itself.
  setDrawStyle(255, 2.0f, 30.0f);
  gfx().setAlpha(0.3f);
  Particle::create(100, 100, 0.0f, 1.0f, 10, 20, 30);
  Particle::create(200, 100, 0.0f, 1.0f, 40, 50, 60);
  Particle::updateAll();
  const platform::DrawState& state = gfx().state();
  EXPECT_EQ(state.alpha, 1.0f);
  EXPECT_EQ(state.rotation, 0.0f);
  EXPECT_EQ(state.scaleX, 1.0f);
  EXPECT_EQ(state.scaleY, 1.0f);
  // The colour is not reset: the particle drawn last, here the second one, leaves its own behind.
  EXPECT_EQ(state.red, 40);
  EXPECT_EQ(state.green, 50);
  EXPECT_EQ(state.blue, 60);
}
