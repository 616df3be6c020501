#pragma once
#include <string>
#include <string_view>

namespace platform {

// UTF-8 to code points. Each malformed start gives one U+FFFD, and the byte
// that broke it is read again as the start of the next character.
std::u32string decodeUtf8(std::string_view utf8);

}  // namespace platform
