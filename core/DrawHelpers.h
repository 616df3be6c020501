#pragma once
// The drawing conventions and small helpers every screen and object uses.
#include <cstdint>
#include <string>
#include <vector>

// The layers (Graphics::keepLayer) that keep the screens' still pictures.
enum ScreenLayer : int {
  MENU_BACKDROP_LAYER,
  PLANNING_GRID_LAYER,
  BATTLE_BACKDROP_LAYER
};
// A layer's key: what the caller says it shows (below 2^24), and the alpha
// and blend mode it is drawn with, which the drawing state carries over.
std::uint64_t layerKey(std::uint32_t shows);

// Colour (grey, grey, grey), scale (scale, scale) and rotation; alpha and
// blend mode stay.
void setDrawStyle(std::int32_t grey, float scale, float rotation);
// Centres the text on (x, y) at the current scale, on whole pixels.
void drawTextCentred(const std::string& text, float x, float y);
// The text's words in lines no wider than maxWidth at the current scale,
// split at blanks (runs of blanks count as one); a word wider than that
// stands on a line of its own. No lines for a text of blanks only.
std::vector<std::string> wrapText(const std::string& text, float maxWidth);
// Strictly inside: a pointer on the border is outside.
bool mouseInRect(std::int32_t left, std::int32_t top, std::int32_t width,
                 std::int32_t height);
void drawRectOutline(float centreX, float centreY, float width, float height);
// count pips centred on x; kind 0 red, kind 1 blue (the colour stays set).
void drawPipRow(std::int32_t count, std::int32_t x, std::int32_t y,
                std::int32_t kind);
std::string onOffText(std::int32_t value);
// NaN gives low: the low bound is tested first.
float clamp(float value, float low, float high);
double distance(float x1, float y1, float x2, float y2);
