#pragma once
#include <cstdint>

enum ScreenState : std::int32_t {
  MENU = 0,
  PLANNING = 1,
  BATTLE = 2,
  NAME_ENTRY = 3,
  RESULT = 4,
  NET_SETUP = 5,  // opening or joining a network match
  WATCH = 6,      // recent replays to watch
};
