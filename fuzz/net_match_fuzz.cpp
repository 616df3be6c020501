// Fuzzes a network match against a machine that sends whatever the input
// says. Each input is one match: the victim (a real NetMatch on a headless
// game started once per process, made afresh for each input) and the far
// end of a loopback link greet properly, then the input's steps play out:
// packets delivered (bytes as they are, or messages built from the next
// bytes), frames played, the clock moved on, and stretches where the far
// end and the victim play honestly (the computer's hands in the acting
// seat, the lead passed where the rules pass it), so that inputs reach the
// battle, the result screen and the swap. After every pass of the match:
//  - it leads only while its own seat acts (its seat worked out from its
//    role and the result screen's swaps), and while its own seat acts but
//    the lead has not come it plays none of the other side's frames;
//  - a pass plays at most two frames, the frame number counts exactly
//    those, and it polls the link at most EVENTS_PER_FRAME + 1 times;
//  - the sound switch stays as this player set it, this player's name
//    stays in its seat and the other's is the name it greeted with;
//  - once over it stays over and plays nothing, and this player's names,
//    scores, seats and the menu are back as before the match.
// A breach aborts.
//
// The input: byte 0 (bit 0: the victim joins rather than opens the game;
// bit 1: its sound is off), byte 1 the length of the far end's name (its
// bytes follow). Then steps, an op byte each (its low four bits; 12 to 15
// play as 0), with operands:
//   0 play 1 + (u8 % 8) frames      1 move the clock on by u16 ms
//   2 a packet of u16 % 1201 bytes  3 Frames  4 Handover  5 Checksum
//   6 Resend  7 Hello, Refuse, Bye  8 honest play, 1 + (u8 % 64) frames
//     (op bit 4: the far end keeps the lead in the victim's turn; bit 5:
//     the defender seeks the ships' shots; bits 6 and 7: the result
//     screen's "Zum Menu" rather than the swap)
//   9 the far end reads and answers what the victim sent
//  10 the victim's own player presses, moves or types
//  11 the far end, leading, sends 1 + (u8 % 32) frames ahead
// Bit 4 of the op sends a built message on the other channel than its
// usual one (for 2: the stream channel). Frame numbers (frameRef) are
// read relative to the victim's frame, the far end's stream, a checksum
// frame, or absolute.
//
// VORTANOX_DATA names another data folder than the build's; with
// NET_MATCH_FUZZ_TRACE set each input prints what it reached (for work on
// the corpus in fuzz/corpus/net_match).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "battle/Shot.h"
#include "computer/ComputerAttacker.h"
#include "computer/ComputerDefender.h"
#include "computer/Controls.h"
#include "core/FrameInput.h"
#include "core/GameState.h"
#include "core/Seats.h"
#include "core/Settings.h"
#include "network/InputStream.h"
#include "network/NetMatch.h"
#include "network/NetMessage.h"
#include "network/TurnRules.h"
#include "platform/input/InputState.h"
#include "platform/net/NetLink.h"
#include "shell/Game.h"
#include "tools/headless/HeadlessGame.h"

using platform::InputRecord;
using platform::net::Channel;
using platform::net::NetEvent;
using platform::net::NetLink;
using namespace netplay;

namespace {

// Passes of the match per input, so that each input runs quickly.
constexpr int MAX_PASSES = 2000;
constexpr std::int32_t OWN_SCORE_ATTACKER = 3, OWN_SCORE_DEFENDER = 2;
constexpr std::int32_t OWN_LEVEL_TO_BEAT = 4;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "net_match_fuzz: %s\n", what);
  std::abort();
}

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t u16() {
    const std::uint16_t lo = u8();
    return static_cast<std::uint16_t>(lo | (u8() << 8));
  }
  std::uint32_t u32() {
    const std::uint32_t lo = u16();
    return lo | (static_cast<std::uint32_t>(u16()) << 16);
  }
  std::span<const std::uint8_t> take(std::size_t count) {
    count = std::min(count, size_ - std::min(at_, size_));
    std::span<const std::uint8_t> bytes(data_ + at_, count);
    at_ += count;
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The victim's link: counts the polls of each pass.
class CountingLink : public NetLink {
 public:
  explicit CountingLink(std::unique_ptr<NetLink> link)
      : link_(std::move(link)) {}
  void send(Channel channel, std::span<const std::uint8_t> bytes) override {
    link_->send(channel, bytes);
  }
  bool poll(NetEvent& event) override {
    ++polls;
    return link_->poll(event);
  }
  void flush() override { link_->flush(); }
  void close(std::uint32_t reason) override { link_->close(reason); }

  int polls = 0;

 private:
  std::unique_ptr<NetLink> link_;
};

// The computer's hands in whichever seat acts: it plans, defends, and on
// the result screen swaps seats (or goes to the menu).
class Hands {
 public:
  explicit Hands(std::uint64_t seed) : seed_(seed) {}

  // toMenu: the result screen's "Zum Menu" rather than the swap; defends:
  // the defender plays (else it seeks the shots, for a quick result).
  std::vector<InputRecord> frame(bool toMenu, bool defends) {
    const ScreenState screen = match.screenState;
    if (screen != screen_ || (screen == PLANNING && level_ != match.level)) {
      reset();
      screen_ = screen;
      level_ = match.level;
    }
    switch (screen) {
      case PLANNING:
        if (!attacker_) {
          attacker_.emplace(COMPUTER_MITTEL, seed_);
          attacker_->begin();
        }
        attacker_->play(controls_);
        break;
      case BATTLE:
        if (!defends) {
          seekShots();
          break;
        }
        if (!defender_) {
          defender_.emplace(COMPUTER_SCHWER, seed_ + 1);
          defender_->begin();
        }
        defender_->play(controls_);
        break;
      case RESULT:
        // The result screen's buttons: swap at 0.6, menu at 0.8 of the
        // height, both across the middle.
        if (resultStep_++ % 2 == 0) {
          controls_.moveMouse(
              halfWidth, layoutPosition(screenHeight, toMenu ? 0.8f : 0.6f));
          controls_.pressButton();
        } else {
          controls_.releaseButton();
        }
        break;
      default:
        break;
    }
    return controls_.takeFrame();
  }

  // A defender that wants the battle over: the gun goes under the lowest
  // shot of the ships.
  void seekShots() {
    const Shot* lowest = nullptr;
    for (const Shot* shot : match.shots.snapshot()) {
      if (shot->kind == SHIP_SHOT && (!lowest || shot->y > lowest->y)) {
        lowest = shot;
      }
    }
    const float target = lowest ? lowest->x : match.gunX;
    const bool left = target<match.gunX - 4, right = target> match.gunX + 4;
    if (left) {
      controls_.pressKey(platform::vk::LEFT);
    } else {
      controls_.releaseKey(platform::vk::LEFT);
    }
    if (right) {
      controls_.pressKey(platform::vk::RIGHT);
    } else {
      controls_.releaseKey(platform::vk::RIGHT);
    }
  }

  // The hands leave the controls (the lead went to the other side).
  void reset() {
    controls_.releaseAll();
    controls_.takeFrame();
    attacker_.reset();
    defender_.reset();
    resultStep_ = 0;
    screen_ = MENU;
  }

 private:
  std::uint64_t seed_;
  Controls controls_;
  std::optional<ComputerAttacker> attacker_;
  std::optional<ComputerDefender> defender_;
  ScreenState screen_ = MENU;
  std::int32_t level_ = -1;
  int resultStep_ = 0;
};

struct World {
  std::unique_ptr<headless::HeadlessGame> game;
  MatchState started;  // the match state as the game started
};

World& world() {
  static World w = [] {
    World made;
    const char* data = std::getenv("VORTANOX_DATA");
    std::string error;
    const std::filesystem::path here = std::filesystem::current_path();
    made.game = headless::HeadlessGame::start(data ? data : VORTANOX_DATA_DIR,
                                              5, error);
    check(made.game != nullptr, error.c_str());
    // The game works in a folder of its own; the fuzzer's corpus paths are
    // relative to where it was started.
    setSettingsPath((made.game->folder() / "D" / "S").string());
    std::filesystem::current_path(here);
    made.game->graphics().setDrawingEnabled(false);
    made.started = match;
    return made;
  }();
  return w;
}

class Session;
Session* current = nullptr;

class Session {
 public:
  explicit Session(Bytes& in) : in_(in) {}

  void run() {
    const std::uint8_t setup = in_.u8();
    role_ = (setup & 1) != 0 ? NetMatch::Role::JOIN : NetMatch::Role::HOST;
    sound_ = (setup & 2) != 0 ? 0 : 1;
    const std::span<const std::uint8_t> name =
        in_.take(in_.u8() % (MAX_NAME + 1));
    const std::string farName(name.begin(), name.end());
    localName_ = role_ == NetMatch::Role::HOST ? "Rot" : "Grün";
    peerName_ = acceptedName(farName, role_ == NetMatch::Role::HOST ? 2 : 1);
    prepare();
    open();
    greet(farName);
    while (!in_.empty() && passes_ < MAX_PASSES) step();
    if (victim_->phase() == NetMatch::Phase::OVER) checkOver();
    if (std::getenv("NET_MATCH_FUZZ_TRACE")) trace();
  }

  ~Session() {
    victim_.reset();
    far_.reset();
  }

  // Every frame the victim's game plays: the result screen's swap turns
  // the seats round, as in the game.
  void playScreens() {
    const ScreenState before = match.screenState;
    dispatchScreen();
    screensSeen_ |= 1u << match.screenState;
    if (before == RESULT && match.screenState == PLANNING) {
      hostAttacks_ = !hostAttacks_;
      ++swaps_;
    }
  }

 private:
  // What an input reached, for work on the corpus.
  void trace() const {
    const NetMatch::Stats& stats = victim_->stats();
    std::fprintf(stderr,
                 "net_match_fuzz: %s, %d passes, %u frames (%llu led), %llu "
                 "hand-overs, %d swaps, screens seen %#x, end %d\n",
                 role_ == NetMatch::Role::HOST ? "host" : "joiner", passes_,
                 victim_->frameNumber(),
                 static_cast<unsigned long long>(stats.framesLed),
                 static_cast<unsigned long long>(stats.handovers), swaps_,
                 screensSeen_, static_cast<int>(victim_->end()));
  }

  bool victimAttacks() const {
    return hostAttacks_ == (role_ == NetMatch::Role::HOST);
  }
  bool victimActs() const {
    return attackerActs(match.screenState) == victimAttacks();
  }
  bool playing() const { return victim_->phase() == NetMatch::Phase::PLAYING; }

  // This player's own game before the match.
  void prepare() {
    match = world().started;
    match.screenState = MENU;
    match.attackerName = "Rot";
    match.defenderName = "Grün";
    match.attackerScore = OWN_SCORE_ATTACKER;
    match.defenderScore = OWN_SCORE_DEFENDER;
    match.levelToBeat = OWN_LEVEL_TO_BEAT;
    match.attackerComputer = COMPUTER_SCHWER;
    match.defenderComputer = PERSON;
    match.soundEffectsOn = sound_;
    platform::InputState& keys = world().game->keys();
    keys.setRecording(false);
    keys.flushKeys();
    keys.flushMouse();
    keys.takeRecorded();
  }

  void open() {
    auto [near, far] = platform::net::makeLoopbackPair();
    far_ = std::move(far);
    auto counting = std::make_unique<CountingLink>(std::move(near));
    near_ = counting.get();
    victim_ = std::make_unique<NetMatch>(
        std::move(counting), role_, world().game->keys(), localName_,
        [] { current->playScreens(); }, [this] { return millis_; });
    victim_->setSeedSource([] { return 7u; });
  }

  void greetPass() {
    near_->polls = 0;
    victim_->greet();
    check(near_->polls <= NetMatch::EVENTS_PER_FRAME + 1,
          "the greeting polled beyond its budget");
  }

  void greet(const std::string& farName) {
    if (role_ == NetMatch::Role::JOIN) {
      greetPass();
      sendFar(Channel::RELIABLE, Hello{PROTOCOL_VERSION, farName, 42});
      sendFar(Channel::RELIABLE, Handover{0});
      greetPass();
      farLeads_ = true;
      sender_.emplace(0);
    } else {
      sendFar(Channel::RELIABLE, Hello{PROTOCOL_VERSION, farName, 42});
      greetPass();
    }
    check(playing(), "an honest greeting did not start the match");
    check(victim_->leading() == (role_ == NetMatch::Role::HOST),
          "the host does not lead the first planning");
    // The victim's greeting (and a host's first Handover, which starts the
    // match rather than passing a lead) is read and done with.
    NetEvent event;
    while (far_->poll(event)) {
    }
    checkState();
  }

  void sendFar(Channel channel, const Message& message) {
    const std::vector<std::uint8_t> bytes = encode(message);
    if (!bytes.empty()) far_->send(channel, bytes);
  }

  // One pass of the victim's frame loop, and the checks after it.
  void pass() {
    if (passes_ >= MAX_PASSES) return;
    ++passes_;
    millis_ += NetMatch::FRAME_MS;
    const bool wasPlaying = playing();
    const bool waitsForLead = wasPlaying && !victim_->leading() && victimActs();
    const std::uint32_t frameBefore = victim_->frameNumber();
    near_->polls = 0;
    const int played = victim_->frame();
    check(near_->polls <= NetMatch::EVENTS_PER_FRAME + 1,
          "a frame polled the link beyond its budget");
    check(played >= 0 && played <= 2, "a pass played more than two frames");
    check(victim_->frameNumber() ==
              frameBefore + static_cast<std::uint32_t>(played),
          "the frame number does not count the frames played");
    if (!wasPlaying) check(played == 0, "an ended match played a frame");
    if (waitsForLead) {
      // Its own seat acts: no frame of the other side's, only the first of
      // its own lead once the lead came.
      if (playing() && victim_->leading()) {
        check(played <= 1, "the lead's first pass played more than a frame");
      } else {
        check(played == 0, "played the other side's frames in its own turn");
      }
    }
    if (wasPlaying && !playing()) {
      check(victim_->phase() == NetMatch::Phase::OVER, "a match went back");
      checkOver();
    }
    checkState();
  }

  void checkState() {
    check(match.soundEffectsOn == sound_, "the sound switch changed");
    if (!playing()) {
      check(victim_->phase() == NetMatch::Phase::OVER, "a match went back");
      return;
    }
    check(!victim_->leading() || victimActs(),
          "leads while the other side's seat acts");
    const bool attacks = victimAttacks();
    check((attacks ? match.attackerName : match.defenderName) == localName_,
          "this player's name left its seat");
    check((attacks ? match.defenderName : match.attackerName) == peerName_,
          "the other player's name is not the one it greeted with");
  }

  void checkOver() {
    check(victim_->end() != NetMatch::End::NONE, "over without an end");
    check(match.screenState == MENU, "an ended match left its screen");
    check(match.attackerName == "Rot" && match.defenderName == "Grün",
          "this player's names did not come back");
    check(match.attackerScore == OWN_SCORE_ATTACKER &&
              match.defenderScore == OWN_SCORE_DEFENDER &&
              match.levelToBeat == OWN_LEVEL_TO_BEAT,
          "this player's scores did not come back");
    check(match.attackerComputer == COMPUTER_SCHWER &&
              match.defenderComputer == PERSON,
          "this player's seats did not come back");
    check(victim_->frame() == 0, "an ended match played a frame");
  }

  // The far end reads what the victim sent and answers as an honest game
  // would: its checksums back (the same game, the same state), the lead
  // taken where the victim hands it over, resends answered.
  void drain() {
    NetEvent event;
    for (int i = 0; i < 100000 && far_->poll(event); ++i) {
      if (event.kind != NetEvent::Kind::RECEIVED) continue;
      const std::optional<Message> m = decode(event.bytes);
      if (!m) continue;
      if (const auto* handover = std::get_if<Handover>(&*m)) {
        farLeads_ = true;
        sender_.emplace(handover->frame);
        farHands_.reset();
      } else if (const auto* checksum = std::get_if<Checksum>(&*m)) {
        sendFar(Channel::RELIABLE, *checksum);
      } else if (const auto* resend = std::get_if<Resend>(&*m)) {
        if (!sender_) continue;
        if (auto packets = sender_->resend(resend->from)) {
          for (const Frames& packet : *packets) {
            sendFar(Channel::RELIABLE, packet);
          }
        }
      }
    }
  }

  struct Play {
    bool toMenu = false;     // the result screen's "Zum Menu", not the swap
    bool defends = true;     // else the defender seeks the ships' shots
    bool keepsLead = false;  // the far end plays on in the victim's turn
  };

  // One honest frame: the acting seat's computer plays it; the far end
  // hands the lead over where its seat stops acting (unless it cheats).
  void honestFrame(const Play& play) {
    drain();
    if (!playing()) return pass();
    if (farLeads_ && sender_ && victimActs() && !play.keepsLead) {
      // The victim's seat acts (its lead came some other way): the far end
      // passes the lead on instead of playing.
      sendFar(Channel::RELIABLE, Handover{sender_->nextFrame()});
      farLeads_ = false;
      sender_.reset();
      farHands_.reset();
    }
    if (farLeads_ && sender_) {
      std::vector<NetInput> inputs;
      for (const InputRecord& r : farHands_.frame(play.toMenu, play.defends)) {
        const NetInput in = fromRecord(r);
        if (inputAllowed(match.screenState, in) &&
            inputs.size() < MAX_INPUTS_PER_FRAME) {
          inputs.push_back(in);
        }
      }
      sendFar(Channel::STREAM, sender_->add(inputs));
      pass();
      if (play.keepsLead || (playing() && !victimActs())) return;
      if (playing()) {
        sendFar(Channel::RELIABLE, Handover{sender_->nextFrame()});
      }
      farLeads_ = false;
      sender_.reset();
      farHands_.reset();
      return;
    }
    if (victim_->leading()) {
      for (const InputRecord& r :
           victimHands_.frame(play.toMenu, play.defends)) {
        world().game->keys().apply(r);
      }
    }
    pass();
    drain();
  }

  std::uint32_t frameRef() {
    const std::uint8_t mode = in_.u8();
    const std::int64_t delta = static_cast<std::int8_t>(in_.u8());
    const std::int64_t frame = victim_->frameNumber();
    std::int64_t ref = 0;
    switch (mode % 4) {
      case 0:
        ref = frame + delta;
        break;
      case 1:
        ref = (sender_ ? std::int64_t{sender_->nextFrame()} : frame) + delta;
        break;
      case 2:
        return in_.u32();
      default:
        ref = (frame / NetMatch::CHECK_EVERY + delta) * NetMatch::CHECK_EVERY;
        break;
    }
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(ref, 0, UINT32_MAX));
  }

  NetInput input() {
    static constexpr NetInput::Kind KINDS[] = {
        NetInput::KEY_DOWN,    NetInput::KEY_UP,    NetInput::MOVE,
        NetInput::BUTTON_DOWN, NetInput::BUTTON_UP, NetInput::TYPE,
        NetInput::PAD_DOWN,    NetInput::PAD_UP,    NetInput::PAD_GONE};
    const std::uint8_t kind = in_.u8();
    NetInput in{KINDS[kind % std::size(KINDS)]};
    if ((kind & 0x80) != 0) {
      in.a = static_cast<std::int16_t>(in_.u16());
      in.b = static_cast<std::int16_t>(in_.u16());
    } else if (in.kind == NetInput::MOVE) {
      // Anywhere in the picture or a little beyond.
      in.a = static_cast<std::int16_t>(in_.u8() * 3);
      in.b = static_cast<std::int16_t>(in_.u8() * 2);
    } else {
      in.a = static_cast<std::int16_t>(in_.u8() % 40);
      in.b = in_.u8();
    }
    return in;
  }

  Frames frames() {
    Frames m;
    m.first = frameRef();
    m.frames.resize(in_.u8() % (MAX_FRAMES_PER_PACKET + 1));
    for (std::vector<NetInput>& inputs : m.frames) {
      const std::uint8_t count = in_.u8();
      inputs.resize(count < 200 ? count % 3
                                : count % (MAX_INPUTS_PER_FRAME + 1));
      for (NetInput& in : inputs) in = input();
    }
    return m;
  }

  // The victim's own player, on its own machine.
  void localInput() {
    platform::InputState& keys = world().game->keys();
    const std::uint8_t what = in_.u8();
    const std::uint8_t a = in_.u8(), b = in_.u8();
    // S is the sound switch, which the checks hold still.
    const int key = a == platform::vk::KEY_S ? platform::vk::LEFT : a;
    switch (what % 8) {
      case 0:
        keys.moveMouse(a * 3, b * 2);
        break;
      case 1:
        keys.pressButton(b % 2);
        break;
      case 2:
        keys.releaseButton(b % 2);
        break;
      case 3:
        keys.pressKey(key);
        break;
      case 4:
        keys.releaseKey(key);
        break;
      case 5:
        keys.typeUnit(static_cast<char16_t>(a | (b << 8)));
        break;
      case 6:
        keys.pressPadKey(b % platform::InputState::PAD_LIMIT, key);
        break;
      default:
        for (const InputRecord& r : victimHands_.frame(false, true))
          keys.apply(r);
        break;
    }
  }

  void step() {
    const std::uint8_t op = in_.u8();
    const bool otherChannel = (op & 0x10) != 0;
    auto channel = [otherChannel](Channel usual) {
      if (!otherChannel) return usual;
      return usual == Channel::RELIABLE ? Channel::STREAM : Channel::RELIABLE;
    };
    switch ((op & 0x0F) < 12 ? op & 0x0F : 0) {
      case 0:
        for (int n = 1 + in_.u8() % 8; n > 0; --n) pass();
        break;
      case 1:
        millis_ += in_.u16();
        break;
      case 2: {
        const std::span<const std::uint8_t> bytes =
            in_.take(in_.u16() % (platform::net::MAX_PACKET + 1));
        far_->send(channel(Channel::RELIABLE), bytes);
        break;
      }
      case 3:
        sendFar(channel(Channel::STREAM), frames());
        break;
      case 4:
        sendFar(channel(Channel::RELIABLE), Handover{frameRef()});
        break;
      case 5: {
        const std::uint32_t frame = frameRef();
        sendFar(channel(Channel::RELIABLE), Checksum{frame, in_.u32()});
        break;
      }
      case 6:
        sendFar(channel(Channel::RELIABLE), Resend{frameRef()});
        break;
      case 7: {
        const std::uint8_t what = in_.u8();
        if (what % 3 == 0) {
          const std::span<const std::uint8_t> name =
              in_.take(in_.u8() % (MAX_NAME + 1));
          const std::uint16_t version =
              (what & 0x80) != 0 ? in_.u16() : PROTOCOL_VERSION;
          sendFar(
              channel(Channel::RELIABLE),
              Hello{version, std::string(name.begin(), name.end()), in_.u32()});
        } else if (what % 3 == 1) {
          sendFar(channel(Channel::RELIABLE),
                  Refuse{(what & 0x80) != 0 ? Refuse::FULL : Refuse::VERSION,
                         in_.u16()});
        } else {
          sendFar(channel(Channel::RELIABLE), Bye{});
        }
        break;
      }
      case 8: {
        const std::uint8_t n = in_.u8();
        // Now and then the result screen's "Zum Menu"; a defender that
        // seeks the shots.
        Play play;
        play.toMenu = (op & 0x80) != 0 && (op & 0x40) != 0;
        play.defends = (op & 0x20) == 0;
        play.keepsLead = otherChannel;
        for (int i = 1 + n % 64; i > 0 && passes_ < MAX_PASSES; --i) {
          honestFrame(play);
        }
        break;
      }
      case 9:
        drain();
        break;
      case 10:
        localInput();
        break;
      default:
        if (farLeads_ && sender_) {
          for (int n = 1 + in_.u8() % 32; n > 0; --n) {
            sendFar(Channel::STREAM, sender_->add({}));
          }
        }
        break;
    }
  }

  Bytes& in_;
  NetMatch::Role role_ = NetMatch::Role::HOST;
  std::int32_t sound_ = 1;
  std::string localName_, peerName_;
  std::uint64_t millis_ = 1000;
  std::unique_ptr<NetLink> far_;
  CountingLink* near_ = nullptr;  // owned by the victim
  std::unique_ptr<NetMatch> victim_;
  bool hostAttacks_ = true;
  bool farLeads_ = false;
  std::optional<StreamSender> sender_;
  Hands farHands_{11}, victimHands_{21};
  int passes_ = 0;
  int swaps_ = 0;
  unsigned screensSeen_ = 0;
};

}  // namespace

// fontconfig leaves a few blocks of its configuration unreachable when the
// game looks its font up at start-up; LeakSanitizer, which libFuzzer runs
// after inputs that allocated more than they freed, would report them
// there.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

// The game starts once, before the first input (its start-up is no
// input's doing).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  world();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Bytes in(data, size);
  Session session(in);
  current = &session;
  session.run();
  current = nullptr;
  return 0;
}
