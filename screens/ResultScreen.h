#pragma once
void resultScreen();
// The turned background and the turned planet behind the result screen
// (the planning screen shows the same turned background).
void drawResultBackdrop();
