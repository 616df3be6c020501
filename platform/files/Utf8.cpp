#include "platform/files/Utf8.h"

namespace platform {

namespace {
constexpr char32_t kReplacement = U'\uFFFD';
}

std::u32string decodeUtf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i++]);
    if (lead < 0x80) {
      out.push_back(lead);
      continue;
    }
    // Length and the allowed range of the second byte, which rules out
    // overlong forms, surrogates and values above U+10FFFF.
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out.push_back(kReplacement);
      continue;
    }
    bool complete = true;
    for (int n = 1; n < length; ++n) {
      const unsigned char next =
          i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0;
      // A byte out of range (or the end, read as 0) ends the sequence and
      // starts the next one.
      if (next < low || next > high) {
        complete = false;
        break;
      }
      value = (value << 6) | (next & 0x3F);
      ++i;
      low = 0x80;
      high = 0xBF;
    }
    out.push_back(complete ? value : kReplacement);
  }
  return out;
}

}  // namespace platform
