#include "network/NetMatch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <utility>

#include "core/GameState.h"
#include "core/Random.h"
#include "core/Services.h"
#include "network/EndTexts.h"
#include "network/TurnRules.h"
#include "platform/input/InputState.h"
#include "replay/ReplayFolder.h"
#include "replay/ReplayPlayer.h"
#include "replay/StateChecksum.h"

using platform::InputRecord;
using platform::InputState;
using namespace platform::net;
using namespace netplay;

namespace {

// Keys whose meaning stays on the machine they are pressed on: the quit
// question's and the sound switch's.
bool localKey(int code) {
  return code == platform::vk::ESCAPE || code == platform::vk::KEY_S;
}

// A record of the local input as the stream carries it; nothing for the
// keys that stay local.
std::optional<NetInput> toNet(const InputRecord& r) {
  using K = InputRecord::Kind;
  const bool key = r.kind == K::KEY_DOWN || r.kind == K::KEY_UP;
  const bool padKey = r.kind == K::PAD_DOWN || r.kind == K::PAD_UP;
  if ((key && localKey(r.a)) || (padKey && localKey(r.b))) return std::nullopt;
  if (r.kind == K::MOVE) {
    // A pointer dragged out of the window is where the game saw it: at
    // the window's edge.
    return fromRecord({K::MOVE, std::clamp(r.a, 0, screenWidth - 1),
                       std::clamp(r.b, 0, screenHeight - 1)});
  }
  return fromRecord(r);
}

// Mixes the bits (splitmix64's finaliser): neighbouring frames give
// unrelated seeds.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t freshSeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// Everything the match's frames read that a local game before it may have
// left behind, as a fresh start has it.
void resetForMatch() {
  MatchState::resetLeftovers();
  match.attackerScore = 0;
  match.defenderScore = 0;
  match.levelToBeat = 0;
}

}  // namespace

NetMatch::NetMatch(std::unique_ptr<NetLink> link, Role role, InputState& local,
                   std::string localName, std::function<void()> playScreens,
                   std::function<std::uint64_t()> now)
    : link_(std::move(link)),
      local_(local),
      role_(role),
      localName_(std::move(localName)),
      playScreens_(std::move(playScreens)),
      now_(std::move(now)) {
  if (role_ == Role::HOST) hub_ = std::make_unique<WatcherHub>(*link_);
}

NetMatch::~NetMatch() {
  if (link_) link_->close();
  if (gameInputOverride() == &gameInput_) useGameInput(nullptr);
}

void NetMatch::dropLink() {
  if (phase_ != Phase::OVER || !link_) return;
  wireSent_ = link_->wireBytesSent();
  wireReceived_ = link_->wireBytesReceived();
  hub_.reset();
  link_.reset();
}

std::unique_ptr<NetLink> NetMatch::takeLingeringLink() {
  if (phase_ != Phase::OVER || !link_ || !lingering_) return nullptr;
  wireSent_ = link_->wireBytesSent();
  wireReceived_ = link_->wireBytesReceived();
  hub_.reset();
  lingering_ = false;
  return std::move(link_);
}

void NetMatch::serveWatchers() {
  if (!hub_ || !link_ || phase_ == Phase::OVER) return;
  hub_->serve(recorder_.get(), now_());
  // The player who joined sees how many watch too.
  const std::size_t count = hub_->count();
  if (phase_ == Phase::PLAYING && count != watchersTold_) {
    send(Channel::RELIABLE, Watchers{static_cast<std::uint8_t>(count)});
    watchersTold_ = count;
  }
}

void NetMatch::send(Channel channel, const Message& message) {
  const std::vector<std::uint8_t> bytes = encode(message);
  if (bytes.empty() || !link_) return;
  stats_.bytesSent += bytes.size();
  link_->send(channel, bytes);
}

template <class Keep>
int NetMatch::pollEvents(Keep keepGoing) {
  NetEvent event;
  int handled = 0;
  while (keepGoing()) {
    if (handled == EVENTS_PER_FRAME) {
      ++stats_.eventsDeferred;
      break;
    }
    if (!link_->poll(event)) break;
    ++handled;
    receive(event);
  }
  return handled;
}

void NetMatch::greet() {
  pollEvents([this] { return phase_ == Phase::GREETING; });
  if (phase_ == Phase::GREETING) greetingDeadlines();
  serveWatchers();
  if (link_) link_->flush();
}

void NetMatch::greetingDeadlines() {
  if (!connected_ || helloSeen_) return;
  if (now_() - connectedAt_ < GREETING_DEADLINE_MS) return;
  if (role_ == Role::HOST) {
    // Connected and silent: it holds the only seat, so it is let go and
    // the game waits for the next.
    link_->dropPeer();
    connected_ = false;
    ++stats_.peersDropped;
  } else {
    finish(End::NO_ANSWER);
  }
}

void NetMatch::receive(const NetEvent& event) {
  if (event.peer != 0) {
    // A watcher's: the player's match is not touched by it.
    if (hub_) hub_->receive(event);
    return;
  }
  switch (event.kind) {
    case NetEvent::Kind::CONNECTED:
      connected_ = true;
      connectedAt_ = now_();
      // The joiner speaks first; the host answers its greeting.
      if (role_ == Role::JOIN) {
        send(Channel::RELIABLE, Hello{helloVersion_, localName_, ourNonce()});
      }
      return;
    case NetEvent::Kind::DISCONNECTED: {
      if (phase_ == Phase::OVER) return;
      connected_ = false;
      if (phase_ == Phase::GREETING && role_ == Role::HOST) {
        // Whoever connected and left: the game waits on for its player.
        helloSeen_ = false;
        return;
      }
      const std::uint32_t kind = event.reason & ((1u << GOODBYE_KIND_BITS) - 1);
      if (kind == GOODBYE_LEFT) {
        finish(End::PEER_LEFT);
      } else if (kind == GOODBYE_VERSION) {
        peerVersion_ =
            static_cast<std::uint16_t>(event.reason >> GOODBYE_KIND_BITS);
        finish(End::VERSION);
      } else if (kind == GOODBYE_FULL) {
        finish(End::FULL);
      } else if (kind == GOODBYE_DESYNC) {
        desyncFrame_ = event.reason >> GOODBYE_KIND_BITS;
        finish(End::DESYNC);
      } else if (phase_ == Phase::GREETING && role_ == Role::JOIN &&
                 !helloSeen_) {
        finish(End::NO_ANSWER);
      } else {
        finish(End::LOST);
      }
      return;
    }
    case NetEvent::Kind::RECEIVED:
      break;
  }
  std::optional<Message> message = decode(event.bytes);
  if (!message) {
    bad();
    return;
  }
  take(*message);
}

void NetMatch::bad() {
  ++stats_.badPackets;
  // Before the match a host's garbage sender is only one stranger: it is
  // let go, and the game waits on.
  if (phase_ == Phase::GREETING && role_ == Role::HOST) return broke();
  const std::uint64_t now = now_();
  if (badInWindow_ == 0 || now - badWindowStart_ >= BAD_PACKET_WINDOW_MS) {
    badWindowStart_ = now;
    badInWindow_ = 0;
  }
  if (++badInWindow_ >= BAD_PACKET_LIMIT && phase_ != Phase::OVER) {
    // A machine that keeps sending garbage is let go.
    finish(End::BAD_PACKETS);
  }
}

void NetMatch::broke() {
  if (phase_ == Phase::GREETING && role_ == Role::HOST) {
    // Not yet a match: that peer is let go, the game waits for the next.
    link_->dropPeer();
    connected_ = false;
    helloSeen_ = false;
    ++stats_.peersDropped;
    return;
  }
  finish(End::RULES);
}

void NetMatch::take(const Message& message) {
  if (const auto* hello = std::get_if<Hello>(&message)) {
    if (phase_ != Phase::GREETING || helloSeen_) return broke();
    helloSeen_ = true;
    peerVersion_ = hello->version;
    if (hello->version != helloVersion_) {
      if (role_ == Role::JOIN) return finish(End::VERSION);
      // Told which version this game speaks and let go; the game waits on
      // for a player whose game fits.
      send(Channel::RELIABLE, Refuse{Refuse::VERSION, helloVersion_});
      link_->dropPeer(
          GOODBYE_VERSION |
          (static_cast<std::uint32_t>(helloVersion_) << GOODBYE_KIND_BITS));
      helloSeen_ = false;
      connected_ = false;
      ++stats_.peersRefused;
      return;
    }
    peerName_ = acceptedName(hello->name, role_ == Role::HOST ? 2 : 1);
    peerNonce_ = hello->nonce;
    if (role_ == Role::HOST) {
      send(Channel::RELIABLE, Hello{PROTOCOL_VERSION, localName_, ourNonce()});
      send(Channel::RELIABLE, Handover{0});
      start();
    }
    return;
  }
  if (const auto* refuse = std::get_if<Refuse>(&message)) {
    if (phase_ != Phase::GREETING || role_ != Role::JOIN) return broke();
    peerVersion_ = refuse->version;
    return finish(refuse->reason == Refuse::FULL ? End::FULL : End::VERSION);
  }
  if (const auto* handover = std::get_if<Handover>(&message)) {
    if (phase_ == Phase::GREETING) {
      // The host's first: the match begins.
      if (role_ != Role::JOIN || !helloSeen_ || handover->frame != 0) {
        return broke();
      }
      return start();
    }
    if (phase_ != Phase::PLAYING) return;
    // Only the leader hands over, once a turn, at a frame still to come
    // and with no frame of its own held beyond it.
    if (leading_ || handover_ || handover->frame < receiver_->nextFrame()) {
      return broke();
    }
    if (const auto last = receiver_->lastHeld();
        last && *last >= handover->frame) {
      return broke();
    }
    handover_ = *handover;
    return;
  }
  if (phase_ != Phase::PLAYING) {
    // Stream packets sent before a refusal or the end mean nothing now.
    if (std::holds_alternative<Frames>(message)) return;
    if (std::holds_alternative<Bye>(message) && phase_ == Phase::GREETING) {
      if (role_ == Role::HOST) return broke();
      return finish(End::PEER_LEFT);
    }
    return bad();
  }
  if (const auto* frames = std::get_if<Frames>(&message)) {
    if (!takeFrames(*frames)) broke();
    return;
  }
  if (const auto* checksum = std::get_if<Checksum>(&message)) {
    return takeChecksum(*checksum);
  }
  if (const auto* resend = std::get_if<Resend>(&message)) {
    return answerResend(*resend);
  }
  if (std::holds_alternative<Bye>(message)) {
    return finish(End::PEER_LEFT);
  }
  if (const auto* watchers = std::get_if<Watchers>(&message)) {
    // Only the host counts its watchers.
    if (role_ != Role::JOIN) return bad();
    watchersTold_ = watchers->count;
    return;
  }
  bad();
}

// False when the frames break the turn rule.
bool NetMatch::takeFrames(const Frames& frames) {
  if (frames.frames.empty()) return true;
  const std::uint64_t last =
      std::uint64_t{frames.first} + frames.frames.size() - 1;
  if (leading_) {
    // Late packets of the other side's lead, sent before it passed the
    // lead on, are fine; frames of this side's turn are not.
    return last < leadSince_;
  }
  if (handover_ && last >= handover_->frame) return false;
  // Beyond the buffer (this game stood still): dropped, and asked for
  // again once the frames before it are played.
  if (!receiver_->take(frames)) {
    ++stats_.droppedPackets;
    return true;
  }
  stats_.mostReady = std::max(stats_.mostReady,
                              static_cast<std::uint32_t>(receiver_->ready()));
  return true;
}

void NetMatch::takeChecksum(const Checksum& checksum) {
  // Only for frames of this match's range: the leader's checksums may be
  // ahead of the follower by what the stream holds, the follower's never
  // ahead of the leader; older ones than anything kept are dropped.
  const std::uint64_t frame = checksum.frame;
  const std::uint64_t newest =
      leading_ ? std::uint64_t{frame_}
               : std::uint64_t{frame_} + StreamReceiver::BUFFER_LIMIT;
  if (frame % CHECK_EVERY != 0 || frame > newest) return bad();
  if (frame + StreamReceiver::BUFFER_LIMIT < frame_) return;
  theirChecksums_[checksum.frame] = checksum.value;
  while (theirChecksums_.size() > StreamReceiver::BUFFER_LIMIT / CHECK_EVERY) {
    theirChecksums_.erase(theirChecksums_.begin());
  }
  if (leading_) followerFrame_ = std::max(followerFrame_, checksum.frame);
  compareChecksums();
}

void NetMatch::answerResend(const Resend& resend) {
  // Only the machine that led those frames resends them (the leader, or
  // the one that led until the last hand-over, for the frames before it),
  // only frames the other may lack (none it has confirmed by a
  // checksum), and not too often.
  if (!sender_ || resend.from > sender_->nextFrame()) return bad();
  std::optional<std::vector<Frames>> packets = sender_->resend(resend.from);
  // Frames older than the history: the follower cannot catch up.
  if (!packets) return finish(End::LOST);
  if (resend.from < followerFrame_) return bad();
  const std::uint64_t now = now_();
  if (resendAnswered_ && now - lastResendAnswer_ < RESEND_ANSWER_PAUSE_MS) {
    return;
  }
  resendAnswered_ = true;
  lastResendAnswer_ = now;
  ++stats_.resendsAnswered;
  for (const Frames& packet : *packets) send(Channel::RELIABLE, packet);
}

bool NetMatch::weAttack() const {
  return hostAttacks_ == (role_ == Role::HOST);
}

bool NetMatch::weAct() const {
  return attackerActs(match.screenState) == weAttack();
}

std::uint64_t NetMatch::ourNonce() {
  if (!nonce_) nonce_ = seedSource_ ? seedSource_() : freshSeed();
  return *nonce_;
}

std::uint64_t NetMatch::seedAt(std::uint32_t frame) {
  const std::uint64_t host = role_ == Role::HOST ? ourNonce() : peerNonce_;
  const std::uint64_t join = role_ == Role::HOST ? peerNonce_ : ourNonce();
  return mix(mix(host) ^ join ^ (static_cast<std::uint64_t>(frame) << 1));
}

void NetMatch::start() {
  saved_ = KeptPlayers::keep();
  // Two people play a network match; the seats chosen for the computer
  // wait for the next match at this machine.
  match.attackerComputer = PERSON;
  match.defenderComputer = PERSON;
  restored_ = false;

  // The host attacks first; each player keeps the name set on their own
  // machine.
  match.attackerName = role_ == Role::HOST ? localName_ : peerName_;
  match.defenderName = role_ == Role::HOST ? peerName_ : localName_;
  setFrameClock(CLOCK_BASE);
  resetForMatch();
  seedRandom(seedAt(0));
  frame_ = 0;
  followerFrame_ = 0;
  leadSince_ = 0;
  hostAttacks_ = true;
  gameInput_ = InputState{};
  useGameInput(&gameInput_);
  local_.setRecording(true);
  MatchState::startNewGame();
  // Each machine keeps the match as it played it.
  replay::ReplayHeader header = replay::headerOfMatch(true);
  header.seed = seedAt(0);
  header.startClock = CLOCK_BASE;
  header.input = gameInput_.snapshot();
  recorder_ = std::make_unique<replay::ReplayRecorder>(std::move(header));
  recorder_->writeTo(replay::newReplayFile(recorder_->header()));
  phase_ = Phase::PLAYING;
  progressAt_ = now_();
  leading_ = weAct();
  if (leading_) {
    sender_.emplace(0);
  } else {
    receiver_.emplace(0);
  }
}

void NetMatch::finish(End end) {
  if (phase_ == Phase::OVER) return;
  const bool wasPlaying = phase_ == Phase::PLAYING;
  phase_ = Phase::OVER;
  end_ = end;
  // The other side hears why, with the goodbye.
  std::uint32_t goodbye = GOODBYE_SILENT;
  if (end == End::LEFT) goodbye = GOODBYE_LEFT;
  if (end == End::BAD_PACKETS) goodbye = GOODBYE_BAD_PACKETS;
  if (end == End::RULES) goodbye = GOODBYE_RULES;
  if (end == End::VERSION) {
    goodbye = GOODBYE_VERSION |
              (static_cast<std::uint32_t>(helloVersion_) << GOODBYE_KIND_BITS);
  }
  if (end == End::DESYNC) {
    goodbye = GOODBYE_DESYNC | (desyncFrame_ << GOODBYE_KIND_BITS);
  }
  if (recorder_) recorder_->finish(match.level);
  if (link_ && hub_ && wasPlaying && hub_->count() > 0) {
    // The watchers get the match's last frames and then their goodbye;
    // the link stays open for them a while (see takeLingeringLink).
    hub_->farewell(*recorder_);
    link_->dismissWatchers(GOODBYE_LEFT);
    link_->dropPeer(goodbye);
    link_->flush();
    lingering_ = true;
  } else if (link_) {
    link_->close(goodbye);
  }
  const std::string message = endMessage();
  if (!message.empty()) {
    std::fprintf(stderr, "vortanox: %s\n", message.c_str());
  }
  if (gameInputOverride() == &gameInput_) useGameInput(nullptr);
  local_.setRecording(false);
  // Nothing pressed during the match acts in the menu.
  local_.forgetPresses();
  if (wasPlaying && !restored_) {
    saved_.giveBack();
    restored_ = true;
    MatchState::clearObjects();
  }
  match.screenState = MENU;
}

void NetMatch::quit() { finish(End::LEFT); }

void NetMatch::service() {
  pollEvents([this] { return phase_ != Phase::OVER; });
  if (phase_ == Phase::GREETING) greetingDeadlines();
  serveWatchers();
  if (phase_ != Phase::OVER && link_) link_->flush();
}

std::uint32_t NetMatch::framesReady() const {
  return receiver_ ? static_cast<std::uint32_t>(receiver_->ready()) : 0;
}

std::uint64_t NetMatch::stalledMillis() const {
  if (phase_ != Phase::PLAYING || (leading_ && !waitingForFollower())) {
    return 0;
  }
  const std::uint64_t now = now_();
  return now > progressAt_ ? now - progressAt_ : 0;
}

void NetMatch::playOne(const std::vector<NetInput>& inputs) {
  std::vector<InputRecord> records;
  records.reserve(inputs.size());
  for (const NetInput& in : inputs) records.push_back(toRecord(in));
  for (const InputRecord& r : records) gameInput_.apply(r);
  const std::int64_t clock =
      CLOCK_BASE + FRAME_MS * static_cast<std::int64_t>(frame_);
  recorder_->beginFrame(clock, std::move(records));
  // A second frame in one pass draws over the first.
  gfx().clear();
  setFrameClock(clock);
  snapshotMouse(gameInput_);
  const ScreenState before = match.screenState;
  const auto gameStart = std::chrono::steady_clock::now();
  playScreens_();
  gameNanos_ += static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::steady_clock::now() - gameStart)
          .count());
  ++frame_;
  ++stats_.framesPlayed;
  progressAt_ = now_();
  if (leading_) ++stats_.framesLed;
  const ScreenState now = match.screenState;
  // The result screen's one way on to the planning screen is the swap.
  if (before == RESULT && now == PLANNING) hostAttacks_ = !hostAttacks_;
  std::optional<std::uint32_t> checked;
  if (frame_ % CHECK_EVERY == 0) checked = stateChecksum(false);
  recorder_->endFrame(
      match.level, [&] { return checked ? *checked : stateChecksum(false); });
  if (checked) {
    std::uint32_t value = *checked;
    if (spoilChecksum_) {
      value ^= 1;
      spoilChecksum_ = false;
    }
    ourChecksums_[frame_] = value;
    send(Channel::RELIABLE, Checksum{frame_, value});
    compareChecksums();
    if (phase_ != Phase::PLAYING) return;
  }
  if (now == MENU) {
    // "Zum Menu": the leader chose to end the match; the follower gets
    // there by the same frame, unless the goodbye came first.
    return finish(leading_ ? End::LEFT : End::PEER_LEFT);
  }
}

void NetMatch::compareChecksums() {
  for (auto it = ourChecksums_.begin(); it != ourChecksums_.end();) {
    auto theirs = theirChecksums_.find(it->first);
    if (theirs == theirChecksums_.end()) {
      ++it;
      continue;
    }
    ++stats_.checksumsCompared;
    if (theirs->second != it->second) {
      desyncFrame_ = it->first;
      return finish(End::DESYNC);
    }
    theirChecksums_.erase(theirs);
    it = ourChecksums_.erase(it);
  }
  // Ours wait for theirs only as long as the stream can lag.
  while (ourChecksums_.size() > StreamReceiver::BUFFER_LIMIT / CHECK_EVERY) {
    ourChecksums_.erase(ourChecksums_.begin());
  }
}

void NetMatch::askForMissingFrames() {
  const std::uint64_t now = now_();
  const bool stuckBeforeHandover = handover_ && receiver_->ready() == 0 &&
                                   receiver_->nextFrame() < handover_->frame;
  if (!receiver_->gap() && !stuckBeforeHandover) {
    gapSince_ = 0;
    return;
  }
  if (gapSince_ == 0) gapSince_ = now;
  if (now - gapSince_ < GAP_PATIENCE_MS ||
      now - lastResendAsk_ < RESEND_PAUSE_MS) {
    return;
  }
  lastResendAsk_ = now;
  ++stats_.resendsAsked;
  send(Channel::RELIABLE, Resend{receiver_->nextFrame()});
}

int NetMatch::frame() {
  const auto passStart = std::chrono::steady_clock::now();
  gameNanos_ = 0;
  const int played = pass();
  serveWatchers();
  if (phase_ == Phase::PLAYING && link_) link_->flush();
  const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now() - passStart)
                         .count();
  // The pass that ends the match says goodbye: once a match, not a
  // frame's cost.
  if (phase_ == Phase::PLAYING) {
    const std::uint64_t work = static_cast<std::uint64_t>(spent) -
                               std::min<std::uint64_t>(gameNanos_, spent);
    stats_.networkNanos += work;
    stats_.worstNetworkNanos = std::max(stats_.worstNetworkNanos, work);
  }
  return played;
}

bool NetMatch::turnPassedToUs() const { return !leading_ && weAct(); }

void NetMatch::reseed() {
  const std::uint64_t seed = seedAt(frame_);
  seedRandom(seed);
  recorder_->reseed(seed);
}

void NetMatch::takeLead() {
  // Our seat acts now: we lead from this frame on.
  reseed();
  handover_.reset();
  receiver_.reset();
  sender_.emplace(frame_);
  leading_ = true;
  leadSince_ = frame_;
  followerFrame_ = frame_;
  progressAt_ = now_();
  ++stats_.handovers;
}

void NetMatch::handOver() {
  // The other seat acts from the next frame on: the last frames once more
  // on the reliable channel, so none can be missing, then the lead.
  link_->send(Channel::RELIABLE, lastPacket_);
  stats_.bytesSent += lastPacket_.size();
  send(Channel::RELIABLE, Handover{frame_});
  reseed();
  leading_ = false;
  // The history stays until this machine leads again: the other may still
  // lack frames of this lead.
  receiver_.emplace(frame_);
  pending_.clear();
  pendingSince_.clear();
  progressAt_ = now_();
  ++stats_.handovers;
}

int NetMatch::pass() {
  int played = 0;
  const bool wait = waitingForFollower();
  pollEvents([this] { return phase_ == Phase::PLAYING; });

  // The sound switch is each player's own, in the battle as alone.
  if (local_.keyHits(platform::vk::KEY_S) > 0 && match.screenState == BATTLE) {
    match.soundEffectsOn = match.soundEffectsOn != 0 ? 0 : 1;
  }
  std::vector<InputRecord> records = local_.takeRecorded();
  if (phase_ != Phase::PLAYING) return 0;

  if (!leading_) {
    int count = receiver_->framesToPlay();
    while (count-- > 0 && phase_ == Phase::PLAYING && !turnPassedToUs()) {
      if (handover_ && receiver_->nextFrame() == handover_->frame) {
        // A hand-over where the rules pass no turn.
        broke();
        return played;
      }
      std::optional<std::vector<NetInput>> inputs = receiver_->next();
      if (!inputs) break;
      for (const NetInput& in : *inputs) {
        if (!inputAllowed(match.screenState, in)) {
          // An input the acting seat's screen does not read: Escape, S,
          // typing, another role's keys.
          broke();
          return played;
        }
      }
      playOne(*inputs);
      ++played;
    }
    if (phase_ != Phase::PLAYING) return played;
    if (!turnPassedToUs()) {
      if (handover_ && receiver_->nextFrame() == handover_->frame) {
        broke();
        return played;
      }
      if (stalledMillis() >= STALL_LIMIT_MS) {
        finish(End::LOST);
        return played;
      }
      askForMissingFrames();
      return played;
    }
    // The rules pass the turn to us here: the other side must hand over
    // at this very frame, and must not have sent a frame of it.
    if (const auto last = receiver_->lastHeld(); last && *last >= frame_) {
      broke();
      return played;
    }
    if (!handover_) {
      if (stalledMillis() >= STALL_LIMIT_MS) {
        finish(End::LOST);
      } else {
        askForMissingFrames();
      }
      return played;
    }
    if (handover_->frame != frame_) {
      broke();
      return played;
    }
    takeLead();
    // The first frame of the lead plays at once (the other machine waits
    // for it), with the input of this pass.
  }

  for (const InputRecord& r : records) {
    if (std::optional<NetInput> in = toNet(r)) {
      pending_.push_back(*in);
      pendingSince_.push_back(frame_);
    }
  }
  if (wait) {
    // The follower fell far behind: wait for it; the input waits too.
    ++stats_.leadWaits;
    if (stalledMillis() >= STALL_LIMIT_MS) finish(End::LOST);
    return played;
  }
  // A frame takes as many inputs as a packet allows, of those the screen
  // it plays reads (the other side refuses any other); the rest wait for
  // the next frame, on both machines alike.
  std::vector<NetInput> inputs;
  std::size_t used = 0;
  for (; used < pending_.size() && inputs.size() < MAX_INPUTS_PER_FRAME;
       ++used) {
    if (!inputAllowed(match.screenState, pending_[used])) continue;
    inputs.push_back(pending_[used]);
    stats_.mostInputDelay =
        std::max(stats_.mostInputDelay, frame_ - pendingSince_[used]);
  }
  pending_.erase(pending_.begin(),
                 pending_.begin() + static_cast<std::ptrdiff_t>(used));
  pendingSince_.erase(
      pendingSince_.begin(),
      pendingSince_.begin() + static_cast<std::ptrdiff_t>(used));
  const Frames packet = sender_->add(inputs);
  lastPacket_ = encode(packet);
  stats_.bytesSent += lastPacket_.size();
  link_->send(Channel::STREAM, lastPacket_);
  playOne(inputs);
  ++played;
  if (phase_ != Phase::PLAYING) return played;
  if (!weAct()) handOver();
  return played;
}

std::string NetMatch::endMessage() const {
  switch (end_) {
    case End::NONE:
    case End::LEFT:
      return {};
    case End::PEER_LEFT:
      return end_texts::ENDED;
    case End::LOST:
      return end_texts::LOST;
    case End::NO_ANSWER:
      return end_texts::NO_ANSWER;
    case End::VERSION:
      return "Das andere Spiel spricht Netzwerkversion " +
             std::to_string(peerVersion_) + ", dieses Version " +
             std::to_string(helloVersion_) + ": sie passen nicht zusammen";
    case End::FULL:
      return "Dieses Spiel hat schon zwei Spieler";
    case End::DESYNC:
      return "Die beiden Spiele sind ab Bild " + std::to_string(desyncFrame_) +
             " auseinandergelaufen; das Spiel wurde beendet";
    case End::BAD_PACKETS:
      return end_texts::BAD_PACKETS;
    case End::RULES:
      return "Verbindung beendet: die andere Seite hält sich nicht an die "
             "Regeln";
  }
  return {};
}
