#pragma once
#include <string>

namespace platform {
// Opens the file as Ogg Vorbis and decodes it to the end, so a missing,
// truncated or foreign file is found at start-up, audio device or not.
bool checkOggVorbis(const std::string& path, std::string& error);
}  // namespace platform
