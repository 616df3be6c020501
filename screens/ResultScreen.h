#pragma once
void resultScreen();
// The score rule, applied once in the frame in which the defender loses,
// with the level in which they lost.
void applyDefeatScore();
