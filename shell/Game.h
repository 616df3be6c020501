#pragma once
// The top of the program: start-up, the frame loop and the screen dispatch.
// Nothing below includes this; the screens end the program through
// core/ProgramEnd.h.
#include <string>

#include "core/GameState.h"
#include "core/ProgramEnd.h"

// Start-up from the data folder on; the backend (window, audio, input,
// timer) is already installed. False, with a message naming the file, when
// a data file is missing or broken; nothing has been written then.
// sharedDataFolder: the data folder belongs to an installation, so the
// settings file goes to the per-user folder.
bool startUp(std::string& error, bool sharedDataFolder = false);

// One pass of the frame loop: clear, snapshot, screen, present, wait, and
// the quit question.
void runFrame();

// The per-frame operation of the current screen state.
void dispatchScreen();
