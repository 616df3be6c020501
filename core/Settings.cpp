#include "core/Settings.h"

#include <cstdio>

#include "core/GameState.h"
#include "platform/files/Files.h"
#include "platform/text/FontFace.h"

namespace {
std::string& pathSlot() { return gameState.settingsPath; }

// The data folder's own file, read when the per-user file does not exist
// yet; empty when the settings live in the data folder anyway.
std::string& seedSlot() { return gameState.settingsSeedPath; }

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One text line: up to and including the first LF or NUL, or to the end.
// CR bytes are dropped wherever they occur; bytes past NAME_LINE_LIMIT are
// skipped. False when no byte is left.
bool readLine(const std::string& bytes, std::size_t& pos, std::string& line) {
  if (pos >= bytes.size()) return false;
  std::string raw;
  while (pos < bytes.size()) {
    char c = bytes[pos++];
    if (c == '\n' || c == '\0') break;
    if (c != '\r' && raw.size() < NAME_LINE_LIMIT) raw += c;
  }
  line = latin1ToUtf8(raw);
  return true;
}
}  // namespace

std::string latin1ToUtf8(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) appendUtf8(out, b);
  return out;
}

std::string utf8ToLatin1(const std::string& utf8) {
  std::string out;
  for (char32_t c : platform::decodeUtf8(utf8)) {
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

std::string encodeSettings(const Settings& settings) {
  std::string bytes = utf8ToLatin1(settings.attackerName) + "\r\n" +
                      utf8ToLatin1(settings.defenderName) + "\r\n";
  auto value = static_cast<std::uint32_t>(settings.soundEffectsOn);
  for (int i = 0; i < 4; ++i) {
    bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return bytes;
}

void decodeSettings(const std::string& bytes, Settings& settings) {
  std::size_t pos = 0;
  if (!readLine(bytes, pos, settings.attackerName)) return;
  if (!readLine(bytes, pos, settings.defenderName)) return;
  if (bytes.size() - pos < 4) return;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value |=
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos + i]))
        << (8 * i);
  }
  settings.soundEffectsOn = static_cast<std::int32_t>(value);
}

void chooseSettingsPath(bool sharedDataFolder) {
  seedSlot().clear();
  if (!sharedDataFolder && platform::folderWritable("D")) {
    pathSlot() = "D/S";
    return;
  }
  std::string folder = platform::userDataFolder();
  pathSlot() = folder.empty() ? "D/S" : folder + "S";
  // The first start with a read-only data folder brings the names along.
  if (!folder.empty()) seedSlot() = "D/S";
}

void setSettingsPath(const std::string& path) {
  pathSlot() = path;
  seedSlot().clear();
}
const std::string& settingsPath() { return pathSlot(); }

void loadSettings() {
  std::string bytes;
  platform::ReadResult result =
      platform::readFile(settingsPath(), bytes, SETTINGS_READ_LIMIT);
  if (result == platform::ReadResult::MISSING && !seedSlot().empty()) {
    result = platform::readFile(seedSlot(), bytes, SETTINGS_READ_LIMIT);
  }
  if (result != platform::ReadResult::OK) {
    return;  // missing or unreadable: the defaults stand
  }
  Settings settings{match.attackerName, match.defenderName,
                    match.soundEffectsOn};
  decodeSettings(bytes, settings);
  match.attackerName = settings.attackerName;
  match.defenderName = settings.defenderName;
  match.soundEffectsOn = settings.soundEffectsOn;
}

void saveSettings() {
  Settings settings{match.attackerName, match.defenderName,
                    match.soundEffectsOn};
  std::string error;
  if (!platform::writeFileAtomically(settingsPath(), encodeSettings(settings),
                                     error)) {
    // The old file stays as it was; all we can do on the way out is say so.
    std::fprintf(stderr, "vortanox: settings not saved: %s\n", error.c_str());
  }
}
