// Plays network matches between two headless games in two processes on
// this machine (127.0.0.1 only): the host here, the joiner in a child
// process, each driven by the seeded match player when it leads. Every
// frame's checksum is logged on both sides and compared afterwards.
//
//   net_match --data D [--seed 1] [--matches 1] [--games 2]
//             [--frame-ms 0] [--delay 60 --jitter 10 --loss 0.05
//              --doubled 0.01] [--frames 60000] [--figures]
//             [--spoil-at F] [--vanish-at F] [--version V]
//             [--no-drawing] [--replays]
//             [--watchers N [--late-watcher-ms MS]]
//
// --delay/--jitter/--loss/--doubled put a relay that plays a bad network
// between the two (one way each), and between the host and each watcher.
// --frame-ms paces every pass of the loop as the frame timer does (16 for real
// time; 0 as fast as possible).
// --figures prints the follower's lag, its longest stall, the bytes sent
// and the network's cost per frame. --spoil-at makes the joiner send a
// wrong checksum, --vanish-at makes it vanish without a goodbye, and
// --version makes it speak another protocol version (the host refuses it
// and would wait on for the next): each must end the
// match with its message, which the exit status checks. --no-drawing runs
// the games' logic alone, for long runs. --replays has each side keep the
// match's replay and plays both again afterwards. --watchers has N more
// processes watch the match (the last one MS late) and checks that each
// saw every frame with the host's checksums; with --figures the late one's
// catch-up is timed.
// Exit status 0 when every match ended as expected and both sides played
// the same frames with the same checksums.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/GameState.h"
#include "network/NetMatch.h"
#include "network/NetSession.h"
#include "network/NetWatch.h"
#include "replay/ReplayFolder.h"
#include "replay/ReplaySession.h"
#include "replay/StateChecksum.h"
#include "tools/headless/HeadlessGame.h"
#include "tools/headless/MatchPlayer.h"
#include "tools/netrelay/ImpairedRelay.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  std::string data = "D";
  std::uint64_t seed = 1;
  int matches = 1;
  int games = 2;
  int frameMs = 0;
  netrelay::Impairment impairment;
  bool impaired = false;
  std::int64_t frames = 60000;  // passes per side before it counts as frozen
  bool figures = false;
  std::int64_t spoilAt = -1;
  std::int64_t vanishAt = -1;
  int version = -1;
  bool drawing = true;
  bool replays = false;
  int watchers = 0;        // machines that watch each match
  int lateWatcherMs = -1;  // the last of them joins this late
};

std::int64_t microsNow() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One played frame as a side saw it.
struct FrameLog {
  std::uint32_t checksum = 0;
  bool led = false;
  std::int64_t micros = 0;
  int screen = 0;
  std::uint64_t bytes = 0, wire = 0;  // sent so far
};

struct SideResult {
  std::string end;  // the End's name
  std::string message;
  std::map<std::uint32_t, FrameLog> frames;
  NetMatch::Stats stats;
  std::uint64_t wireSent = 0, wireReceived = 0;
  // The host's watchers: what they were sent, and how many came.
  WatcherHub::Stats watching;
  std::int64_t passes = 0;
  bool frozen = false;
};

const char* endName(NetMatch::End end) {
  switch (end) {
    case NetMatch::End::NONE:
      return "none";
    case NetMatch::End::LEFT:
      return "left";
    case NetMatch::End::PEER_LEFT:
      return "peer-left";
    case NetMatch::End::LOST:
      return "lost";
    case NetMatch::End::NO_ANSWER:
      return "no-answer";
    case NetMatch::End::VERSION:
      return "version";
    case NetMatch::End::FULL:
      return "full";
    case NetMatch::End::DESYNC:
      return "desync";
    case NetMatch::End::BAD_PACKETS:
      return "bad-packets";
    case NetMatch::End::RULES:
      return "rules";
  }
  return "?";
}

// Plays one side until its match is over; the log goes to `logPath`.
// A relay that plays a bad network in front of the host's port, moving
// packets on a thread of its own (so that they keep moving while the game
// blocks, as when it says goodbye); stopped when it goes.
class RunningRelay {
 public:
  // The port to reach the host by through the relay; 0 with `error` set.
  std::uint16_t open(std::uint16_t hostPort, const netrelay::Impairment& bad,
                     std::uint32_t seed, std::string& error) {
    relay_ = netrelay::ImpairedRelay::open(hostPort, bad, seed, error);
    if (!relay_) return 0;
    thread_ = std::thread([this] {
      while (!stop_) {
        relay_->poll();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
    return relay_->port();
  }
  explicit operator bool() const { return relay_ != nullptr; }
  ~RunningRelay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::unique_ptr<netrelay::ImpairedRelay> relay_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int playSide(const Options& o, bool host, std::uint64_t seed, int portPipe[2],
             const std::string& logPath) {
  std::string error;
  auto game = headless::HeadlessGame::start(o.data, seed, error);
  if (!game) {
    std::fprintf(stderr, "net_match: %s\n", error.c_str());
    return 1;
  }
  // The game's logic alone (as fast as it goes, for long runs).
  game->graphics().setDrawingEnabled(o.drawing);
  // Each side keeps the match's replay, as a player's game does.
  if (o.replays) {
    fs::remove_all(logPath + ".replays");
    fs::create_directories(logPath + ".replays");
    replay::setReplayFolder(logPath + ".replays");
  }
  RunningRelay relay;
  if (host) {
    if (!openNetworkGameOnFreePort(error)) {
      std::fprintf(stderr, "net_match: %s\n", error.c_str());
      return 1;
    }
    const std::uint16_t port = networkPort();
    // The joiner's, then each watcher's.
    for (int i = 0; i <= o.watchers; ++i) {
      if (write(portPipe[1], &port, sizeof port) != sizeof port) return 1;
    }
  } else {
    std::uint16_t port = 0;
    if (read(portPipe[0], &port, sizeof port) != sizeof port) return 1;
    if (o.impaired) {
      port = relay.open(port, o.impairment, static_cast<std::uint32_t>(seed),
                        error);
      if (port == 0) {
        std::fprintf(stderr, "net_match: %s\n", error.c_str());
        return 1;
      }
    }
    if (!joinNetworkGame("127.0.0.1", port, error)) {
      std::fprintf(stderr, "net_match: %s\n", error.c_str());
      return 1;
    }
    if (o.version >= 0) networkMatch()->speakVersion(o.version);
  }

  // The seeds of the match and its hand-overs from the match's seed, so
  // that it plays the same every time.
  auto seeds = std::make_shared<std::mt19937_64>(seed * 3 + (host ? 0 : 1));
  networkMatch()->setSeedSource([seeds] { return (*seeds)(); });
  headless::MatchPlayer player(*game, seed * 2 + (host ? 0 : 1));
  player.setQuitChance(o.figures ? 0.0 : 0.0004);
  player.setGamesLeft(o.games);
  player.setSessionLength(o.frames);

  SideResult result;
  NetMatch* net = networkMatch();
  std::uint32_t lastFrame = 0;
  bool spoiled = false;
  // Frozen: no frame played for this long, or more frames than asked for.
  constexpr std::int64_t FROZEN_MICROS = 15'000'000;
  std::int64_t lastProgress = microsNow();
  while (networkMatch() != nullptr) {
    const std::int64_t passStart = microsNow();
    if (passStart - lastProgress > FROZEN_MICROS ||
        net->frameNumber() > static_cast<std::uint32_t>(o.frames)) {
      break;
    }
    ++result.passes;
    if (!host && !spoiled && o.spoilAt >= 0 &&
        net->frameNumber() >= static_cast<std::uint32_t>(o.spoilAt)) {
      net->spoilNextChecksum();
      spoiled = true;
    }
    if (!host && o.vanishAt >= 0 &&
        net->frameNumber() >= static_cast<std::uint32_t>(o.vanishAt)) {
      // Gone without a word, as a killed program.
      std::fflush(nullptr);
      _exit(0);
    }
    // Whether this pass's frames are led: decided before it (a pass that
    // hands the lead over played its frame leading).
    const bool ledPass = net->phase() == NetMatch::Phase::PLAYING &&
                         net->leading() && !net->waitingForFollower();
    // The player plays only while its seat acts, so that a seed plays the
    // same match however the frames happen to arrive.
    if (ledPass) {
      player.step();
    } else {
      game->frame();
    }
    // Frames this pass played, with their checksums: the same function the
    // match compares, so a log shows where two games parted.
    if (networkMatch() != nullptr && net->phase() == NetMatch::Phase::PLAYING) {
      if (lastFrame < net->frameNumber()) lastProgress = microsNow();
      while (lastFrame < net->frameNumber()) {
        FrameLog& f = result.frames[++lastFrame];
        f.micros = microsNow();
        f.led = ledPass;
        f.screen = match.screenState;
        f.bytes = net->stats().bytesSent;
        f.wire = net->wireBytesSent();
        if (lastFrame == net->frameNumber()) f.checksum = stateChecksum(false);
      }
    }
    result.stats = net->stats();
    if (const WatcherHub* hub = net->watchers()) result.watching = hub->stats();
    result.wireSent = net->wireBytesSent();
    result.wireReceived = net->wireBytesReceived();
    result.end = endName(net->end());
    result.message = net->endMessage();
    if (host && net->phase() == NetMatch::Phase::GREETING &&
        net->stats().peersRefused > 0) {
      // A joiner of another version was told so and let go; the game
      // would wait on for the next.
      result.end = "refused";
      closeNetworkGame();
      break;
    }
    // The rest of the pass: the relay keeps moving packets meanwhile.
    do {
      if (o.frameMs > 0 || relay || !net->leading()) {
        std::this_thread::sleep_for(std::chrono::microseconds(250));
      }
    } while (microsNow() - passStart < o.frameMs * 1000);
  }
  if (networkMatch() != nullptr) {
    std::fprintf(
        stderr,
        "net_match: %s still in phase %d after %lld passes, frame %u, screen "
        "%d\n",
        host ? "host" : "joiner", static_cast<int>(networkMatch()->phase()),
        static_cast<long long>(result.passes), networkMatch()->frameNumber(),
        static_cast<int>(match.screenState));
    result.frozen = true;
    closeNetworkGame();
  }
  // Packets still on their way through the relay arrive, as they would
  // on a real network after the sender is gone.
  if (relay) std::this_thread::sleep_for(std::chrono::seconds(1));
  // The watchers get the match's last frames.
  if (host && o.watchers > 0) {
    const std::int64_t until = microsNow() + 4'000'000;
    while (microsNow() < until) {
      serviceLingeringLinks();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // A closed match is kept until the next begins.
  if (result.end != "refused") {
    result.end = endName(net->end());
    result.message = net->endMessage();
  }

  std::ofstream out(logPath);
  out << "end " << result.end << "\n";
  out << "message " << result.message << "\n";
  out << "frozen " << result.frozen << "\n";
  out << "passes " << result.passes << "\n";
  const NetMatch::Stats& s = result.stats;
  out << "stats " << s.framesPlayed << ' ' << s.framesLed << ' ' << s.badPackets
      << ' ' << s.droppedPackets << ' ' << s.resendsAsked << ' '
      << s.checksumsCompared << ' ' << s.bytesSent << ' ' << s.handovers << ' '
      << s.mostReady << ' ' << s.mostInputDelay << ' ' << s.networkNanos << ' '
      << result.wireSent << ' ' << result.wireReceived << ' '
      << s.worstNetworkNanos << "\n";
  const WatcherHub::Stats& w = result.watching;
  out << "watching " << w.bytesSent << ' ' << w.packetsSent << ' ' << w.joined
      << ' ' << w.droppedSlow << ' ' << w.droppedChatty << "\n";
  for (const auto& [frame, f] : result.frames) {
    out << "f " << frame << ' ' << f.checksum << ' ' << f.led << ' ' << f.micros
        << ' ' << f.screen << ' ' << f.bytes << ' ' << f.wire << "\n";
  }
  return 0;
}

// A machine that watches the match: plays what the host sends, logging
// each frame's checksum; `lateMs` after the port is known it joins.
int watchSide(const Options& o, std::uint64_t seed, int portPipe[2], int lateMs,
              const std::string& logPath) {
  std::string error;
  auto game = headless::HeadlessGame::start(o.data, seed + 1000, error);
  if (!game) {
    std::fprintf(stderr, "net_match: %s\n", error.c_str());
    return 1;
  }
  game->graphics().setDrawingEnabled(o.drawing);
  std::uint16_t port = 0;
  if (read(portPipe[0], &port, sizeof port) != sizeof port) return 1;
  if (lateMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
  // On a bad network the watcher, too, reaches the host through a relay
  // of its own.
  RunningRelay relay;
  if (o.impaired) {
    port = relay.open(port, o.impairment, static_cast<std::uint32_t>(seed + 77),
                      error);
    if (port == 0) {
      std::fprintf(stderr, "net_match: %s\n", error.c_str());
      return 1;
    }
  }
  if (!watchNetworkGame("127.0.0.1", port, error)) {
    std::fprintf(stderr, "net_match: %s\n", error.c_str());
    return 1;
  }
  const std::int64_t asked = microsNow();
  std::map<std::uint64_t, std::pair<std::uint32_t, std::int64_t>> sums;
  NetWatch* watch = networkWatch();
  watch->setFrameObserver([&] {
    sums[watch->framesPlayed()] = {stateChecksum(false), microsNow()};
  });
  // As long as the players may play, paced, and five minutes more.
  const std::int64_t deadline =
      microsNow() + 300'000'000 + o.frames * o.frameMs * 1000;
  while (networkWatch() != nullptr && microsNow() < deadline) {
    game->frame();
    if (o.frameMs > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(o.frameMs));
    }
  }
  std::ofstream out(logPath);
  out << "message " << networkNotice() << "\n";
  out << "asked " << asked << "\n";
  for (const auto& [frame, f] : sums)
    out << "f " << frame << ' ' << f.first << ' ' << f.second << "\n";
  return 0;
}

bool readSide(const std::string& path, SideResult& r) {
  std::ifstream in(path);
  if (!in) return false;
  std::string word;
  while (in >> word) {
    if (word == "end") {
      in >> r.end;
    } else if (word == "message") {
      std::getline(in, r.message);
      if (!r.message.empty() && r.message[0] == ' ') r.message.erase(0, 1);
    } else if (word == "frozen") {
      in >> r.frozen;
    } else if (word == "passes") {
      in >> r.passes;
    } else if (word == "stats") {
      NetMatch::Stats& s = r.stats;
      in >> s.framesPlayed >> s.framesLed >> s.badPackets >> s.droppedPackets >>
          s.resendsAsked >> s.checksumsCompared >> s.bytesSent >> s.handovers >>
          s.mostReady >> s.mostInputDelay >> s.networkNanos >> r.wireSent >>
          r.wireReceived >> s.worstNetworkNanos;
    } else if (word == "watching") {
      WatcherHub::Stats& w = r.watching;
      in >> w.bytesSent >> w.packetsSent >> w.joined >> w.droppedSlow >>
          w.droppedChatty;
    } else if (word == "f") {
      std::uint32_t frame = 0;
      FrameLog f;
      in >> frame >> f.checksum >> f.led >> f.micros >> f.screen >> f.bytes >>
          f.wire;
      r.frames[frame] = f;
    }
  }
  return true;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * (values.size() - 1))];
}

struct Totals {
  int matches = 0, desyncs = 0, frozen = 0, unexpected = 0;
  int goodbyesLost = 0;  // on a bad network
  std::int64_t framesCompared = 0;
  std::vector<double> lagFrames;  // per followed frame
  double longestStallMs = 0;
  // From a side's last led frame to its first followed one: the lead went
  // to the other machine and its first frames came back.
  std::vector<double> handoverPausesMs;
  double busiestBattleBytesPerSecond = 0;
  double busiestBattleWirePerSecond = 0;
  std::uint64_t networkNanos = 0, framesPlayed = 0;
  std::uint32_t mostInputDelay = 0;
  std::uint64_t resends = 0, badPackets = 0, handovers = 0;
  // The host alone, and what its watchers were sent.
  std::uint64_t hostNanos = 0, hostFrames = 0, hostWorstNanos = 0;
  std::uint64_t watcherBytes = 0, watcherPackets = 0, watchersJoined = 0;
  double playedSeconds = 0;
};

// Compares the two sides of one match; false when they parted ways.
bool compare(const Options& o, const SideResult& host, const SideResult& join,
             Totals& t) {
  bool same = true;
  for (const auto& [frame, h] : host.frames) {
    auto j = join.frames.find(frame);
    if (j == join.frames.end()) continue;
    if (h.checksum != 0 && j->second.checksum != 0) {
      ++t.framesCompared;
      if (h.checksum != j->second.checksum) {
        if (same) {
          std::printf("  frame %u: checksum %08x here, %08x there\n", frame,
                      h.checksum, j->second.checksum);
        }
        same = false;
      }
    }
    // The follower's lag behind the leader, and its picture's stalls.
    const FrameLog& leader = h.led ? h : j->second;
    const FrameLog& follower = h.led ? j->second : h;
    if (h.led == j->second.led) continue;
    if (o.frameMs > 0) {
      t.lagFrames.push_back(
          static_cast<double>(follower.micros - leader.micros) /
          (1000.0 * o.frameMs));
    }
  }
  if (o.frameMs > 0) {
    for (const SideResult* side : {&host, &join}) {
      const FrameLog* previous = nullptr;
      std::uint32_t previousFrame = 0;
      for (const auto& [frame, f] : side->frames) {
        const bool next = previous && frame == previousFrame + 1;
        const double gapMs =
            next ? static_cast<double>(f.micros - previous->micros) / 1000.0
                 : 0.0;
        if (next && !f.led && !previous->led) {
          t.longestStallMs = std::max(t.longestStallMs, gapMs);
        }
        if (next && !f.led && previous->led) {
          t.handoverPausesMs.push_back(gapMs);
        }
        previous = &f;
        previousFrame = frame;
      }
    }
  }
  return same;
}

// Bytes sent per second of game time by the side that leads a battle, in
// its busiest second (60 frames in a row, all of them led battle frames).
void busiestBattle(const SideResult& side, Totals& t) {
  constexpr std::uint32_t WINDOW = 60;
  for (const auto& [frame, f] : side.frames) {
    auto end = side.frames.find(frame + WINDOW);
    if (end == side.frames.end()) continue;
    bool battle = true;
    for (std::uint32_t i = frame; i <= frame + WINDOW && battle; ++i) {
      auto it = side.frames.find(i);
      battle = it != side.frames.end() && it->second.led &&
               it->second.screen == BATTLE;
    }
    if (!battle) continue;
    const double seconds = WINDOW * 0.016;
    t.busiestBattleBytesPerSecond =
        std::max(t.busiestBattleBytesPerSecond,
                 static_cast<double>(end->second.bytes - f.bytes) / seconds);
    t.busiestBattleWirePerSecond =
        std::max(t.busiestBattleWirePerSecond,
                 static_cast<double>(end->second.wire - f.wire) / seconds);
  }
}

}  // namespace

// Empty when the watcher's log has every frame the host played, with the
// host's checksums where the host logged one, and "Verbindung beendet" at
// the end; else what differs.
// What a watcher's log says; a late watcher's catch-up: the milliseconds
// from asking to watch until it played the frame the host played then
// (-1 when it never did), and that frame.
std::string watcherSawTheMatch(const std::string& path, const SideResult& host,
                               long& catchUpMs, std::uint64_t& askedAt) {
  std::ifstream in(path);
  if (!in) return "no log";
  std::string word, message;
  std::map<std::uint64_t, std::uint32_t> sums;
  std::map<std::uint64_t, std::int64_t> played;
  std::int64_t asked = 0;
  while (in >> word) {
    if (word == "message") {
      std::getline(in, message);
      if (!message.empty() && message[0] == ' ') message.erase(0, 1);
    } else if (word == "asked") {
      in >> asked;
    } else if (word == "f") {
      std::uint64_t frame = 0;
      std::uint32_t sum = 0;
      std::int64_t micros = 0;
      in >> frame >> sum >> micros;
      sums[frame] = sum;
      played[frame] = micros;
    }
  }
  askedAt = 0;
  for (const auto& [frame, f] : host.frames) {
    if (f.micros > asked) break;
    askedAt = frame;
  }
  const auto reached = played.find(askedAt);
  catchUpMs = reached == played.end()
                  ? -1
                  : static_cast<long>((reached->second - asked) / 1000);
  const std::uint64_t frames = host.stats.framesPlayed;
  if (sums.size() != frames) {
    return "saw " + std::to_string(sums.size()) + " of " +
           std::to_string(frames) + " frames";
  }
  for (const auto& [frame, f] : host.frames) {
    if (f.checksum == 0) continue;
    const auto it = sums.find(frame);
    if (it == sums.end() || it->second != f.checksum) {
      return "parted from the host at frame " + std::to_string(frame);
    }
  }
  if (message != "Verbindung beendet") return "ended with: " + message;
  return {};
}

// The one replay a side wrote, played again in a fresh game at 8×: every
// frame the side played, and no checksum that differs. Empty when so, else
// what went wrong.
std::string replayPlaysAgain(const Options& o, const std::string& folder,
                             std::uint64_t frames) {
  replay::setReplayFolder(folder);
  const std::vector<replay::RecentReplay> recent = replay::recentReplays();
  replay::setReplayFolder("");
  if (recent.size() != 1) {
    return std::to_string(recent.size()) + " replays in " + folder;
  }
  std::string error;
  auto game = headless::HeadlessGame::start(o.data, 1, error);
  if (!game) return error;
  // The logic alone: the checksums compare the state, not the picture.
  game->graphics().setDrawingEnabled(false);
  if (!replay::openReplay(recent[0].path, error)) return error;
  game->keys().pressKey(replay::KEY_SPEED_1 + 3);
  game->keys().releaseKey(replay::KEY_SPEED_1 + 3);
  std::uint64_t played = 0;
  replay::observeReplayFrames([&] { ++played; });
  for (std::uint64_t pass = 0; replay::watchingReplay() && pass <= frames;
       ++pass) {
    game->frame();
  }
  replay::observeReplayFrames({});
  if (!replay::replayNotice().empty()) return replay::replayNotice();
  if (played != frames) {
    return "the replay played " + std::to_string(played) + " of " +
           std::to_string(frames) + " frames";
  }
  return {};
}

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "net_match: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--data") {
      o.data = fs::absolute(value()).string();
    } else if (arg == "--seed") {
      o.seed = std::stoull(value());
    } else if (arg == "--matches") {
      o.matches = std::stoi(value());
    } else if (arg == "--games") {
      o.games = std::stoi(value());
    } else if (arg == "--frame-ms") {
      o.frameMs = std::stoi(value());
    } else if (arg == "--delay") {
      o.impairment.delayMs = std::stoi(value());
      o.impaired = true;
    } else if (arg == "--jitter") {
      o.impairment.jitterMs = std::stoi(value());
      o.impaired = true;
    } else if (arg == "--loss") {
      o.impairment.loss = std::stod(value());
      o.impaired = true;
    } else if (arg == "--doubled") {
      o.impairment.doubled = std::stod(value());
      o.impaired = true;
    } else if (arg == "--frames") {
      o.frames = std::stoll(value());
    } else if (arg == "--figures") {
      o.figures = true;
    } else if (arg == "--spoil-at") {
      o.spoilAt = std::stoll(value());
    } else if (arg == "--vanish-at") {
      o.vanishAt = std::stoll(value());
    } else if (arg == "--no-drawing") {
      o.drawing = false;
    } else if (arg == "--replays") {
      o.replays = true;
    } else if (arg == "--watchers") {
      o.watchers = std::stoi(value());
    } else if (arg == "--late-watcher-ms") {
      o.lateWatcherMs = std::stoi(value());
    } else if (arg == "--version") {
      o.version = std::stoi(value());
    } else {
      std::fprintf(stderr, "net_match: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  o.data = fs::absolute(o.data).string();
  const fs::path logs =
      fs::temp_directory_path() / ("net_match." + std::to_string(getpid()));
  fs::create_directories(logs);

  // What each run must end with: a whole match played to the menu, or the
  // fault it provokes noticed.
  std::string expectHost = "left", expectJoin = "peer-left";
  // The joiner finds out by the checksums or by the host's goodbye,
  // whichever comes first.
  if (o.spoilAt >= 0) expectHost = "desync", expectJoin = "";
  if (o.vanishAt >= 0) expectHost = "lost", expectJoin = "";
  if (o.version >= 0) expectHost = "refused", expectJoin = "version";

  Totals t;
  const auto started = std::chrono::steady_clock::now();
  for (int m = 0; m < o.matches; ++m) {
    const std::uint64_t seed = o.seed + static_cast<std::uint64_t>(m);
    const std::string hostLog = (logs / "host.log").string();
    const std::string joinLog = (logs / "join.log").string();
    int portPipe[2];
    if (pipe(portPipe) != 0) return 1;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      std::_Exit(playSide(o, false, seed, portPipe, joinLog));
    }
    std::vector<pid_t> watchers;
    for (int w = 0; w < o.watchers; ++w) {
      const std::string log =
          (logs / ("watch" + std::to_string(w) + ".log")).string();
      const int late = w + 1 == o.watchers ? o.lateWatcherMs : 0;
      const pid_t pid = fork();
      if (pid == 0) std::_Exit(watchSide(o, seed, portPipe, late, log));
      watchers.push_back(pid);
    }
    const int hostStatus = playSide(o, true, seed, portPipe, hostLog);
    int status = 0;
    waitpid(child, &status, 0);
    for (const pid_t pid : watchers) waitpid(pid, &status, 0);
    close(portPipe[0]);
    close(portPipe[1]);
    SideResult host, join;
    if (hostStatus != 0 || !readSide(hostLog, host)) return 1;
    const bool joinRan = readSide(joinLog, join);
    ++t.matches;
    const bool same = compare(o, host, join, t);
    if (!same) ++t.desyncs;
    if (host.frozen || join.frozen) ++t.frozen;
    // A whole match ends on the result screen of either machine.
    bool expected = host.end == expectHost &&
                    (expectJoin.empty() || join.end == expectJoin);
    if (expectHost == "left") {
      // Either side may choose "Zum Menu"; the other hears the goodbye,
      // unless a bad network ate it and its resends within the second the
      // leaving game waits: then the other finds out by its timeout.
      auto heard = [&](const std::string& end) {
        return end == "peer-left" || (o.impaired && end == "lost");
      };
      expected = (host.end == "left" && heard(join.end)) ||
                 (join.end == "left" && heard(host.end));
      if (expected && (host.end == "lost" || join.end == "lost")) {
        ++t.goodbyesLost;
      }
    }
    if (o.replays) {
      for (const auto& [name, side, log] :
           {std::tuple{"host", &host, hostLog},
            std::tuple{"joiner", &join, joinLog}}) {
        const std::string why =
            replayPlaysAgain(o, log + ".replays", side->stats.framesPlayed);
        std::printf("  the %s's replay: %s\n", name,
                    why.empty() ? "plays again frame for frame" : why.c_str());
        if (!why.empty()) ++t.unexpected;
      }
    }
    for (int w = 0; w < o.watchers; ++w) {
      long catchUpMs = -1;
      std::uint64_t askedAt = 0;
      const std::string why = watcherSawTheMatch(
          (logs / ("watch" + std::to_string(w) + ".log")).string(), host,
          catchUpMs, askedAt);
      std::printf("  watcher %d: %s\n", w + 1,
                  why.empty() ? "the same frames and checksums, to the end"
                              : why.c_str());
      if (!why.empty()) ++t.unexpected;
      if (o.figures && o.lateWatcherMs > 0 && w + 1 == o.watchers) {
        std::printf(
            "  the late watcher asked at the host's frame %llu and had "
            "played it %ld ms later\n",
            static_cast<unsigned long long>(askedAt), catchUpMs);
      }
    }
    if (!expected) ++t.unexpected;
    t.hostNanos += host.stats.networkNanos;
    t.hostFrames += host.stats.framesPlayed;
    t.hostWorstNanos = std::max(t.hostWorstNanos, host.stats.worstNetworkNanos);
    t.watcherBytes += host.watching.bytesSent;
    t.watcherPackets += host.watching.packetsSent;
    t.watchersJoined += host.watching.joined;
    if (!host.frames.empty()) {
      t.playedSeconds +=
          static_cast<double>(host.frames.rbegin()->second.micros -
                              host.frames.begin()->second.micros) /
          1e6;
    }
    for (const SideResult* side : {&host, &join}) {
      t.networkNanos += side->stats.networkNanos;
      t.framesPlayed += side->stats.framesPlayed;
      t.mostInputDelay = std::max(t.mostInputDelay, side->stats.mostInputDelay);
      t.resends += side->stats.resendsAsked;
      t.badPackets += side->stats.badPackets;
    }
    t.handovers += host.stats.handovers;
    busiestBattle(host, t);
    busiestBattle(join, t);
    std::printf(
        "match %d seed %llu: %llu frames, %llu hand-overs, host %s, joiner "
        "%s%s%s, %s\n",
        m + 1, static_cast<unsigned long long>(seed),
        static_cast<unsigned long long>(
            std::max(host.stats.framesPlayed, join.stats.framesPlayed)),
        static_cast<unsigned long long>(host.stats.handovers), host.end.c_str(),
        joinRan ? join.end.c_str() : "(gone)",
        host.message.empty() ? "" : " - ", host.message.c_str(),
        same ? "same checksums" : "CHECKSUMS DIFFER");
    std::fflush(stdout);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count();
  std::printf(
      "%d matches in %.1f s: %lld frames compared, %d desyncs, %d "
      "frozen, %d ended otherwise than expected (%d goodbyes lost on the "
      "way), %llu resends asked, %llu bad packets\n",
      t.matches, seconds, static_cast<long long>(t.framesCompared), t.desyncs,
      t.frozen, t.unexpected, t.goodbyesLost,
      static_cast<unsigned long long>(t.resends),
      static_cast<unsigned long long>(t.badPackets));
  if (o.figures) {
    std::printf("input delay of the leading player: %u frames at most\n",
                t.mostInputDelay);
    if (o.frameMs > 0) {
      std::printf(
          "follower behind the leader: median %.1f frames, 95th percentile "
          "%.1f, worst %.1f; longest stall of its picture %.0f ms\n",
          percentile(t.lagFrames, 0.5), percentile(t.lagFrames, 0.95),
          percentile(t.lagFrames, 1.0), t.longestStallMs);
      std::printf(
          "hand-over pause of the side that gives the lead away: median %.0f "
          "ms, worst %.0f ms (%zu hand-overs)\n",
          percentile(t.handoverPausesMs, 0.5),
          percentile(t.handoverPausesMs, 1.0), t.handoverPausesMs.size());
    }
    std::printf(
        "sent per second by the side leading a battle, its busiest "
        "second: %.0f bytes of messages, %.0f bytes with ENet's "
        "headers\n",
        t.busiestBattleBytesPerSecond, t.busiestBattleWirePerSecond);
    std::printf(
        "the host alone with %d watchers: network work %.4f ms a frame, "
        "worst pass %.3f ms\n",
        o.watchers,
        t.hostFrames == 0 ? 0.0
                          : static_cast<double>(t.hostNanos) / 1e6 /
                                static_cast<double>(t.hostFrames),
        static_cast<double>(t.hostWorstNanos) / 1e6);
    if (t.watchersJoined > 0 && t.playedSeconds > 0) {
      std::printf(
          "each watcher was sent %.0f bytes of messages a second (%.1f "
          "packets)\n",
          static_cast<double>(t.watcherBytes) /
              static_cast<double>(t.watchersJoined) / t.playedSeconds,
          static_cast<double>(t.watcherPackets) /
              static_cast<double>(t.watchersJoined) / t.playedSeconds);
    }
    std::printf("network work per frame played: %.4f ms\n",
                t.framesPlayed == 0
                    ? 0.0
                    : static_cast<double>(t.networkNanos) / 1e6 /
                          static_cast<double>(t.framesPlayed));
  }
  if (!std::getenv("NET_MATCH_KEEP_LOGS")) fs::remove_all(logs);
  return t.desyncs == 0 && t.frozen == 0 && t.unexpected == 0 ? 0 : 1;
}
