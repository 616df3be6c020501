#pragma once
// The way out of the program, open to every screen ("ENDE", the quit
// question, a signal).
#include <functional>

// Runs the exit handler (the settings save) and ends the process with
// status 0.
void endProgram();

// How the process ends; tests replace it so that they keep running.
void setProgramTerminator(std::function<void()> terminator);
// The handler endProgram runs first (start-up registers saveSettings).
void registerExitHandler(std::function<void()> handler);
