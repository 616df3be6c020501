#pragma once
// The settings file: attacker's name and defender's name as lines of one
// byte per character ending in CR LF, then the sound switch as a 32-bit
// little-endian integer.
#include <cstddef>
#include <cstdint>
#include <string>

struct Settings {
  std::string attackerName;  // UTF-8
  std::string defenderName;  // UTF-8
  std::int32_t soundEffectsOn = 1;
};

// A settings file the game writes is a few dozen bytes: only the first
// SETTINGS_READ_LIMIT bytes of a file are read, and only the first
// NAME_LINE_LIMIT bytes of a name line are kept (the rest of the line is
// skipped up to its end).
constexpr std::size_t SETTINGS_READ_LIMIT = 4096;
constexpr std::size_t NAME_LINE_LIMIT = 256;

// The file's bytes for these values; characters above 255 keep only their
// low byte.
std::string encodeSettings(const Settings& settings);
// Reads what the bytes hold into settings; anything the bytes end before
// keeps its current value.
void decodeSettings(const std::string& bytes, Settings& settings);

// Where the settings file lives: "D/S" when the data folder is the
// program's own and can be written, otherwise the same file name in the
// per-user data folder. Chosen once at start-up. In the per-user case the
// data folder's own "D/S" is read as long as the per-user file does not
// exist yet (its names come along on the first start).
void chooseSettingsPath(bool sharedDataFolder = false);
void setSettingsPath(const std::string& path);
const std::string& settingsPath();

// Into and out of the match state.
void loadSettings();
void saveSettings();

// UTF-8 <-> the one-byte-per-character form of the file.
std::string latin1ToUtf8(const std::string& bytes);
std::string utf8ToLatin1(const std::string& utf8);
