/*
 * Carries the two seats between the match record and a small text file, as one word per seat. An
 * empty path turns off both loading and saving, while keepSeatChoice(false) stops saving only.
 */
#include "core/SeatChoice.h"

#include <cstdio>
#include <sstream>

#include "core/GameState.h"
#include "platform/files/Files.h"

namespace {
constexpr std::size_t SEAT_FILE_LIMIT = 1024;

std::string& path() {
  static std::string value;
  return value;
}

bool& kept() {
  static bool value = true;
  return value;
}

// Any number without a strength word is written as a person too, so 7 comes back as PERSON.
std::string word(std::int32_t seat) {
  const std::string strength = strengthWord(seat);
  return strength.empty() ? "person" : strength;
}
}  // namespace

std::string encodeSeatChoice(std::int32_t attacker, std::int32_t defender) {
  return std::string("attacker ") + word(attacker) + "\ndefender " +
         word(defender) + "\n";
}

void decodeSeatChoice(const std::string& bytes, std::int32_t& attacker,
                      std::int32_t& defender) {
  attacker = PERSON;
  defender = PERSON;
  std::istringstream lines(bytes);
  std::string seat, strength;
  // Reads pairs of words, so line breaks count no more than spaces; a later pair for the same seat
  // wins, and a last word without a partner is dropped.
  while (lines >> seat >> strength) {
    if (seat == "attacker") attacker = strengthFromWord(strength);
    if (seat == "defender") defender = strengthFromWord(strength);
  }
}

void setSeatChoicePath(const std::string& value) { path() = value; }
const std::string& seatChoicePath() { return path(); }

void loadSeatChoice() {
  if (path().empty()) return;
  std::string bytes;
  // On failure the seats keep what they hold, which is PERSON unless something has set them
  // earlier.
  if (platform::readFile(path(), bytes, SEAT_FILE_LIMIT) !=
      platform::ReadResult::OK) {
    return;
  }
  decodeSeatChoice(bytes, match.attackerComputer, match.defenderComputer);
}

void keepSeatChoice(bool keep) { kept() = keep; }

void saveSeatChoice() {
  if (path().empty() || !kept()) return;
  std::string error;
  if (!platform::writeFileAtomically(
          path(),
          encodeSeatChoice(match.attackerComputer, match.defenderComputer),
          error)) {
    std::fprintf(stderr, "vortanox: %s: %s\n", path().c_str(), error.c_str());
  }
}
