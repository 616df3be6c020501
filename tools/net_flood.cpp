// Floods a network match from a hostile machine and prints what the flood
// costs the game that takes it. The victim is a headless game in this
// process, playing its frames at the real 16 ms pace over ENet on
// 127.0.0.1; the other machine is a child process with its own game and
// link: it greets and plays its side of the match honestly and, once the
// match runs, sends packets of its own besides, 10 000 a second:
//
//   valid      well-formed messages that break no rule of the match: copies
//              of checksums it sent before, stream packets it sent before
//              (frames played already or on their way) and, to a victim
//              that leads, Resends of frames it may ask for. Against a
//              victim that leads (the defender's machine in the battle,
//              after the lead was handed over) and one that follows.
//   any        anything: well-formed messages with any fields, spoilt ones,
//              and bytes of any kind and length. The match may end: when
//              and why is printed.
//   oversized  4 MB packets on both channels, beyond what ENet takes (one
//              on each at once, then again every second).
//
//   net_flood --data D [--seconds 5] [--rate 10000]
//             [--only valid|any|oversized] [--strict]
//
// Printed for each run: the frames played during the flood, the victim's
// network work per frame (the thread's CPU time in NetMatch::frame outside
// the game's own frames, the part of it in ENet's polls, and the match's
// own wall-clock figures, which also count the time the system gave other
// programs), the events it took in a frame, and its memory growth: the
// peak RSS while flooded over the RSS at the flood's start. Both targets
// are printed (the worst frame's network work below 2 ms of CPU time, the
// memory growth at most 10 MB); the exit status is 0 when every run
// completed and the memory target holds, and with --strict only when the
// work target holds too (the work is measured on a shared machine, where
// one frame may be charged for the system's other work).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "computer/ComputerAttacker.h"
#include "computer/Controls.h"
#include "core/GameState.h"
#include "core/Seats.h"
#include "network/NetMatch.h"
#include "network/NetMessage.h"
#include "platform/net/EnetLink.h"
#include "platform/net/NetLink.h"
#include "shell/Game.h"
#include "tools/headless/HeadlessGame.h"

namespace fs = std::filesystem;
using platform::net::Channel;
using platform::net::EnetLink;
using platform::net::NetEvent;
using platform::net::NetLink;
using namespace netplay;

namespace {

constexpr double WORK_TARGET_MS = 2.0;
constexpr double MEMORY_TARGET_MB = 10.0;
constexpr std::size_t OVERSIZED_BYTES = 4 * 1024 * 1024;
// Frames the peer plays honestly before it floods (checksums to copy).
constexpr std::uint64_t WARM_UP_FRAMES = 90;
// Bounds of every loop, in frames of 16 ms.
constexpr int GREETING_PASSES = 10000 / NetMatch::FRAME_MS;
constexpr int PLANNING_PASSES = 90000 / NetMatch::FRAME_MS;
constexpr int AFTER_FLOOD_PASSES = 3000 / NetMatch::FRAME_MS;

struct Options {
  std::string data = "D";
  double seconds = 5;
  double rate = 10000;
  std::string only;
  bool strict = false;
};

enum class Flood { VALID, ANY, OVERSIZED };

struct Run {
  const char* title;
  const char* name;  // for --only
  Flood flood;
  NetMatch::Role victimRole;
  // The peer plans and starts the battle, so that the victim (the
  // defender) leads from a hand-over on, with stream frames of the peer's
  // lead behind it.
  bool peerPlans;
};

const Run RUNS[] = {
    {"valid messages, the victim leads (defending, after the hand-over)",
     "valid", Flood::VALID, NetMatch::Role::JOIN, true},
    {"valid messages, the victim follows (the attacker plans)", "valid",
     Flood::VALID, NetMatch::Role::JOIN, false},
    {"any packets, the victim leads (it plans)", "any", Flood::ANY,
     NetMatch::Role::HOST, false},
    {"any packets, the victim follows", "any", Flood::ANY, NetMatch::Role::JOIN,
     false},
    {"4 MB packets, the victim follows", "oversized", Flood::OVERSIZED,
     NetMatch::Role::JOIN, false},
};

std::uint64_t realMillis() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

std::uint64_t threadCpuNanos() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000ull +
         static_cast<std::uint64_t>(t.tv_nsec);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

// The frame timer's pace: one pass every FRAME_MS, no catching up.
class Pace {
 public:
  void wait() {
    next_ += std::chrono::milliseconds(NetMatch::FRAME_MS);
    const auto now = std::chrono::steady_clock::now();
    if (next_ < now) {
      next_ = now;
    } else {
      std::this_thread::sleep_until(next_);
    }
  }

 private:
  std::chrono::steady_clock::time_point next_ =
      std::chrono::steady_clock::now();
};

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM"); -1 when
// there is none.
long statusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0)
      return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

long peakKb() {
  const long hwm = statusKb("VmHWM");
  if (hwm >= 0) return hwm;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Starts the peak RSS afresh at the current RSS (Linux 4.0 on); false when
// the system does not let it.
bool restartPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return out.good();
}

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

// What the peer tells the victim's side of the tool through a pipe.
struct Note {
  enum Kind : std::uint32_t {
    FLOOD_STARTED = 1,
    FLOOD_ENDED,
    PEER_ENDED,  // its match ended during the flood
    PEER_FAILED,
  };
  std::uint32_t kind = 0;
  // FLOOD_ENDED: packets queued; PEER_ENDED: its NetMatch::End
  std::uint64_t value = 0;
};

void tell(int fd, Note::Kind kind, std::uint64_t value = 0) {
  const Note note{kind, value};
  if (write(fd, &note, sizeof note) != sizeof note) std::_Exit(3);
}

// The peer's link: the match's packets pass through, and the checksums and
// stream packets it sends are kept for the flood to send again.
class SpyLink : public NetLink {
 public:
  static constexpr std::size_t KEPT = 100;

  explicit SpyLink(std::unique_ptr<EnetLink> link) : link_(std::move(link)) {}
  void send(Channel channel, std::span<const std::uint8_t> bytes) override {
    if (const std::optional<Message> m = decode(bytes)) {
      if (std::holds_alternative<Checksum>(*m)) keep(checksums, bytes);
      if (std::holds_alternative<Frames>(*m)) keep(streamPackets, bytes);
    }
    link_->send(channel, bytes);
  }
  bool poll(NetEvent& event) override { return link_->poll(event); }
  void flush() override { link_->flush(); }
  void close(std::uint32_t reason) override { link_->close(reason); }
  std::uint64_t wireBytesSent() const override {
    return link_->wireBytesSent();
  }
  std::uint64_t wireBytesReceived() const override {
    return link_->wireBytesReceived();
  }
  EnetLink& enet() { return *link_; }

  std::deque<std::vector<std::uint8_t>> checksums, streamPackets;

 private:
  static void keep(std::deque<std::vector<std::uint8_t>>& into,
                   std::span<const std::uint8_t> bytes) {
    into.emplace_back(bytes.begin(), bytes.end());
    if (into.size() > KEPT) into.pop_front();
  }
  std::unique_ptr<EnetLink> link_;
};

// The victim's link: counts what the match takes from it in each pass.
class CountingLink : public NetLink {
 public:
  explicit CountingLink(std::unique_ptr<EnetLink> link)
      : link_(std::move(link)) {}
  void send(Channel channel, std::span<const std::uint8_t> bytes) override {
    link_->send(channel, bytes);
  }
  bool poll(NetEvent& event) override {
    ++polls;
    const std::uint64_t start = threadCpuNanos();
    const bool got = link_->poll(event);
    pollNanos += threadCpuNanos() - start;
    if (!got) return false;
    ++events;
    if (event.kind == NetEvent::Kind::RECEIVED) ++packets;
    return true;
  }
  void flush() override { link_->flush(); }
  void close(std::uint32_t reason) override { link_->close(reason); }
  std::uint64_t wireBytesSent() const override {
    return link_->wireBytesSent();
  }
  std::uint64_t wireBytesReceived() const override {
    return link_->wireBytesReceived();
  }
  std::size_t largestEnetBlock() const { return link_->largestEnetBlock(); }

  std::uint64_t polls = 0, events = 0, packets = 0;
  std::uint64_t pollNanos = 0;  // thread CPU time in ENet's polls

 private:
  std::unique_ptr<EnetLink> link_;
};

// --- The hostile machine ----------------------------------------------

class Flooder {
 public:
  Flooder(const Run& run, SpyLink& spy, const NetMatch& net)
      : run_(run), spy_(spy), net_(net) {}

  // Sends the next packet of the flood.
  void sendOne() {
    switch (run_.flood) {
      case Flood::VALID:
        return sendValid();
      case Flood::ANY:
        return sendAny();
      case Flood::OVERSIZED:
        return;
    }
  }

  // A packet beyond ENet's limit, on `channel`.
  void sendOversized(Channel channel) {
    const std::vector<std::uint8_t> bytes(OVERSIZED_BYTES, 0xAB);
    spy_.enet().sendUnchecked(channel, bytes);
  }

 private:
  std::uint32_t below(std::uint32_t n) {
    return static_cast<std::uint32_t>(rng_() % n);
  }
  // Stream packets go on either channel, as the game's own do (resent ones
  // and the last before a hand-over on the reliable one).
  Channel anyStreamChannel() {
    return below(10) == 0 ? Channel::RELIABLE : Channel::STREAM;
  }
  void send(Channel channel, std::span<const std::uint8_t> bytes) {
    spy_.enet().send(channel, bytes);
  }

  void sendValid() {
    // Only where the victim leads may it be asked to resend; its checksums
    // and stream packets the peer sent before are fine either way.
    const bool victimLeads = run_.peerPlans;
    const std::uint32_t pick = below(victimLeads ? 10 : 8);
    if (pick >= 8) {
      // Frames from where this side stands: never before its last checksum
      // (on the reliable channel, as its checksums: never overtaken by one).
      const auto bytes = encode(Resend{net_.frameNumber()});
      return send(Channel::RELIABLE, bytes);
    }
    const auto& kept = pick < 4 && !spy_.checksums.empty() ? spy_.checksums
                                                           : spy_.streamPackets;
    if (kept.empty()) return;
    const bool checksum = &kept == &spy_.checksums;
    send(checksum ? Channel::RELIABLE : anyStreamChannel(),
         kept[below(static_cast<std::uint32_t>(kept.size()))]);
  }

  Message anyMessage() {
    const std::uint32_t frame = net_.frameNumber();
    auto nearFrame = [&] {
      if (below(10) == 0) return static_cast<std::uint32_t>(rng_());
      const std::int64_t f = std::int64_t{frame} + below(1400) - 700;
      return static_cast<std::uint32_t>(std::max<std::int64_t>(0, f));
    };
    const std::uint32_t kind = below(100);
    if (kind < 35) {
      static constexpr NetInput::Kind KINDS[] = {
          NetInput::KEY_DOWN,    NetInput::KEY_UP,    NetInput::MOVE,
          NetInput::BUTTON_DOWN, NetInput::BUTTON_UP, NetInput::TYPE,
          NetInput::PAD_DOWN,    NetInput::PAD_UP,    NetInput::PAD_GONE};
      Frames frames{nearFrame(), {}};
      frames.frames.resize(below(MAX_FRAMES_PER_PACKET + 1));
      for (auto& inputs : frames.frames) {
        inputs.resize(below(4) == 0 ? below(MAX_INPUTS_PER_FRAME + 1) : 0);
        for (NetInput& in : inputs) {
          in.kind = KINDS[below(std::size(KINDS))];
          in.a =
              static_cast<std::int16_t>(below(10) == 0 ? rng_() : below(700));
          in.b =
              static_cast<std::int16_t>(below(10) == 0 ? rng_() : below(500));
        }
      }
      return frames;
    }
    if (kind < 55) {
      const std::uint32_t f =
          below(2) == 0 ? nearFrame() / 30 * 30 : nearFrame();
      return Checksum{f, static_cast<std::uint32_t>(rng_())};
    }
    if (kind < 70) return Resend{nearFrame()};
    if (kind < 80) return Handover{nearFrame()};
    if (kind < 90) {
      std::string name(below(MAX_NAME + 1), ' ');
      for (char& c : name) c = static_cast<char>(rng_());
      const std::uint16_t version =
          below(2) == 0 ? PROTOCOL_VERSION : static_cast<std::uint16_t>(rng_());
      return Hello{version, name, rng_()};
    }
    if (kind < 99) {
      return Refuse{below(2) == 0 ? Refuse::VERSION : Refuse::FULL,
                    static_cast<std::uint16_t>(rng_())};
    }
    return Bye{};
  }

  void sendAny() {
    const std::uint32_t pick = below(100);
    const Channel any = below(2) == 0 ? Channel::RELIABLE : Channel::STREAM;
    if (pick < 25) {
      // Bytes of any kind; now and then longer than a packet may be.
      std::vector<std::uint8_t> bytes(
          1 + below(below(20) == 0 ? 1400 : platform::net::MAX_PACKET));
      for (auto& b : bytes) b = static_cast<std::uint8_t>(rng_());
      return spy_.enet().sendUnchecked(any, bytes);
    }
    std::vector<std::uint8_t> bytes = encode(anyMessage());
    if (bytes.empty()) return;
    if (pick < 40) {
      // Spoilt: a byte changed, the end cut off or a byte too many.
      switch (below(3)) {
        case 0:
          bytes[below(static_cast<std::uint32_t>(bytes.size()))] ^=
              static_cast<std::uint8_t>(1 + below(255));
          break;
        case 1:
          bytes.resize(below(static_cast<std::uint32_t>(bytes.size())));
          break;
        default:
          bytes.push_back(static_cast<std::uint8_t>(rng_()));
          break;
      }
      if (bytes.empty()) return;
    }
    send(any, bytes);
  }

  const Run& run_;
  SpyLink& spy_;
  const NetMatch& net_;
  std::mt19937_64 rng_{20240};
};

NetMatch::Role otherRole(NetMatch::Role role) {
  return role == NetMatch::Role::HOST ? NetMatch::Role::JOIN
                                      : NetMatch::Role::HOST;
}

// The child process: its own game and link, an honest match, and the
// flood. Returns the exit status.
int hostilePeer(const Options& o, const Run& run, int portIn, int portOut,
                int notes) {
  std::string error;
  auto game = headless::HeadlessGame::start(o.data, 11, error);
  if (!game) {
    std::fprintf(stderr, "net_flood: peer: %s\n", error.c_str());
    tell(notes, Note::PEER_FAILED);
    return 1;
  }
  game->graphics().setDrawingEnabled(false);
  const NetMatch::Role role = otherRole(run.victimRole);
  std::unique_ptr<EnetLink> link;
  if (role == NetMatch::Role::HOST) {
    link = EnetLink::host(0, error);
    const std::uint16_t port = link ? link->port() : 0;
    if (write(portOut, &port, sizeof port) != sizeof port) return 1;
  } else {
    std::uint16_t port = 0;
    if (read(portIn, &port, sizeof port) != sizeof port) return 1;
    link = EnetLink::join("127.0.0.1", port, error);
  }
  if (!link) {
    std::fprintf(stderr, "net_flood: peer: %s\n", error.c_str());
    tell(notes, Note::PEER_FAILED);
    return 1;
  }
  auto spyOwned = std::make_unique<SpyLink>(std::move(link));
  SpyLink& spy = *spyOwned;
  NetMatch net(std::move(spyOwned), role, game->keys(), "Flut", dispatchScreen,
               realMillis);
  net.setSeedSource([] { return 99u; });

  Pace pace;
  for (int i = 0;
       i < GREETING_PASSES && net.phase() == NetMatch::Phase::GREETING; ++i) {
    net.greet();
    pace.wait();
  }
  if (net.phase() != NetMatch::Phase::PLAYING) {
    std::fprintf(stderr, "net_flood: peer: the match did not start\n");
    tell(notes, Note::PEER_FAILED);
    return 1;
  }

  Flooder flooder(run, spy, net);
  Controls hands;
  std::optional<ComputerAttacker> attacker;
  bool flooding = false, floodOver = false;
  std::chrono::steady_clock::time_point floodStart;
  std::uint64_t sent = 0;
  std::uint32_t handoverAt = 0;
  int oversizedSent = 0;
  int afterFlood = 0;
  const int passLimit =
      PLANNING_PASSES +
      static_cast<int>(o.seconds * 1000 / NetMatch::FRAME_MS) +
      AFTER_FLOOD_PASSES;
  for (int pass = 0;
       pass < passLimit && net.phase() == NetMatch::Phase::PLAYING; ++pass) {
    // The computer plans the peer's fleet and starts the battle; otherwise
    // the peer's player does nothing (a planning that never ends).
    if (run.peerPlans && net.leading() && match.screenState == PLANNING) {
      if (!attacker) {
        attacker.emplace(COMPUTER_MITTEL, 5);
        attacker->begin();
      }
      attacker->play(hands);
      for (const platform::InputRecord& r : hands.takeFrame()) {
        game->keys().apply(r);
      }
    }
    net.frame();
    if (!flooding && !floodOver) {
      // Where the peer planned: once the victim leads (a frame of its lead
      // played here); else after a few honest seconds.
      if (run.peerPlans && handoverAt == 0 && net.stats().handovers > 0) {
        handoverAt = net.frameNumber();
      }
      const bool ready = run.peerPlans
                             ? handoverAt > 0 && net.frameNumber() > handoverAt
                             : net.stats().framesPlayed >= WARM_UP_FRAMES;
      if (ready) {
        flooding = true;
        floodStart = std::chrono::steady_clock::now();
        tell(notes, Note::FLOOD_STARTED);
      }
    }
    if (flooding) {
      const double elapsed = secondsSince(floodStart);
      if (run.flood == Flood::OVERSIZED) {
        // One on each channel, then again every second.
        while (oversizedSent < 2 * (1 + static_cast<int>(elapsed))) {
          flooder.sendOversized(oversizedSent % 2 == 0 ? Channel::RELIABLE
                                                       : Channel::STREAM);
          ++oversizedSent;
          ++sent;
        }
      } else {
        const auto due =
            static_cast<std::uint64_t>(std::min(elapsed, o.seconds) * o.rate);
        for (; sent < due; ++sent) flooder.sendOne();
      }
      spy.enet().flush();
      if (elapsed >= o.seconds) {
        flooding = false;
        floodOver = true;
        tell(notes, Note::FLOOD_ENDED, sent);
      }
    }
    // After the flood the peer answers on for a while, until the victim
    // says goodbye.
    if (floodOver && ++afterFlood > AFTER_FLOOD_PASSES) break;
    pace.wait();
  }
  if (!floodOver) {
    if (net.phase() == NetMatch::Phase::OVER) {
      tell(notes, Note::PEER_ENDED, static_cast<std::uint64_t>(net.end()));
    }
    tell(notes, Note::FLOOD_ENDED, sent);
  }
  if (net.phase() != NetMatch::Phase::OVER) net.quit();
  return 0;
}

// --- The victim -------------------------------------------------------

struct Figures {
  bool ran = false;
  std::uint64_t peerPackets = 0;
  double floodSeconds = 0;
  std::uint64_t passes = 0, framesPlayed = 0, passesLed = 0;
  // Network work of each pass: CPU time (the goodbye's pass included),
  // the part of it in ENet's polls, and the match's own wall-clock figure
  // (without the goodbye's pass, as the match counts it).
  std::vector<double> cpuMs, pollMs, wallMs;
  std::vector<double> gameMs;  // the game's own frames, CPU time
  // Bytes ENet received in the pass of the most network work.
  std::uint64_t worstPassWire = 0;
  std::uint64_t mostEvents = 0, mostPolls = 0;
  std::uint64_t packetsTaken = 0, wireReceived = 0;
  NetMatch::Stats before, after;
  double matchWorstMs = 0;  // NetMatch::Stats, the whole match
  long rssStartKb = 0, peakKb = 0;
  bool peakRestarted = false;
  std::size_t largestEnetBlock = 0;
  bool ended = false;
  double endedAfter = 0;
  std::uint32_t endFrame = 0;
  std::string end, endMessage;
  std::string peerEnd;  // the peer's own match ended during the flood
  double peerEndedAfter = 0;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(
      p * static_cast<double>(values.size() - 1))];
}

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

double worst(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Reads what the peer said since the last call; false once the pipe is
// closed (the peer is gone). `failed` is set when the peer said it failed.
bool readNotes(int fd, std::vector<Note>& notes, bool& failed) {
  Note note;
  for (;;) {
    const ssize_t got = read(fd, &note, sizeof note);
    if (got == sizeof note) {
      notes.push_back(note);
      if (note.kind == Note::PEER_FAILED) failed = true;
      continue;
    }
    return got < 0;  // nothing now (EAGAIN), or closed (0)
  }
}

bool victim(const Options& o, const Run& run, int portIn, int portOut,
            int notesFd, Figures& f) {
  std::string error;
  auto game = headless::HeadlessGame::start(o.data, 3, error);
  if (!game) {
    std::fprintf(stderr, "net_flood: %s\n", error.c_str());
    return false;
  }
  std::unique_ptr<EnetLink> link;
  if (run.victimRole == NetMatch::Role::HOST) {
    link = EnetLink::host(0, error);
    const std::uint16_t port = link ? link->port() : 0;
    if (write(portOut, &port, sizeof port) != sizeof port) return false;
  } else {
    std::uint16_t port = 0;
    if (read(portIn, &port, sizeof port) != sizeof port || port == 0) {
      std::fprintf(stderr, "net_flood: the peer opened no game\n");
      return false;
    }
    link = EnetLink::join("127.0.0.1", port, error);
  }
  if (!link) {
    std::fprintf(stderr, "net_flood: %s\n", error.c_str());
    return false;
  }
  auto countingOwned = std::make_unique<CountingLink>(std::move(link));
  CountingLink& counting = *countingOwned;
  // The game's own frames, timed apart from the match's work.
  std::uint64_t gameCpu = 0;
  NetMatch net(
      std::move(countingOwned), run.victimRole, game->keys(),
      run.victimRole == NetMatch::Role::HOST ? "Rot" : "Grün",
      [&gameCpu] {
        const std::uint64_t start = threadCpuNanos();
        dispatchScreen();
        gameCpu += threadCpuNanos() - start;
      },
      realMillis);
  net.setSeedSource([] { return 7u; });

  // What the peer says, through its pipe.
  bool pipeOpen = true, peerFailed = false, flooded = false, floodOver = false;
  std::chrono::steady_clock::time_point floodStart;
  auto listen = [&] {
    std::vector<Note> notes;
    if (pipeOpen) pipeOpen = readNotes(notesFd, notes, peerFailed);
    for (const Note& note : notes) {
      if (note.kind == Note::FLOOD_STARTED && !flooded) {
        flooded = true;
        floodStart = std::chrono::steady_clock::now();
        f.peakRestarted = restartPeak();
        f.rssStartKb = f.peakRestarted ? statusKb("VmRSS") : peakKb();
        f.before = net.stats();
        f.wireReceived = net.wireBytesReceived();
        f.packetsTaken = counting.packets;
      }
      if (note.kind == Note::PEER_ENDED && flooded) {
        f.peerEnd = endName(static_cast<NetMatch::End>(note.value));
        f.peerEndedAfter = secondsSince(floodStart);
      }
      if (note.kind == Note::FLOOD_ENDED) {
        floodOver = true;
        f.peerPackets = note.value;
      }
    }
  };

  Pace pace;
  for (int i = 0; i < GREETING_PASSES && !peerFailed &&
                  net.phase() == NetMatch::Phase::GREETING;
       ++i) {
    net.greet();
    listen();
    pace.wait();
  }
  if (net.phase() != NetMatch::Phase::PLAYING) {
    std::fprintf(stderr, "net_flood: the match did not start (%s)\n",
                 endName(net.end()));
    return false;
  }

  const int passLimit =
      PLANNING_PASSES +
      static_cast<int>(o.seconds * 1000 / NetMatch::FRAME_MS) +
      AFTER_FLOOD_PASSES;
  for (int pass = 0; pass < passLimit && !peerFailed &&
                     net.phase() == NetMatch::Phase::PLAYING;
       ++pass) {
    listen();
    // Gone before its flood; or the flood's time is over (a peer whose own
    // match ended early leaves the victim playing on alone till then).
    if (!flooded && !pipeOpen) break;
    if (flooded && (floodOver || !pipeOpen) &&
        secondsSince(floodStart) >= o.seconds) {
      break;
    }

    const std::uint64_t wallBefore = net.stats().networkNanos;
    const std::uint64_t pollsBefore = counting.polls;
    const std::uint64_t eventsBefore = counting.events;
    const std::uint64_t pollNanosBefore = counting.pollNanos;
    const std::uint64_t wireBefore = net.wireBytesReceived();
    const bool led = net.leading();
    gameCpu = 0;
    const std::uint64_t cpuStart = threadCpuNanos();
    const int played = net.frame();
    const std::uint64_t cpu = threadCpuNanos() - cpuStart - gameCpu;
    if (!flooded) {
      pace.wait();
      continue;
    }
    if (static_cast<double>(cpu) / 1e6 > worst(f.cpuMs)) {
      f.worstPassWire = net.wireBytesReceived() - wireBefore;
    }
    f.cpuMs.push_back(static_cast<double>(cpu) / 1e6);
    f.pollMs.push_back(
        static_cast<double>(counting.pollNanos - pollNanosBefore) / 1e6);
    f.gameMs.push_back(static_cast<double>(gameCpu) / 1e6);
    // The match does not count the pass that ends it (its goodbye waits
    // for an answer a while).
    if (net.phase() == NetMatch::Phase::PLAYING) {
      f.wallMs.push_back(
          static_cast<double>(net.stats().networkNanos - wallBefore) / 1e6);
    }
    ++f.passes;
    f.framesPlayed += static_cast<std::uint64_t>(played);
    if (led) ++f.passesLed;
    f.mostPolls = std::max(f.mostPolls, counting.polls - pollsBefore);
    f.mostEvents = std::max(f.mostEvents, counting.events - eventsBefore);
    pace.wait();
  }
  if (!flooded) {
    std::fprintf(stderr, "net_flood: the flood never started (%s)\n",
                 peerFailed ? "the peer failed" : endName(net.end()));
    return false;
  }
  f.ran = true;
  f.floodSeconds = secondsSince(floodStart);
  f.peakKb = peakKb();
  f.after = net.stats();
  f.matchWorstMs = static_cast<double>(f.after.worstNetworkNanos) / 1e6;
  f.packetsTaken = counting.packets - f.packetsTaken;
  f.wireReceived = net.wireBytesReceived() - f.wireReceived;
  f.largestEnetBlock = counting.largestEnetBlock();
  if (net.phase() == NetMatch::Phase::OVER) {
    f.ended = true;
    f.endedAfter = f.floodSeconds;
    f.endFrame = net.frameNumber();
    f.end = endName(net.end());
    f.endMessage = net.endMessage();
  } else {
    net.quit();
  }
  // The peer's count, if the match ended before its flood did.
  for (int i = 0; i < AFTER_FLOOD_PASSES && !floodOver && pipeOpen; ++i) {
    listen();
    if (!floodOver) pace.wait();
  }
  return true;
}

// The match's own share of a pass: its work outside ENet's polls.
double worstOutsidePolls(const Figures& f) {
  double most = 0;
  for (std::size_t i = 0; i < f.cpuMs.size(); ++i) {
    most = std::max(most, f.cpuMs[i] - f.pollMs[i]);
  }
  return most;
}

// The kernel counts the RSS a few pages late: a peak a little below the
// start is no growth.
double growthMb(const Figures& f) {
  return static_cast<double>(std::max(0L, f.peakKb - f.rssStartKb)) / 1024.0;
}

void print(const Options& o, const Run& run, const Figures& f) {
  std::printf("== %s\n", run.title);
  if (!f.ran) {
    std::printf("  did not run\n");
    return;
  }
  const NetMatch::Stats& a = f.after;
  const NetMatch::Stats& b = f.before;
  std::printf(
      "  the peer queued %llu packets in %.1f s (asked: %.0f a second); the "
      "victim took %llu packets, %.2f MB on the wire\n",
      static_cast<unsigned long long>(f.peerPackets), f.floodSeconds,
      run.flood == Flood::OVERSIZED ? 0.0 : o.rate,
      static_cast<unsigned long long>(f.packetsTaken),
      static_cast<double>(f.wireReceived) / 1e6);
  std::printf(
      "  frames played: %llu in %llu passes (%llu of them leading); events "
      "taken in a pass at most %llu (%llu polls); passes that left events "
      "waiting: %llu\n",
      static_cast<unsigned long long>(f.framesPlayed),
      static_cast<unsigned long long>(f.passes),
      static_cast<unsigned long long>(f.passesLed),
      static_cast<unsigned long long>(f.mostEvents),
      static_cast<unsigned long long>(f.mostPolls),
      static_cast<unsigned long long>(a.eventsDeferred - b.eventsDeferred));
  std::printf(
      "  network work per pass (CPU): mean %.3f ms, p99 %.3f ms, worst %.3f "
      "ms (%llu bytes came in that pass); in ENet's polls: mean %.3f ms, "
      "worst %.3f ms; the rest: worst %.3f ms\n",
      mean(f.cpuMs), percentile(f.cpuMs, 0.99), worst(f.cpuMs),
      static_cast<unsigned long long>(f.worstPassWire), mean(f.pollMs),
      worst(f.pollMs), worstOutsidePolls(f));
  std::printf(
      "  network work per pass (wall clock, as the match counts it): mean "
      "%.3f ms, p99 %.3f ms, worst %.3f ms; the match's worst pass of all: "
      "%.3f ms\n",
      mean(f.wallMs), percentile(f.wallMs, 0.99), worst(f.wallMs),
      f.matchWorstMs);
  std::printf(
      "  bad packets %llu, dropped %llu, resends answered %llu, asked %llu, "
      "checksums compared %llu, waits for the follower %llu\n",
      static_cast<unsigned long long>(a.badPackets - b.badPackets),
      static_cast<unsigned long long>(a.droppedPackets - b.droppedPackets),
      static_cast<unsigned long long>(a.resendsAnswered - b.resendsAnswered),
      static_cast<unsigned long long>(a.resendsAsked - b.resendsAsked),
      static_cast<unsigned long long>(a.checksumsCompared -
                                      b.checksumsCompared),
      static_cast<unsigned long long>(a.leadWaits - b.leadWaits));
  std::printf(
      "  the game's own frames (CPU): mean %.3f ms a pass, worst %.3f ms\n",
      mean(f.gameMs), worst(f.gameMs));
  if (f.ended) {
    std::printf(
        "  the match ended %.2f s into the flood, at frame %u: %s%s%s\n",
        f.endedAfter, f.endFrame, f.end.c_str(),
        f.endMessage.empty() ? "" : " - ", f.endMessage.c_str());
  } else {
    std::printf("  the match played on through the flood\n");
  }
  if (!f.peerEnd.empty()) {
    std::printf("  the peer's own match ended %.2f s into the flood: %s\n",
                f.peerEndedAfter, f.peerEnd.c_str());
  }
  std::printf(
      "  memory growth: %.2f MB (RSS %.1f MB at the flood's start, peak %.1f "
      "MB%s); ENet's largest block %zu bytes\n",
      growthMb(f), static_cast<double>(f.rssStartKb) / 1024.0,
      static_cast<double>(f.peakKb) / 1024.0,
      f.peakRestarted ? "" : ", peak of the whole program", f.largestEnetBlock);
  std::fflush(stdout);
}

// Runs one flood: the peer in a child process, the victim here.
bool runOne(const Options& o, const Run& run, Figures& f) {
  int portPipe[2], notePipe[2];
  if (pipe(portPipe) != 0) return false;
  if (pipe(notePipe) != 0) return false;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(notePipe[0]);
    close(run.victimRole == NetMatch::Role::HOST ? portPipe[1] : portPipe[0]);
    std::_Exit(hostilePeer(o, run, portPipe[0], portPipe[1], notePipe[1]));
  }
  close(notePipe[1]);
  fcntl(notePipe[0], F_SETFL, O_NONBLOCK);
  // The end this side does not use is closed, so that a read sees the
  // other side gone.
  if (run.victimRole == NetMatch::Role::HOST) {
    close(portPipe[0]);
  } else {
    close(portPipe[1]);
  }
  const bool ok = victim(o, run, portPipe[0], portPipe[1], notePipe[0], f);
  close(run.victimRole == NetMatch::Role::HOST ? portPipe[1] : portPipe[0]);
  // The peer ends by itself once the victim said goodbye; else it is ended.
  int status = 0;
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = waitpid(child, &status, WNOHANG) == child;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!gone) {
    std::fprintf(stderr, "net_flood: the peer did not end; ended\n");
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  close(notePipe[0]);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "net_flood: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--data") {
      o.data = value();
    } else if (arg == "--seconds") {
      o.seconds = std::stod(value());
    } else if (arg == "--rate") {
      o.rate = std::stod(value());
    } else if (arg == "--only") {
      o.only = value();
    } else if (arg == "--strict") {
      o.strict = true;
    } else {
      std::fprintf(stderr, "net_flood: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  if (o.seconds <= 0 || o.seconds > 600 || o.rate < 0 || o.rate > 1e6) {
    std::fprintf(stderr, "net_flood: --seconds 0..600, --rate 0..1000000\n");
    return 2;
  }
  o.data = fs::absolute(o.data).string();

  double worstMs = 0, mostGrowthMb = 0;
  bool allRan = true;
  for (const Run& run : RUNS) {
    if (!o.only.empty() && o.only != run.name) continue;
    Figures f;
    if (!runOne(o, run, f)) allRan = false;
    print(o, run, f);
    if (!f.ran) continue;
    worstMs = std::max(worstMs, worst(f.cpuMs));
    mostGrowthMb = std::max(mostGrowthMb, growthMb(f));
  }
  const bool workOk = worstMs < WORK_TARGET_MS;
  const bool memoryOk = mostGrowthMb <= MEMORY_TARGET_MB;
  std::printf("network work per frame: worst %.3f ms (target < %.0f ms)%s\n",
              worstMs, WORK_TARGET_MS, workOk ? "" : "  MISSED");
  std::printf("memory growth: %.2f MB (target <= %.0f MB)%s\n", mostGrowthMb,
              MEMORY_TARGET_MB, memoryOk ? "" : "  MISSED");
  if (!allRan) std::printf("a run did not complete\n");
  return memoryOk && allRan && (workOk || !o.strict) ? 0 : 1;
}
