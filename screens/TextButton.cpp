/*
 * Draws a framed button and reports a click from the frame's mouse snapshot, keeping no state
 * between calls. The caller runs it in each frame that shows the button. A press is not used up,
 * so two overlapping buttons would both report it.
 */
#include "screens/TextButton.h"

#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "core/Services.h"
#include "effects/Particle.h"

namespace {
void spark(std::int32_t x, std::int32_t y, double lowAngle, double highAngle) {
  auto angle = static_cast<float>(randomReal(lowAngle, highAngle));
  // Separate statements fix the order of the random draws; as arguments of one call their order
  // would be unspecified in C++.
  std::int32_t red = randomInt(0, 255);
  std::int32_t green = randomInt(0, 255);
  std::int32_t blue = randomInt(0, 255);
  Particle::create(x, y, angle, 3.0f, red, green, blue);
}
}  // namespace

bool textButton(const std::string& text, std::int32_t x, std::int32_t y,
                std::int32_t width, std::int32_t height) {
  // The frame is always drawn at scale 1, the label at the caller's scale.
  float scale = gfx().state().scaleY;
  gfx().setScale(1.0f, 1.0f);
  std::int32_t hw = width / 2, hh = height / 2;
  bool hovered = mouseInRect(x - hw, y - hh, width, height);
  bool clicked = false;
  if (hovered) {
    spark(x + hw, y, -45.0, 45.0);
    spark(x - hw, y, 135.0, 225.0);
    // The extra outlines share the frame's centre: a width of 420 gives 418 and 412, so they lie 1
    // and 4 pixels inside it on each side.
    drawRectOutline(static_cast<float>(x), static_cast<float>(y),
                    static_cast<float>(width - 2),
                    static_cast<float>(height - 2));
    drawRectOutline(static_cast<float>(x), static_cast<float>(y),
                    static_cast<float>(width - 8),
                    static_cast<float>(height - 8));
    // Two presses within one frame are not a click.
    clicked = frameInput.mouseHits[0] == 1;
  }
  drawRectOutline(static_cast<float>(x), static_cast<float>(y),
                  static_cast<float>(width), static_cast<float>(height));
  gfx().setScale(scale, scale);
  drawTextCentred(text, static_cast<float>(x), static_cast<float>(y));
  return clicked;
}
