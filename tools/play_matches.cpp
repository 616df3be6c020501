// Plays whole matches headless with the seeded player, for long runs under
// the sanitizers and for making and checking recordings.
//
//   play_matches --data D --frames 200000 [--seed 1]     soak
//   play_matches --data D --record R --expected E --frames 3000 --seed 7
//   play_matches --data D --replay R --expected E
//
// The soak prints its figures at every tenth of the run (frames, matches,
// levels, resident memory and its peak) and fails when the player gets
// stuck or a settings file written at exit does not hold the names and
// the sound switch the game ended with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "core/GameState.h"
#include "core/Settings.h"
#include "tools/headless/HeadlessGame.h"
#include "tools/headless/MatchPlayer.h"
#include "tools/headless/Replay.h"

namespace {

// The mode follows from the paths: a replay path selects replayFile, otherwise a record path
// selects record, and with neither the soak runs. replayFile uses only data, replay and expected;
// seed, frames and marathon have no effect there.
struct Options {
  std::string data = "D";
  std::uint64_t seed = 1;
  std::int64_t frames = 20000;
  // Frames asked of one soak session; a negative value counts as 0.
  std::int64_t session = 0;  // 0: chosen per session
  double marathon = 0.1;
  std::string record, replay, expected;
};

// Reads the file byte for byte, since callers compare the result exactly: binary mode and stream
// buffer iterators keep line ends and spaces as they are. When the file cannot be opened, text
// keeps its old content.
bool readText(const std::string &path, std::string &text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in),
              std::istreambuf_iterator<char>());
  return true;
}

// Replaces the file's content. A failed open leaves the stream in a failed state, so the output
// does nothing and the result is false.
bool writeText(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Kilobytes from /proc/self/status: "VmRSS" now, "VmHWM" the peak.
long statusKb(const char *field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  std::size_t length = std::strlen(field);
  while (std::getline(in, line)) {
    // The colon test demands the whole field name, not just a prefix of a longer one. Reading
    // line[length] is valid even when the line ends there, as a std::string has a terminating null
    // at that index. atol then skips the blanks and stops before the unit.
    if (line.compare(0, length, field) == 0 && line[length] == ':')
      return std::atol(line.c_str() + length + 1);
  }
  // No such field, or no /proc to read: the reports then show -1 kB.
  return -1;
}

// Plays one session of about options.frames frames with game and player on the same seed, then
// writes the recording and, if asked for, the end state that replayFile compares with.
int record(const Options &options) {
  std::string error;
  auto game = headless::HeadlessGame::start(options.data, options.seed, error);
  if (!game) {
    std::fprintf(stderr, "play_matches: %s\n", error.c_str());
    return 1;
  }
  headless::Recording recording;
  // The seed has to travel in the recording, because replayFile hands replay() no seed of its own.
  recording.seed = options.seed;
  headless::MatchPlayer player(*game, options.seed);
  player.setSessionLength(options.frames);
  player.setMarathonChance(options.marathon);
  // The player gets only a pointer, so the recording is declared before it and outlives it.
  player.recording = &recording;
  // The session length is a request, so the loop has its own bound: with 3000 frames asked for, it
  // stops once the observer has counted 9000.
  while (!player.ended() && player.trouble().empty() &&
         player.observer.frames < options.frames * 3)
    player.step();
  if (!player.trouble().empty()) {
    std::fprintf(stderr, "play_matches: %s\n", player.trouble().c_str());
    return 1;
  }
  // The recording is written first; the end state follows only if that worked and a path was
  // given.
  if (!writeText(options.record, recording.toText()) ||
      (!options.expected.empty() &&
       !writeText(options.expected, player.observer.endState()))) {
    std::fprintf(stderr, "play_matches: cannot write the recording\n");
    return 1;
  }
  std::printf("recorded %lld frames\n",
              static_cast<long long>(player.observer.frames));
  return 0;
}

int replayFile(const Options &options) {
  std::string text, error;
  headless::Recording recording;
  if (!readText(options.replay, text)) {
    std::fprintf(stderr, "play_matches: cannot read %s\n",
                 options.replay.c_str());
    return 1;
  }
  if (!recording.fromText(text, error)) {
    std::fprintf(stderr, "play_matches: %s: %s\n", options.replay.c_str(),
                 error.c_str());
    return 1;
  }
  headless::ReplayResult result;
  // A false result means the replay could not be carried out. A replay that ran but diverged
  // returns true and is judged by the fields of result below.
  if (!headless::replay(options.data, recording, result, error)) {
    std::fprintf(stderr, "play_matches: %s\n", error.c_str());
    return 1;
  }
  int status = 0;
  // Negative means that no frame differed. The index counts from 0 and the message from 1, so
  // index 0 is printed as frame 1.
  if (result.firstMismatch >= 0) {
    std::printf("frame %lld: checksum %08x, recorded %08x\n",
                static_cast<long long>(result.firstMismatch + 1), result.actual,
                result.expected);
    status = 1;
  }
  std::string expected;
  // Checked even after a checksum mismatch, so one run can report both differences.
  if (!options.expected.empty() && readText(options.expected, expected) &&
      expected != result.endState) {
    std::printf("end state differs from %s:\n%s", options.expected.c_str(),
                result.endState.c_str());
    status = 1;
  }
  if (status == 0)
    std::printf("replayed %lld frames: same state in every frame\n",
                static_cast<long long>(result.framesRun));
  return status;
}

// Plays session after session, each with a fresh game and player, until the total reaches
// options.frames. The first failure ends the run with status 1; a frame count of 0 or less plays
// nothing and succeeds.
int soak(const Options &options) {
  std::int64_t frames = 0, matches = 0, games = 0, won = 0, lost = 0,
               sessions = 0, battles = 0, swaps = 0, names = 0, sounds = 0;
  std::size_t largestFleet = 0, mostObjects = 0;
  std::int32_t highestLevel = 0, largestBudget = 0;
  int nextReport = 1;
  std::uint64_t seed = options.seed;
  while (frames < options.frames) {
    std::string error;
    auto game = headless::HeadlessGame::start(options.data, seed, error);
    if (!game) {
      std::fprintf(stderr, "play_matches: %s\n", error.c_str());
      return 1;
    }
    headless::MatchPlayer player(*game, seed);
    player.setMarathonChance(options.marathon);
    // Without --session the seed picks a length from 5000 to 29999; seed 1 gives 5001.
    std::int64_t length = options.session > 0
                              ? options.session
                              : static_cast<std::int64_t>(5000 + seed % 25000);
    // The last session asks only for what is left: after 18000 of 20000 frames, a length of 5001
    // becomes 2000.
    length = std::min(length, options.frames - frames);
    player.setSessionLength(length);
    // The player may need more frames than asked to bring its session to an end. The allowance of
    // 100000 keeps a session that never ends from running forever; the ended() check below reports
    // it.
    while (!player.ended() && player.trouble().empty() &&
           player.observer.frames < length + 100000) {
      player.step();
      // frames holds finished sessions only, so the running one is added here.
      std::int64_t total = frames + player.observer.frames;
      // A loop, because one step can pass several tenths in a short run: with 5 frames in total,
      // the first frame gives 10 >= 5 and 10 >= 10, so 10 % and 20 % are both printed. Multiplying
      // instead of dividing avoids rounding.
      while (nextReport <= 10 && total * 10 >= options.frames * nextReport) {
        std::printf(
            "%3d %%: %lld frames, session %lld, RSS %ld kB, peak RSS "
            "%ld kB\n",
            nextReport * 10, static_cast<long long>(total),
            static_cast<long long>(sessions + 1), statusKb("VmRSS"),
            statusKb("VmHWM"));
        // Shows progress during a long run even when stdout is a pipe or a file, and keeps it if
        // the process dies later.
        std::fflush(stdout);
        ++nextReport;
      }
    }
    if (!player.trouble().empty()) {
      // The seed printed is this session's own, not the one from the command line, unless it is
      // the first session.
      std::fprintf(stderr, "play_matches: seed %llu, frame %lld: %s\n",
                   static_cast<unsigned long long>(seed),
                   static_cast<long long>(player.observer.frames),
                   player.trouble().c_str());
      return 1;
    }
    if (!player.ended()) {
      std::fprintf(stderr, "play_matches: seed %llu: the session did not end\n",
                   static_cast<unsigned long long>(seed));
      return 1;
    }
    // The exit handler wrote the settings file: it must hold what the game
    // ended with.
    std::string saved;
    // Taken from the global match before the next round of the loop starts another game.
    Settings expected{match.attackerName, match.defenderName,
                      match.soundEffectsOn};
    // A missing file fails just like a wrong one. The comparison is of the encoded text, so a
    // single differing byte is enough.
    if (!readText((game->folder() / "D" / "S").string(), saved) ||
        saved != encodeSettings(expected)) {
      std::fprintf(stderr,
                   "play_matches: seed %llu: the settings file does not hold "
                   "the names and the sound switch\n",
                   static_cast<unsigned long long>(seed));
      return 1;
    }
    // The observer belongs to this session's player, so its counts are added to the totals, while
    // sizes and levels keep their maximum.
    const headless::MatchObserver &o = player.observer;
    frames += o.frames;
    matches += o.matches;
    games += o.games;
    won += o.levelsWon;
    lost += o.levelsLost;
    battles += o.battles;
    swaps += o.seatSwaps;
    names += o.nameChanges;
    sounds += o.soundSwitches;
    largestFleet = std::max(largestFleet, o.largestFleet);
    mostObjects = std::max(mostObjects, o.mostObjects);
    highestLevel = std::max(highestLevel, o.highestLevel);
    largestBudget = std::max(largestBudget, o.largestBudget);
    ++sessions;
    // Derives the next session's seed, so one --seed fixes the whole series. Unsigned arithmetic
    // wraps on overflow, and the added constant moves a seed of 0 on. Seed 1 becomes
    // 7806831264735756412, whose session length is 5000 + 6412 = 11412 before the cap.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
  }
  std::printf(
      "frames %lld, sessions %lld, matches %lld, games %lld, "
      "battles %lld, levels won %lld, levels lost %lld\n",
      static_cast<long long>(frames), static_cast<long long>(sessions),
      static_cast<long long>(matches), static_cast<long long>(games),
      static_cast<long long>(battles), static_cast<long long>(won),
      static_cast<long long>(lost));
  std::printf(
      "highest level %d, largest budget %d EP, largest fleet %zu "
      "ships, most objects at once %zu\n",
      highestLevel, largestBudget, largestFleet, mostObjects);
  std::printf("seat swaps %lld, name changes %lld, sound switches %lld\n",
              static_cast<long long>(swaps), static_cast<long long>(names),
              static_cast<long long>(sounds));
  std::printf("peak RSS %ld kB\n", statusKb("VmHWM"));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Null when the option is the last argument; need() then exits with status 2.
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto need = [&]() {
      if (!value) {
        std::fprintf(stderr, "play_matches: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      // Captured by reference, so this moves the argument loop past the value, which is not then
      // read as an option.
      ++i;
      return std::string(value);
    };
    if (arg == "--data")
      options.data = need();
    else if (arg == "--seed")
      options.seed = std::stoull(need());
    else if (arg == "--frames")
      options.frames = std::stoll(need());
    else if (arg == "--session")
      options.session = std::stoll(need());
    else if (arg == "--marathon")
      options.marathon = std::stod(need());
    else if (arg == "--record")
      options.record = need();
    else if (arg == "--replay")
      options.replay = need();
    else if (arg == "--expected")
      options.expected = need();
    else {
      std::fprintf(stderr,
                   "usage: play_matches [--data D] [--seed N] [--frames N] "
                   "[--session N] [--marathon P] [--record R | --replay R] "
                   "[--expected E]\n");
      return 2;
    }
  }
  // The game runs in a folder of its own: file names are taken from here.
  for (std::string *path :
       {&options.record, &options.replay, &options.expected})
    if (!path->empty()) *path = std::filesystem::absolute(*path).string();
  // Replay comes first, so it wins when both paths are given.
  if (!options.replay.empty()) return replayFile(options);
  if (!options.record.empty()) return record(options);
  return soak(options);
}
