/*
 * Decides which inputs a screen takes in a network match and cleans up a player's name.
 * inputAllowed() picks the filter by screen, and a screen without one takes nothing. Neither
 * function keeps any state, so the same arguments give the same answer on both machines as long as
 * their screen size and gun keys agree.
 */
#include "network/TurnRules.h"

#include <cstddef>
#include <string>

#include "battle/BattleScreen.h"
#include "core/GameState.h"
#include "core/Settings.h"
#include "platform/files/Utf8.h"
#include "platform/input/InputState.h"

namespace netplay {
namespace {

constexpr std::size_t NAME_LIMIT = 10;

bool mouseInput(const NetInput& in) {
  switch (in.kind) {
    case NetInput::MOVE:
      return in.a >= 0 && in.a < screenWidth && in.b >= 0 &&
             in.b < screenHeight;
    case NetInput::BUTTON_DOWN:
    case NetInput::BUTTON_UP:
      return in.a == 0 || in.a == 1;
    default:
      return false;
  }
}

bool gunInput(const NetInput& in) {
  // Pad events carry the pad's number in a and the key in b; keyboard events have the key in a.
  const bool pad = in.a >= 0 && in.a < platform::InputState::PAD_LIMIT;
  switch (in.kind) {
    case NetInput::KEY_DOWN:
    case NetInput::KEY_UP:
      return isGunKey(in.a);
    case NetInput::PAD_DOWN:
    case NetInput::PAD_UP:
      return pad && isGunKey(in.b);
    case NetInput::PAD_GONE:
      return pad;
    default:
      return false;
  }
}

// Characters a name can hold and the game can show: printable Latin-1.
bool showable(char32_t c) {
  return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF);
}

bool blank(char32_t c) { return c == 0x20 || c == 0xA0; }

}  // namespace

bool inputAllowed(ScreenState state, const NetInput& input) {
  switch (state) {
    case PLANNING:
    case RESULT:
      return mouseInput(input);
    case BATTLE:
      return gunInput(input);
    default:
      return false;
  }
}

std::string acceptedName(const std::string& sent, int seat) {
  std::u32string kept;
  for (char32_t c : platform::decodeUtf8(sent)) {
    // The limit applies before the trimming, so leading blanks use it up: three spaces and ten
    // letters leave seven letters.
    if (showable(c) && kept.size() < NAME_LIMIT) kept += c;
  }
  std::size_t first = 0, last = kept.size();
  while (first < last && blank(kept[first])) ++first;
  while (last > first && blank(kept[last - 1])) --last;
  std::string latin1;
  for (std::size_t i = first; i < last; ++i) {
    // Fits one byte, as showable() lets nothing above 0xFF through.
    latin1 += static_cast<char>(kept[i]);
  }
  if (latin1.empty()) return seat == 1 ? "Spieler 1" : "Spieler 2";
  return latin1ToUtf8(latin1);
}

}  // namespace netplay
