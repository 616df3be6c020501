#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "planning/IntervalTimer.h"

// Kept from one visit of the name entry to the next.
extern std::u16string editBuffer;  // UTF-16 code units, each at most 255
extern std::int32_t loadPending;
extern std::int32_t clearOnBackspace;
extern std::optional<IntervalTimer> caretTimer;
extern std::int32_t caretVisible;

void nameEntryScreen();
