/*
 * Small helpers that the screens share for drawing, text layout, hit tests and arithmetic. The
 * drawing ones work through the shared gfx() state: text and pips take their size from the scale
 * already set there, so setDrawStyle has to come before them. The colour and scale they set stay
 * in force for whatever is drawn next.
 */
#include "core/DrawHelpers.h"

#include <bit>
#include <cmath>

#include "core/GameState.h"
#include "core/Resources.h"
#include "core/Services.h"

std::uint64_t layerKey(std::uint32_t shows) {
  const platform::DrawState& state = gfx().state();
  const auto alpha = std::bit_cast<std::uint32_t>(state.alpha);
  // Bits 40 to 63 hold shows, 8 to 39 the alpha's exact bit pattern and 0 to 7 the blend mode, so
  // a blend value above 255 would run into the alpha.
  return (static_cast<std::uint64_t>(shows & 0xFFFFFFu) << 40) |
         (static_cast<std::uint64_t>(alpha) << 8) |
         static_cast<std::uint64_t>(state.blend);
}

void setDrawStyle(std::int32_t grey, float scale, float rotation) {
  gfx().setColor(grey, grey, grey);
  gfx().setScale(scale, scale);
  gfx().setRotation(rotation);
}

void drawTextCentred(const std::string& text, float x, float y) {
  const platform::DrawState& state = gfx().state();
  // Height first, then width, both at scale 1; the result on whole pixels.
  float height = gfx().textHeight(text);
  float width = gfx().textWidth(text);
  // The cast drops the fraction: y = 100 with a height of 15 at scale 1 gives 92.5, so the text
  // starts at 92.
  auto top = static_cast<std::int32_t>(y - height * state.scaleY / 2.0f);
  auto left = static_cast<std::int32_t>(x - width * state.scaleX / 2.0f);
  gfx().drawText(text, static_cast<float>(left), static_cast<float>(top));
}

std::vector<std::string> wrapText(const std::string& text, float maxWidth) {
  const float scale = gfx().state().scaleX;
  auto fits = [&](const std::string& line) {
    return gfx().textWidth(line) * scale <= maxWidth;
  };
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t first = text.find_first_not_of(' ', at);
    if (first == std::string::npos) break;
    std::size_t end = text.find(' ', first);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(first, end - first);
    at = end;
    // The first word of a line is taken without measuring it, which is why an overlong word gets
    // its own line and no empty line is ever pushed.
    if (line.empty()) {
      line = word;
    } else if (fits(line + " " + word)) {
      line += " " + word;
    } else {
      lines.push_back(line);
      line = word;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool mouseInRect(std::int32_t left, std::int32_t top, std::int32_t width,
                 std::int32_t height) {
  return left < frameInput.mouseX && frameInput.mouseX < left + width &&
         top < frameInput.mouseY && frameInput.mouseY < top + height;
}

void drawRectOutline(float centreX, float centreY, float width, float height) {
  float hw = width / 2.0f, hh = height / 2.0f;
  gfx().drawLine(centreX - hw, centreY - hh, centreX + hw, centreY - hh);
  gfx().drawLine(centreX + hw, centreY - hh, centreX + hw, centreY + hh);
  gfx().drawLine(centreX + hw, centreY + hh, centreX - hw, centreY + hh);
  gfx().drawLine(centreX - hw, centreY + hh, centreX - hw, centreY - hh);
}

void drawPipRow(std::int32_t count, std::int32_t x, std::int32_t y,
                std::int32_t kind) {
  float scale = gfx().state().scaleY;
  if (kind == 0) gfx().setColor(240, 64, 64);
  if (kind == 1) gfx().setColor(102, 166, 230);
  float step = 20.0f * scale;
  // The row spans count - 1 steps, half of them left of x: 3 pips at x = 100 and scale 1 stand at
  // 80, 100 and 120.
  float first =
      static_cast<float>(x) - static_cast<float>(count - 1) / 2.0f * step;
  // Kind 1 sits 3 pixels higher than kind 0, whatever the scale.
  float pipY = static_cast<float>(y - 18 - 3 * kind);
  for (std::int32_t i = 1; i <= count; ++i) {
    gfx().drawImage(pipImage, 0, first + static_cast<float>(i - 1) * step,
                    pipY);
  }
}

std::string onOffText(std::int32_t value) { return value >= 1 ? "An" : "Aus"; }

float clamp(float value, float low, float high) {
  // Written as a negation because every comparison with NaN is false; value < low would let NaN
  // through.
  if (!(value >= low)) return low;
  if (value > high) return high;
  return value;
}

double distance(float x1, float y1, float x2, float y2) {
  // Widened before subtracting, so the difference is not rounded to float.
  double dx = static_cast<double>(x2) - x1;
  double dy = static_cast<double>(y2) - y1;
  return std::sqrt(dx * dx + dy * dy);
}
