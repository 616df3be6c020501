#pragma once
void resultScreen();
// The turned background and the turned planet behind the result screen
// (the planning screen shows the same turned background).
void drawResultBackdrop();
// The score rule, applied once in the frame in which the defender loses,
// with the level in which they lost.
void applyDefeatScore();
