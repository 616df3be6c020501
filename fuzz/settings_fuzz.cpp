// libFuzzer target for the settings reader: any bytes as the settings file
// must load without a crash, a hang or unbounded memory, give names of at
// most NAME_LINE_LIMIT characters, and read back the same after a save.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/GameState.h"
#include "core/Settings.h"
#include "platform/files/Utf8.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "settings_fuzz: %s\n", what);
    std::abort();
  }
}

bool sameSettings(const Settings& a, const Settings& b) {
  return a.attackerName == b.attackerName && a.defenderName == b.defenderName &&
         a.soundEffectsOn == b.soundEffectsOn;
}

// The file the input goes through, in a folder of its own.
const std::string& filePath() {
  static const std::string path = [] {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    pattern += "/settings-fuzz-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr, "cannot make a folder");
    return pattern + "/S";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  Settings decoded{"Spieler 1", "Spieler 2", 1};
  decodeSettings(bytes, decoded);
  for (const std::string* name :
       {&decoded.attackerName, &decoded.defenderName}) {
    std::string latin1 = utf8ToLatin1(*name);
    check(latin1.size() <= NAME_LINE_LIMIT, "a name longer than the cap");
    check(latin1ToUtf8(latin1) == *name,
          "a name that is not one byte a character");
    check(latin1.find_first_of(std::string("\r\n\0", 3)) == std::string::npos,
          "a line end inside a name");
  }
  // What is saved reads back the same.
  Settings again{"x", "y", 7};
  decodeSettings(encodeSettings(decoded), again);
  check(sameSettings(decoded, again), "a save does not read back the same");

  // Through the file: the same as the bytes the reader may take.
  FILE* file = std::fopen(filePath().c_str(), "wb");
  check(file != nullptr, "cannot write the input file");
  check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(),
        "cannot write the input file");
  std::fclose(file);
  setSettingsPath(filePath());
  match = MatchState{};
  loadSettings();
  Settings capped{"Spieler 1", "Spieler 2", 1};
  decodeSettings(bytes.substr(0, SETTINGS_READ_LIMIT), capped);
  check(sameSettings(
            {match.attackerName, match.defenderName, match.soundEffectsOn},
            capped),
        "the file loads differently from its bytes");
  return 0;
}
