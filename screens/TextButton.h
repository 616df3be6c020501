#pragma once
// The menus' button. Kept above the effects: a hovered button sheds sparks.
#include <cstdint>
#include <string>

// A button centred on (x, y) in the caller's colour; true in the frame in
// which it is clicked (exactly one left press since the previous frame).
bool textButton(const std::string& text, std::int32_t x, std::int32_t y,
                std::int32_t width, std::int32_t height);
