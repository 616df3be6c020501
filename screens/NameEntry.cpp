#include "screens/NameEntry.h"

// Placeholder until the screen is built.
void nameEntryScreen() {}
std::u16string editBuffer;
std::int32_t loadPending = 1;
std::int32_t clearOnBackspace = 1;
std::optional<IntervalTimer> caretTimer;
std::int32_t caretVisible = 0;
