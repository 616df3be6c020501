#pragma once
// The font, pictures and sounds, loaded once at start-up and held for the
// whole run (their handles are in the game state).
#include <string>

#include "core/GameState.h"
#include "platform/backend/Audio.h"
#include "platform/drawing/Graphics.h"

constexpr float EFFECT_VOLUME = 0.25f;

// Loads the font, then the nine images, then the five sounds. On the first
// file that is missing or broken returns false with a message naming it.
bool loadResources(std::string& error);
// Starts decoding the pictures in the background, to be called as early as
// possible: loadResources then finds them ready (or their errors, reported
// in the usual order).
void prefetchResources();

// Plays a sound on a channel of its own at EFFECT_VOLUME.
void playSound(platform::SoundId sound);

// Data paths as the game writes them: "\" is read as "/".
std::string dataPath(const std::string& gamePath);
