#pragma once
// Everything one run of the game holds, in one value: a fresh GameState is
// a fresh start (resetGameState assigns one, so no field can be forgotten).
// The screens and objects reach its fields by the names the rules give them
// (`match`, `frameInput`, `planGrid`, ...), each a reference to one field.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "core/FrameInput.h"
#include "core/IntervalTimer.h"
#include "core/MatchState.h"
#include "core/ShipType.h"
#include "platform/backend/Audio.h"
#include "platform/drawing/Graphics.h"
#include "platform/input/InputState.h"

constexpr int GRID_COLUMNS = 16;
constexpr int GRID_ROWS = 24;

// Set once at start-up from the drawing area; every screen lays itself out
// through them.
struct ScreenMetrics {
  std::int32_t screenWidth = 0;
  std::int32_t screenHeight = 0;
  std::int32_t halfWidth = 0;
  std::int32_t halfHeight = 0;
};

// The font is held by the graphics; these are the pictures and sounds.
struct GameResources {
  platform::ImageId backgroundImage = -1;
  platform::ImageId planetImage = -1;
  platform::ImageId shipImage = -1;
  platform::ImageId gunImage = -1;
  platform::ImageId barButtonsImage = -1;
  platform::ImageId shotImage = -1;
  platform::ImageId pipImage = -1;
  platform::ImageId shieldFlashImage = -1;
  platform::ImageId explosionImage = -1;
  platform::SoundId shotSounds[2] = {-1, -1};
  platform::SoundId shieldSound = -1;
  platform::SoundId explosionSound = -1;
  platform::SoundId hitSound = -1;
};

// The attacker's plan and tool, kept from one visit of the planning screen
// to the next.
struct PlanningState {
  // [column][row]: 0 empty, otherwise a class id.
  std::int32_t planGrid[GRID_COLUMNS][GRID_ROWS] = {};
  std::int32_t selectedClass = 1;  // 0 the delete tool, 1..4 a class id
  std::int32_t placedCount = 0;
};

// Kept from one visit of the name entry to the next.
struct NameEntryState {
  std::u16string editBuffer;  // UTF-16 code units, each at most 255
  std::int32_t loadPending = 1;
  std::int32_t clearOnBackspace = 1;
  std::optional<IntervalTimer> caretTimer;
  std::int32_t caretVisible = 0;
};

struct GameState {
  MatchState match;
  FrameInput frameInput;
  ScreenMetrics metrics;
  PlanningState planning;
  NameEntryState nameEntry;
  std::int32_t shotsFired = 0;  // by the gun in the current level
  // Indexed by class id - 1; empty until buildCatalogue.
  std::array<std::unique_ptr<ShipType>, 4> catalogue;
  GameResources resources;
  std::mt19937_64 randomEngine{0x5eedu};
  // Where the settings are saved, and the data folder's own file read while
  // the per-user one does not exist yet (empty: none).
  std::string settingsPath = "D/S";
  std::string settingsSeedPath;
};

extern GameState gameState;

// Back to the state of a fresh start.
void resetGameState();

// The names of the fields, as every screen and object uses them.
inline MatchState& match = gameState.match;
inline FrameInput& frameInput = gameState.frameInput;
inline std::int32_t& screenWidth = gameState.metrics.screenWidth;
inline std::int32_t& screenHeight = gameState.metrics.screenHeight;
inline std::int32_t& halfWidth = gameState.metrics.halfWidth;
inline std::int32_t& halfHeight = gameState.metrics.halfHeight;

inline auto& planGrid = gameState.planning.planGrid;
inline std::int32_t& selectedClass = gameState.planning.selectedClass;
inline std::int32_t& placedCount = gameState.planning.placedCount;

inline std::u16string& editBuffer = gameState.nameEntry.editBuffer;
inline std::int32_t& loadPending = gameState.nameEntry.loadPending;
inline std::int32_t& clearOnBackspace = gameState.nameEntry.clearOnBackspace;
inline std::optional<IntervalTimer>& caretTimer =
    gameState.nameEntry.caretTimer;
inline std::int32_t& caretVisible = gameState.nameEntry.caretVisible;

inline std::int32_t& shotsFired = gameState.shotsFired;
inline auto& catalogue = gameState.catalogue;

inline platform::ImageId& backgroundImage = gameState.resources.backgroundImage;
inline platform::ImageId& planetImage = gameState.resources.planetImage;
inline platform::ImageId& shipImage = gameState.resources.shipImage;
inline platform::ImageId& gunImage = gameState.resources.gunImage;
inline platform::ImageId& barButtonsImage = gameState.resources.barButtonsImage;
inline platform::ImageId& shotImage = gameState.resources.shotImage;
inline platform::ImageId& pipImage = gameState.resources.pipImage;
inline platform::ImageId& shieldFlashImage =
    gameState.resources.shieldFlashImage;
inline platform::ImageId& explosionImage = gameState.resources.explosionImage;
inline auto& shotSounds = gameState.resources.shotSounds;
inline platform::SoundId& shieldSound = gameState.resources.shieldSound;
inline platform::SoundId& explosionSound = gameState.resources.explosionSound;
inline platform::SoundId& hitSound = gameState.resources.hitSound;

// The frame's snapshot of the mouse, read once at the start of a frame.
inline void snapshotMouse(platform::InputState& keys) {
  frameInput.mouseX = keys.mouseX();
  frameInput.mouseY = keys.mouseY();
  frameInput.mouseHits[0] = keys.mouseHits(0);
  frameInput.mouseHits[1] = keys.mouseHits(1);
  frameInput.mouseDowns[0] = keys.mouseDown(0) ? 1 : 0;
  frameInput.mouseDowns[1] = keys.mouseDown(1) ? 1 : 0;
}

// Sets the frame's clock, both forms at once.
inline void setFrameClock(std::int64_t millis) {
  frameInput.frameMillis = millis;
  frameInput.frameClock = static_cast<float>(millis);
}
