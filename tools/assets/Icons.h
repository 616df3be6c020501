// The tool icons (kh.png), the pip (lp.png) and the program's icon.
#pragma once
#include <filesystem>

#include "tools/assets/Canvas.h"

namespace assets {

// Delete and done, 32 x 32 each, for the white tool bar.
Image makeToolIcons();
// A 16 x 16 near-white gem that the game tints.
Image makePip();
// The program's icon in the desktop's sizes below `dir`/hicolor, and the
// window icon as `dir`/window-icon.inc; says on stderr what failed.
bool writeIcons(const std::filesystem::path &dir);

}  // namespace assets
