#include "screens/NameEntry.h"

#include <string>

#include "core/GameState.h"
#include "core/Services.h"
#include "core/Settings.h"

namespace {
constexpr std::size_t NAME_LIMIT = 10;
// The settings file stores one byte per character.
constexpr char16_t HIGHEST_STORABLE = 255;

// Names hold only codes up to 255, so one code unit per byte.
std::u16string fromName(const std::string& utf8) {
  std::u16string out;
  for (unsigned char byte : utf8ToLatin1(utf8)) out += char16_t{byte};
  return out;
}

std::string toName(const std::u16string& units) {
  std::string bytes;
  for (char16_t unit : units) bytes += static_cast<char>(unit & 0xFF);
  return latin1ToUtf8(bytes);
}

// The first ten characters, then blanks and control codes off both ends.
std::u16string confirmedName(const std::u16string& buffer) {
  std::u16string name = buffer.substr(0, NAME_LIMIT);
  std::size_t first = 0;
  while (first < name.size() && name[first] < 33) ++first;
  std::size_t last = name.size();
  while (last > first && name[last - 1] < 33) --last;
  return name.substr(first, last - first);
}
}  // namespace

void nameEntryScreen() {
  if (!caretTimer) caretTimer = IntervalTimer::create(500, 0);

  if (loadPending == 1) {
    if (match.editedPlayer == 1) editBuffer = fromName(match.attackerName);
    if (match.editedPlayer == 2) editBuffer = fromName(match.defenderName);
    loadPending = 0;
    // Keys pressed while the menu was showing must not reach the name.
    input().flushKeys();
  }

  if (input().keyHits(platform::vk::RETURN) > 0) {
    std::string name = toName(confirmedName(editBuffer));
    if (match.editedPlayer == 1) {
      match.attackerName = name.empty() ? "Spieler 1" : name;
    } else if (match.editedPlayer == 2) {
      match.defenderName = name.empty() ? "Spieler 2" : name;
    }
    match.screenState = MENU;
    loadPending = 1;
    clearOnBackspace = 1;
    return;  // this frame stays black
  }

  // One action per frame; keys not read here keep their counts.
  if (input().keyHits(platform::vk::BACK) > 0) {
    if (!editBuffer.empty()) editBuffer.pop_back();
    if (clearOnBackspace == 1) {
      editBuffer.clear();
      clearOnBackspace = 0;
    }
  } else if (input().keyHits(platform::vk::LEFT) > 0) {
    editBuffer.clear();
  } else {
    int unit = input().nextChar();
    if (unit >= 32 && unit <= HIGHEST_STORABLE) {
      editBuffer += static_cast<char16_t>(unit);
      clearOnBackspace = 0;
    }
  }

  gfx().setColor(255, 255, 0);
  if (caretTimer->poll()) caretVisible ^= 1;
  std::u16string line = u">" + editBuffer;
  if (caretVisible == 1) line += u"<";
  gfx().drawText(toName(line), 32.0f, static_cast<float>(halfHeight));
}
