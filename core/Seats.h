#pragma once
// Who plays a seat: a person, or the computer at one of three strengths.
#include <cstdint>
#include <string>

constexpr std::int32_t PERSON = 0;
constexpr std::int32_t COMPUTER_LEICHT = 1;
constexpr std::int32_t COMPUTER_MITTEL = 2;
constexpr std::int32_t COMPUTER_SCHWER = 3;

// The strength's word as the game shows it: "leicht", "mittel", "schwer";
// empty for a person or anything else.
inline std::string strengthWord(std::int32_t seat) {
  switch (seat) {
    case COMPUTER_LEICHT:
      return "leicht";
    case COMPUTER_MITTEL:
      return "mittel";
    case COMPUTER_SCHWER:
      return "schwer";
    default:
      return "";
  }
}

// The strength a word names, or PERSON when it names none.
inline std::int32_t strengthFromWord(const std::string& word) {
  for (std::int32_t s = COMPUTER_LEICHT; s <= COMPUTER_SCHWER; ++s)
    if (strengthWord(s) == word) return s;
  return PERSON;
}
