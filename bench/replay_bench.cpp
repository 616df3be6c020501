// What replays cost, in one timed run of whole matches on the headless
// backend: the bytes a minute of play takes on disk, the recorder's time
// per frame, and how fast a replay plays without drawing (a watcher who
// joins late catches up that way).
//
// Seeded hot-seat sessions are played (drawing off) with every match
// recorded into a temporary folder; their files are then measured, fed
// again through a fresh recorder writing a real file, and played back at
// 8x as fast as the frames run. The lines under each figure say where its
// bytes or its time go; the table at the end holds them to their targets.
//
// Build and run:
//   cmake -B build -DVORTANOX_BENCHMARKS=ON
//   cmake --build build --target replay_bench
//   build/bench/replay_bench
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/GameState.h"
#include "platform/files/AppendFile.h"
#include "platform/files/Deflate.h"
#include "replay/ReplayFolder.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayRecorder.h"
#include "replay/ReplaySession.h"
#include "tools/headless/HeadlessGame.h"
#include "tools/headless/MatchPlayer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double FRAMES_PER_SECOND = 62.5;
constexpr double FRAMES_PER_MINUTE = FRAMES_PER_SECOND * 60;
constexpr double TEN_MINUTES = FRAMES_PER_MINUTE * 10;

constexpr double SIZE_LIMIT = 2048;       // bytes per minute
constexpr double RECORD_LIMIT_MS = 0.05;  // worst frame
constexpr double CATCH_UP_LIMIT_S = 12;   // for ten minutes of match
constexpr int RECORD_RUNS = 11;
constexpr int CATCH_UP_RUNS = 5;
constexpr int WINDOW = 1000;  // frames
// The marathon's full-grid level comes after the farming level.
constexpr std::int32_t LATE_LEVEL = 19;

struct Session {
  std::uint64_t seed;
  double marathon;
  std::int64_t length;  // frames
};
const Session SESSIONS[] = {{13, 0, 6000}, {22, 0, 6000}, {32, 0, 6000},
                            {41, 0, 6000}, {57, 0, 6000}, {64, 1, 6000}};
// A session that does not end by then is cut off (its match is kept).
constexpr std::int64_t SESSION_CAP = 60000;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "replay_bench: %s\n", what.c_str());
  std::exit(1);
}

std::unique_ptr<headless::HeadlessGame> startGame(std::uint64_t seed) {
  std::string error;
  auto game = headless::HeadlessGame::start(VORTANOX_DATA_DIR, seed, error);
  if (!game) fail(error);
  game->graphics().setDrawingEnabled(false);
  return game;
}

std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  }
  return "unknown";
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "unknown" : one;
}

// Milliseconds the hypervisor gave the machine's cores to others (steal),
// over all cores: time no process here could measure as its own.
double stealMs() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  long long user, nice, system, idle, iowait, irq, softirq, steal = 0;
  in >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >>
      steal;
  return static_cast<double>(steal) * 1000.0 /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Replay {
  std::string path;
  bool marathon = false;
  std::uint64_t bytes = 0, headerBytes = 0;
  std::vector<std::uint8_t> content;
  replay::ReplayHeader header;
  std::vector<replay::ReplayFrame> frames;
  std::vector<std::int32_t> levels;  // of each frame's chunk
};

Replay load(const std::string& path, bool marathon) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!replay::readReplayFile(path, bytes, error)) fail(error);
  replay::ReplayReader reader;
  reader.feed(bytes);
  reader.end();
  Replay r;
  r.path = path;
  r.marathon = marathon;
  r.bytes = bytes.size();
  r.content = bytes;
  while (auto frame = reader.next()) {
    r.frames.push_back(std::move(*frame));
    r.levels.push_back(reader.level());
  }
  if (!reader.header() ||
      reader.problem() != replay::ReplayReader::Problem::NONE)
    fail(path + " does not read whole");
  r.header = *reader.header();
  r.headerBytes = replay::encodeHeader(r.header).size();
  return r;
}

// Plays a seeded session with every match recorded into `folder`.
std::vector<Replay> playSession(const Session& s, const fs::path& folder) {
  replay::setReplayFolder(folder.string());
  auto game = startGame(s.seed);
  headless::MatchPlayer player(*game, s.seed);
  player.setMarathonChance(s.marathon);
  player.setSessionLength(s.length);
  while (!player.ended() && player.observer.frames < SESSION_CAP) player.step();
  if (!player.trouble().empty())
    fail("seed " + std::to_string(s.seed) + ": " + player.trouble());
  const std::int64_t played = player.observer.frames;
  const std::int32_t highest = player.observer.highestLevel;
  const std::size_t fleet = player.observer.largestFleet;
  game.reset();  // a match cut off is written whole
  replay::setReplayFolder("");
  std::vector<Replay> replays;
  for (const auto& entry : fs::directory_iterator(folder)) {
    replays.push_back(load(entry.path().string(), s.marathon > 0));
  }
  std::uint64_t recorded = 0;
  for (const Replay& r : replays) recorded += r.frames.size();
  std::printf(
      "  seed %2llu%s: %6lld frames played, %2zu matches, %6llu frames "
      "recorded, level %d reached, largest fleet %zu\n",
      static_cast<unsigned long long>(s.seed),
      s.marathon > 0 ? " (marathon)" : "           ",
      static_cast<long long>(played), replays.size(),
      static_cast<unsigned long long>(recorded), highest, fleet);
  return replays;
}

// This thread's context switches and page faults so far: a frame with a
// switch in it was interrupted by the system, whatever the recorder did.
struct Interruptions {
  long switches = 0, faults = 0;
};
Interruptions interruptions() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return {usage.ru_nvcsw + usage.ru_nivcsw, usage.ru_minflt + usage.ru_majflt};
}

struct RecordRun {
  std::uint64_t worstNanos = 0, totalNanos = 0, frames = 0;
  // The worst frame without a context switch, and the frames with one;
  // the frames with a page fault and the worst of them.
  std::uint64_t worstQuietNanos = 0, switched = 0;
  std::uint64_t faulted = 0, worstFaultedNanos = 0;
  // The first chunk each recorder closes (its squeezer's memory is touched
  // for the first time there).
  std::vector<double> firstCloseMs;
  bool same = true;  // the files written equal the recorded ones
  // Each frame's time (the recorder's total grows by it), the frames that
  // close a chunk kept apart.
  std::vector<double> closingMs, otherMs;
};

// Feeds every replay's frames through a fresh recorder writing a real
// file, as the game records them.
RecordRun recordAgain(const std::vector<Replay>& replays,
                      const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  RecordRun run;
  int n = 0;
  for (const Replay& r : replays) {
    const std::string path =
        (folder / (std::to_string(n++) + ".vtxr")).string();
    std::string error;
    auto file = platform::AppendFile::create(path, error);
    if (!file) fail(error);
    replay::ReplayRecorder recorder(r.header);
    recorder.writeTo(std::move(file));
    for (std::size_t f = 0; f < r.frames.size(); ++f) {
      const replay::ReplayFrame& frame = r.frames[f];
      if (frame.reseed) recorder.reseed(*frame.reseed);
      const std::uint64_t before = recorder.totalNanos();
      const Interruptions was = interruptions();
      recorder.beginFrame(frame.clock, frame.records);
      recorder.endFrame(r.levels[f],
                        [&] { return frame.checksum.value_or(0); });
      const std::uint64_t nanos = recorder.totalNanos() - before;
      const Interruptions is = interruptions();
      if (is.switches != was.switches) {
        ++run.switched;
      } else {
        run.worstQuietNanos = std::max(run.worstQuietNanos, nanos);
      }
      if (is.faults != was.faults) {
        ++run.faulted;
        run.worstFaultedNanos = std::max(run.worstFaultedNanos, nanos);
      }
      const double ms = static_cast<double>(nanos) * 1e-6;
      if (recorder.frames() == replay::CHUNK_FRAMES)
        run.firstCloseMs.push_back(ms);
      (recorder.frames() % replay::CHUNK_FRAMES == 0 ? run.closingMs
                                                     : run.otherMs)
          .push_back(ms);
    }
    recorder.finish(r.levels.empty() ? 0 : r.levels.back());
    run.worstNanos = std::max(run.worstNanos, recorder.worstFrameNanos());
    run.totalNanos += recorder.totalNanos();
    run.frames += recorder.frames();
    std::vector<std::uint8_t> written;
    if (!replay::readReplayFile(path, written, error)) fail(error);
    run.same = run.same && written == r.content;
  }
  return run;
}

double micros(Clock::time_point since) {
  return std::chrono::duration<double, std::micro>(Clock::now() - since)
      .count();
}

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         static_cast<std::size_t>(q * values.size()))];
}

// Where the bytes and the recorder's time go: the frames encoded again
// chunk by chunk as the recorder does, each step timed on its own, and
// the same frames squeezed without their checksums and as one block.
struct Parts {
  std::uint64_t header = 0, framing = 0, squeezed = 0;
  std::uint64_t heads = 0, checks = 0, seeds = 0, rest = 0;
  std::uint64_t squeezedUnchecked = 0, wholeBlock = 0;
  std::vector<double> encodeUs, deflateUs, chunkUs, writeUs;  // per chunk
};

Parts partsOf(const std::vector<Replay>& replays, const fs::path& path) {
  Parts p;
  std::string error;
  fs::remove(path);
  auto file = platform::AppendFile::create(path.string(), error);
  if (!file) fail(error);
  for (const Replay& r : replays) {
    // A replay squeezes as one stream; the bare frames as another.
    platform::StreamDeflater deflater, other;
    p.header += r.headerBytes;
    replay::FrameCodec codec = replay::FrameCodec::startOf(r.header);
    replay::FrameCodec bareCodec = codec;
    std::vector<std::uint8_t> open, bare, whole;
    std::uint32_t count = 0;
    double encodeUs = 0;
    for (std::size_t f = 0; f < r.frames.size(); ++f) {
      const replay::ReplayFrame& frame = r.frames[f];
      const std::size_t at = open.size();
      auto start = Clock::now();
      replay::encodeFrame(codec, frame, open);
      encodeUs += micros(start);
      const std::size_t check = frame.checksum ? 4 : 0;
      const std::size_t seed = frame.reseed ? 8 : 0;
      p.heads += 1;
      p.checks += check;
      p.seeds += seed;
      p.rest += open.size() - at - 1 - check - seed;
      replay::ReplayFrame unchecked = frame;
      unchecked.checksum.reset();
      replay::encodeFrame(bareCodec, unchecked, bare);
      if (++count < replay::CHUNK_FRAMES && f + 1 < r.frames.size()) continue;
      whole.insert(whole.end(), open.begin(), open.end());
      start = Clock::now();
      const auto squeezed = deflater.block(open);
      p.deflateUs.push_back(micros(start));
      start = Clock::now();
      const auto chunk = replay::encodeChunk(squeezed, r.levels[f]);
      p.chunkUs.push_back(micros(start));
      start = Clock::now();
      if (!file->append(chunk, error)) fail(error);
      p.writeUs.push_back(micros(start));
      p.encodeUs.push_back(encodeUs);
      p.squeezed += squeezed.size();
      p.framing += chunk.size() - squeezed.size();
      p.squeezedUnchecked += other.block(bare).size();
      open.clear();
      bare.clear();
      count = 0;
      encodeUs = 0;
    }
    p.wholeBlock += platform::StreamDeflater().block(whole).size();
  }
  return p;
}

struct Mark {
  std::int64_t nanos;  // since the first pass began
  std::int32_t level;
  int screen;
};

struct CatchUp {
  std::vector<Mark> marks;  // after each frame played
  double seconds = 0;
  std::string notice;
};

// Plays the replay at 8x without drawing, the passes back to back.
CatchUp catchUp(const std::string& path) {
  auto game = startGame(999);
  std::string error;
  if (!replay::openReplay(path, error)) fail(error);
  const int fastest = replay::KEY_SPEED_1 + 3;
  game->keys().pressKey(fastest);
  game->keys().releaseKey(fastest);
  CatchUp c;
  c.marks.reserve(200000);
  const auto start = Clock::now();
  replay::observeReplayFrames([&] {
    c.marks.push_back({std::chrono::duration_cast<std::chrono::nanoseconds>(
                           Clock::now() - start)
                           .count(),
                       match.level, match.screenState});
  });
  while (replay::watchingReplay()) game->frame();
  c.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  replay::observeReplayFrames({});
  c.notice = replay::replayNotice();
  return c;
}

// The median run by total time, so one busy moment does not decide.
CatchUp medianCatchUp(const std::string& path) {
  std::vector<CatchUp> runs;
  for (int i = 0; i < CATCH_UP_RUNS; ++i) runs.push_back(catchUp(path));
  std::sort(runs.begin(), runs.end(), [](const CatchUp& a, const CatchUp& b) {
    return a.seconds < b.seconds;
  });
  return std::move(runs[runs.size() / 2]);
}

double secondsBetween(const std::vector<Mark>& marks, std::size_t from,
                      std::size_t to) {  // frames (from, to]
  const std::int64_t begin = from == 0 ? 0 : marks[from - 1].nanos;
  return static_cast<double>(marks[to - 1].nanos - begin) * 1e-9;
}

void row(const char* figure, const char* sense, double target, double measured,
         const char* unit) {
  const bool atMost = sense[0] == '<';
  const double ratio = measured / target;
  const bool pass = atMost ? measured <= target : measured >= target;
  std::printf("%-42s %2s %7g %10.4g %-9s %6.2f  %s\n", figure, sense, target,
              measured, unit, ratio, pass ? "PASS" : "FAIL");
}

void catchUpRows(const char* what, std::uint64_t frames, double seconds) {
  const double fps = static_cast<double>(frames) / seconds;
  std::printf("%s: %llu frames in %.3f s = %.0f frames/s, %.1fx real time\n",
              what, static_cast<unsigned long long>(frames), seconds, fps,
              fps / FRAMES_PER_SECOND);
}

}  // namespace

int main() {
  std::printf("machine: %u cores, %s, load average %s\n",
              std::thread::hardware_concurrency(), cpuModel().c_str(),
              loadAverage().c_str());
  const fs::path folder =
      fs::temp_directory_path() /
      ("vortanox-replay-bench-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto begun = Clock::now();

  // 1. The sessions and the bytes of their replays.
  std::printf("\nsessions (hot seat, seeded player):\n");
  std::vector<Replay> replays;
  int n = 0;
  for (const Session& s : SESSIONS) {
    auto more = playSession(s, folder / ("session" + std::to_string(n++)));
    for (Replay& r : more) replays.push_back(std::move(r));
  }
  std::uint64_t bytes = 0, headerBytes = 0, frames = 0;
  double leanest = 1e18, fattest = 0;
  for (const Replay& r : replays) {
    bytes += r.bytes;
    headerBytes += r.headerBytes;
    frames += r.frames.size();
    if (r.frames.size() >= FRAMES_PER_MINUTE) {
      const double perMinute =
          static_cast<double>(r.bytes) /
          (static_cast<double>(r.frames.size()) / FRAMES_PER_MINUTE);
      leanest = std::min(leanest, perMinute);
      fattest = std::max(fattest, perMinute);
    }
  }
  const double minutes = static_cast<double>(frames) / FRAMES_PER_MINUTE;
  const double perMinute = static_cast<double>(bytes) / minutes;
  std::printf(
      "replays: %zu files, %llu bytes (headers %llu), %llu frames = %.1f "
      "minutes; matches of a minute or more: %.0f to %.0f bytes/minute\n",
      replays.size(), static_cast<unsigned long long>(bytes),
      static_cast<unsigned long long>(headerBytes),
      static_cast<unsigned long long>(frames), minutes,
      leanest > fattest ? 0 : leanest, fattest);

  const Parts parts = partsOf(replays, folder / "parts.vtxr");
  const auto perMin = [&](std::uint64_t b) {
    return static_cast<double>(b) / minutes;
  };
  std::printf(
      "  per minute: header %.0f + chunk framing (length, level, CRC) %.0f + "
      "squeezed frames %.0f = %.0f bytes%s\n",
      perMin(parts.header), perMin(parts.framing), perMin(parts.squeezed),
      perMin(parts.header + parts.framing + parts.squeezed),
      parts.header + parts.framing + parts.squeezed == bytes
          ? ""
          : " (NOT the files' size)");
  std::printf(
      "  frames before squeezing: %.0f bytes/minute (frame heads %.0f, "
      "checksums %.0f, seeds %.0f, input and clock %.0f)\n",
      perMin(parts.heads + parts.checks + parts.seeds + parts.rest),
      perMin(parts.heads), perMin(parts.checks), perMin(parts.seeds),
      perMin(parts.rest));
  std::printf(
      "  the same frames squeezed without checksums: %.0f bytes/minute; "
      "each match as one block: %.0f bytes/minute\n",
      perMin(parts.squeezedUnchecked), perMin(parts.wholeBlock));

  // 2. The recorder's time per frame, the median of the runs' worst.
  std::vector<RecordRun> runs;
  const double stealBefore = stealMs();
  const auto recordStart = Clock::now();
  for (int i = 0; i < RECORD_RUNS; ++i) {
    runs.push_back(recordAgain(replays, folder / "recorded"));
  }
  const double recordMs =
      std::chrono::duration<double, std::milli>(Clock::now() - recordStart)
          .count();
  const double stolenMs = stealMs() - stealBefore;
  std::vector<double> worst, worstQuiet;
  std::uint64_t totalNanos = 0, recordedFrames = 0, switched = 0;
  bool same = true;
  for (const RecordRun& r : runs) {
    worst.push_back(static_cast<double>(r.worstNanos) * 1e-6);
    worstQuiet.push_back(static_cast<double>(r.worstQuietNanos) * 1e-6);
    switched += r.switched;
    totalNanos += r.totalNanos;
    recordedFrames += r.frames;
    same = same && r.same;
  }
  std::sort(worst.begin(), worst.end());
  const double worstMs = worst[worst.size() / 2];
  std::sort(worstQuiet.begin(), worstQuiet.end());
  const double worstQuietMs = worstQuiet[worstQuiet.size() / 2];
  const double meanMs = static_cast<double>(totalNanos) * 1e-6 /
                        static_cast<double>(recordedFrames);
  std::printf(
      "recording: %d runs of %llu frames; worst frame per run %.4f .. "
      "%.4f ms; files %s the originals\n",
      RECORD_RUNS, static_cast<unsigned long long>(frames), worst.front(),
      worst.back(), same ? "byte for byte" : "DIFFERING FROM");
  std::printf(
      "  frames the system switched away from: %llu of %llu; the worst of the "
      "others per run %.4f .. %.4f ms; steal %.0f ms of the cores in the "
      "runs' %.0f ms\n",
      static_cast<unsigned long long>(switched),
      static_cast<unsigned long long>(recordedFrames), worstQuiet.front(),
      worstQuiet.back(), stolenMs, recordMs);

  std::vector<double> closing, others, firstClose;
  std::uint64_t faulted = 0, worstFaulted = 0;
  for (const RecordRun& r : runs) {
    firstClose.insert(firstClose.end(), r.firstCloseMs.begin(),
                      r.firstCloseMs.end());
    faulted += r.faulted;
    worstFaulted = std::max(worstFaulted, r.worstFaultedNanos);
    closing.insert(closing.end(), r.closingMs.begin(), r.closingMs.end());
    others.insert(others.end(), r.otherMs.begin(), r.otherMs.end());
  }
  std::printf(
      "  frames closing a chunk (1 in %u): median %.4f, p99 %.4f, p99.9 "
      "%.4f, max %.4f ms\n",
      replay::CHUNK_FRAMES, quantile(closing, 0.5), quantile(closing, 0.99),
      quantile(closing, 0.999), quantile(closing, 1));
  std::printf(
      "  a recorder's first chunk: median %.4f, max %.4f ms; frames with a "
      "page fault: %llu, the worst %.4f ms\n",
      quantile(firstClose, 0.5), quantile(firstClose, 1),
      static_cast<unsigned long long>(faulted),
      static_cast<double>(worstFaulted) * 1e-6);
  std::printf(
      "  the other frames: median %.4f, p99 %.4f, p99.9 %.4f, max %.4f ms\n",
      quantile(others, 0.5), quantile(others, 0.99), quantile(others, 0.999),
      quantile(others, 1));
  std::printf("  a chunk's parts, us median/p99/max:");
  const std::pair<const char*, const std::vector<double>*> steps[] = {
      {"encode 60 frames", &parts.encodeUs},
      {"squeeze", &parts.deflateUs},
      {"length+CRC", &parts.chunkUs},
      {"write", &parts.writeUs}};
  for (const auto& [name, values] : steps) {
    std::printf(" %s %.1f/%.1f/%.1f;", name, quantile(*values, 0.5),
                quantile(*values, 0.99), quantile(*values, 1));
  }
  std::printf("\n");

  // 3. Catch-up: the longest ordinary replay, then the marathon's.
  const Replay* longest = nullptr;
  const Replay* marathon = nullptr;
  for (const Replay& r : replays) {
    const Replay*& best = r.marathon ? marathon : longest;
    if (!best || r.frames.size() > best->frames.size()) best = &r;
  }
  if (!longest || !marathon) fail("a session recorded no match");
  const CatchUp plain = medianCatchUp(longest->path);
  if (!plain.notice.empty() || plain.marks.size() != longest->frames.size()) {
    std::printf("warning: %s played %zu of %zu frames: %s\n",
                longest->path.c_str(), plain.marks.size(),
                longest->frames.size(), plain.notice.c_str());
  }
  catchUpRows("catch-up, longest match", plain.marks.size(), plain.seconds);

  const CatchUp late = medianCatchUp(marathon->path);
  if (!late.notice.empty() || late.marks.size() != marathon->frames.size()) {
    std::printf("warning: %s played %zu of %zu frames: %s\n",
                marathon->path.c_str(), late.marks.size(),
                marathon->frames.size(), late.notice.c_str());
  }
  catchUpRows("catch-up, marathon match", late.marks.size(), late.seconds);
  // Its late-level battle, and the slowest window of frames anywhere.
  std::size_t lateFrames = 0;
  double lateSeconds = 0;
  for (std::size_t f = 0; f < late.marks.size(); ++f) {
    if (late.marks[f].level >= LATE_LEVEL && late.marks[f].screen == BATTLE) {
      ++lateFrames;
      lateSeconds += secondsBetween(late.marks, f, f + 1);
    }
  }
  if (lateFrames > 0) {
    catchUpRows("catch-up, marathon's late battles", lateFrames, lateSeconds);
  } else {
    std::printf("the marathon never reached level %d\n", LATE_LEVEL);
  }
  double slowest = 0;
  std::size_t slowestAt = 0;
  for (std::size_t end = WINDOW; end <= late.marks.size(); ++end) {
    const double s = secondsBetween(late.marks, end - WINDOW, end);
    if (s > slowest) {
      slowest = s;
      slowestAt = end - WINDOW;
    }
  }
  if (slowest > 0) {
    std::printf("slowest %d frames: from frame %zu (level %d), %.3f s\n",
                WINDOW, slowestAt, late.marks[slowestAt].level, slowest);
  }
  // Where the marathon's time goes, level by level.
  std::printf("marathon, us per frame by level (frames):");
  for (std::size_t f = 0; f < late.marks.size();) {
    std::size_t to = f;
    while (to < late.marks.size() &&
           late.marks[to].level == late.marks[f].level)
      ++to;
    std::printf(
        "%s %d: %.1f (%zu)", f == 0 ? "" : ",", late.marks[f].level,
        secondsBetween(late.marks, f, to) * 1e6 / static_cast<double>(to - f),
        to - f);
    f = to;
  }
  std::printf("\n");

  // The figures against their targets.
  const auto tenMinutes = [](std::uint64_t frames, double seconds) {
    return seconds / static_cast<double>(frames) * TEN_MINUTES;
  };
  std::printf("\n%-42s %10s %10s %-9s %6s\n", "figure", "target", "measured",
              "", "ratio");
  row("replay size", "<=", SIZE_LIMIT, perMinute, "B/minute");
  row("recording, worst frame (median of runs)", "<=", RECORD_LIMIT_MS, worstMs,
      "ms");
  row("recording, worst frame not switched away", "<=", RECORD_LIMIT_MS,
      worstQuietMs, "ms");
  std::printf("%-42s %10s %10.4g %-9s\n", "recording, mean frame", "", meanMs,
              "ms");
  row("catch-up 10 min, longest match", "<=", CATCH_UP_LIMIT_S,
      tenMinutes(plain.marks.size(), plain.seconds), "s");
  row("catch-up 10 min, marathon match", "<=", CATCH_UP_LIMIT_S,
      tenMinutes(late.marks.size(), late.seconds), "s");
  if (lateFrames > 0) {
    row("catch-up 10 min, marathon's late battles", "<=", CATCH_UP_LIMIT_S,
        tenMinutes(lateFrames, lateSeconds), "s");
  }
  if (slowest > 0) {
    row("catch-up 10 min, slowest 1000 frames", "<=", CATCH_UP_LIMIT_S,
        tenMinutes(WINDOW, slowest), "s");
  }
  std::printf("\nrun took %.1f s\n",
              std::chrono::duration<double>(Clock::now() - begun).count());
  fs::remove_all(folder);
  return 0;
}
