#pragma once
// Start-up, the frame loop and the way out.
#include <functional>
#include <string>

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

// Runs the exit handler (the settings save) and ends the process with
// status 0.
void endProgram();

// How the process ends; tests replace it so that they keep running.
void setProgramTerminator(std::function<void()> terminator);
// The handler endProgram runs first (start-up registers saveSettings).
void registerExitHandler(std::function<void()> handler);

// Back to the state of a fresh start (for tests).
void resetGameState();
