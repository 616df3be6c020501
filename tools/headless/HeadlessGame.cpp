/*
 * Sets up a complete game in a temporary folder around a backend and takes it down again. Both
 * start overloads end in the second one, which links the data files, moves into the new folder,
 * installs the backend, runs the start-up and seeds the random generators. The current folder,
 * terminator, installed backend and match belong to the whole process, so two of these games
 * cannot live side by side.
 */
#include "tools/headless/HeadlessGame.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "computer/ComputerSeats.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "network/NetSession.h"
#include "replay/ReplaySession.h"
#include "shell/Game.h"

namespace headless {

namespace fs = std::filesystem;

std::unique_ptr<HeadlessGame> HeadlessGame::start(const std::string& dataFolder,
                                                  std::uint64_t seed,
                                                  std::string& error) {
  std::unique_ptr<platform::HeadlessBackend> headless =
      platform::HeadlessBackend::create();
  if (!headless) {
    error = "cannot make the offscreen surface";
    return nullptr;
  }
  // Taken before the move empties the unique_ptr; the object itself stays where it is, so
  // backend() can use this pointer while the game owns it.
  platform::HeadlessBackend* raw = headless.get();
  auto game = start(dataFolder, seed, error, std::move(headless));
  if (game) game->headless_ = raw;
  return game;
}

std::unique_ptr<HeadlessGame> HeadlessGame::start(
    const std::string& dataFolder, std::uint64_t seed, std::string& error,
    std::unique_ptr<platform::Backend> backend) {
  std::error_code ec;
  if (!fs::is_directory(dataFolder, ec)) {
    error = dataFolder + " is missing: build the assets target first";
    return nullptr;
  }
  std::unique_ptr<HeadlessGame> game(new HeadlessGame);
  game->previousFolder_ = fs::current_path();
  std::string pattern =
      (fs::temp_directory_path() / "vortanox-headless-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a temporary folder";
    return nullptr;
  }
  game->folder_ = pattern;
  fs::create_directory(game->folder_ / "D");
  for (const auto& entry : fs::directory_iterator(dataFolder)) {
    std::string name = entry.path().filename().string();
    if (name == "S" || name.rfind('.', 0) == 0) continue;
    // A relative link would be resolved from the new D folder, so the path is made absolute while
    // the caller's folder is still current.
    fs::create_symlink(fs::absolute(entry.path()), game->folder_ / "D" / name);
  }
  fs::current_path(game->folder_);

  game->backend_ = std::move(backend);
  platform::installBackend(game->backend_.get());
  resetGameState();
  HeadlessGame* self = game.get();
  setProgramTerminator([self] { self->programEnded = true; });
  if (!startUp(error)) return nullptr;
  // Seeding after the start-up keeps random numbers drawn during it from shifting the sequence the
  // match sees.
  seedRandom(seed);
  // The computer's own seed, apart from the game's.
  seedComputer(seed ^ 0xc0ffee5eedull);
  return game;
}

HeadlessGame::~HeadlessGame() {
  // The terminator set by start() points at this object, so it is replaced first.
  setProgramTerminator([] { std::exit(0); });
  registerExitHandler(nullptr);
  // A network match reads this game's input: it goes first; so do a
  // replay being played and one being recorded.
  closeNetworkGame();
  replay::closeReplay();
  replay::finishRecording();
  // Effects may hold the ships they follow; drop every object while the
  // backend still exists.
  match.particles.clear();
  match.ships.clear();
  match.shots.clear();
  match.shieldFlashes.clear();
  match.explosions.clear();
  std::error_code ignored;
  // Leave the temporary folder before deleting it. remove_all deletes the links, not the files
  // they point to.
  if (!previousFolder_.empty()) fs::current_path(previousFolder_, ignored);
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
  platform::installBackend(nullptr);
  backend_.reset();
}

void HeadlessGame::frame() { runFrame(); }

void HeadlessGame::frames(int count) {
  for (int i = 0; i < count; ++i) runFrame();
}

void HeadlessGame::clickAt(int x, int y) {
  keys().moveMouse(x, y);
  keys().pressButton(0);
  keys().releaseButton(0);
  runFrame();
}

// Unlike clickAt, this runs no frame; the caller does.
void HeadlessGame::tapKey(int vk) {
  keys().pressKey(vk);
  keys().releaseKey(vk);
}

}  // namespace headless
