#pragma once
// The built-in bitmap face; private to platform/.
#include <memory>

#include "platform/text/FontFace.h"

namespace platform {

// Crisp glyphs drawn from a 5 x 11 pixel sheet, scaled by a whole factor so
// the line height is pixelSize (at least 12).
std::unique_ptr<FontFace> makeBuiltinFace(int pixelSize);

}  // namespace platform
