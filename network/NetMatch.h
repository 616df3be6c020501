#pragma once
// A match between two machines. Only one player acts at a time (the
// attacker plans, the defender fights and chooses on the result screen),
// so the machine of the player who acts leads: it plays at once and sends
// the input its game read, frame by frame; the other machine plays the
// same frames from that stream a few frames later. When the acting seat
// changes, the lead passes at a frame both know, with the seed the next
// frames play with. Both games run the same rules on the same input, so
// both show the same picture; checksums of the state are compared to make
// sure. The sound switch, the quit question and the window stay local.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MatchState.h"
#include "core/Seats.h"
#include "network/InputStream.h"
#include "network/NetMessage.h"
#include "network/WatcherHub.h"
#include "platform/input/InputState.h"
#include "platform/net/NetLink.h"
#include "replay/ReplayRecorder.h"

class NetMatch {
 public:
  enum class Role { HOST, JOIN };
  enum class Phase { GREETING, PLAYING, OVER };
  enum class End {
    NONE,
    LEFT,         // this player went to the menu: no message
    PEER_LEFT,    // the other player ended the match
    LOST,         // the other machine stopped answering
    NO_ANSWER,    // nobody answered the join
    VERSION,      // the other game speaks another version
    FULL,         // the game joined has its two players
    DESYNC,       // the two games' states differ
    BAD_PACKETS,  // the other machine kept sending garbage
    RULES,        // the other machine broke the rules of the match
  };

  // The frames' clock: every frame lasts FRAME_MS on both machines,
  // counted from CLOCK_BASE (beyond any interval the game times).
  static constexpr std::int64_t CLOCK_BASE = 100000;
  static constexpr std::int64_t FRAME_MS = 16;
  // Frames between two compared checksums.
  static constexpr std::uint32_t CHECK_EVERY = 30;
  // Malformed packets taken within BAD_PACKET_WINDOW_MS before the other
  // machine is let go (well-formed ones in between do not wipe the count).
  static constexpr std::uint32_t BAD_PACKET_LIMIT = 50;
  static constexpr std::uint64_t BAD_PACKET_WINDOW_MS = 10000;
  // Network events handled in one frame at most; the rest wait for the
  // next frame, so a flood cannot hold a frame up (see
  // EnetLink::EVENTS_PER_FRAME for why not fewer).
  static constexpr int EVENTS_PER_FRAME = 256;
  // A Resend is answered at most this often; more are dropped.
  static constexpr std::uint64_t RESEND_ANSWER_PAUSE_MS = 200;
  // The joiner greets within this time after connecting, or the host lets
  // it go and waits for the next; the host answers within it, or the
  // joiner gives up.
  static constexpr std::uint64_t GREETING_DEADLINE_MS = 5000;
  // While the other side acts: after this long without a new frame the
  // player is shown that the game waits for the other machine, and after
  // STALL_LIMIT_MS the match ends.
  static constexpr std::uint64_t STALL_SHOWN_MS = 1500;
  static constexpr std::uint64_t STALL_LIMIT_MS = 10000;
  // Frames the leader may be ahead of the follower's last checksum; beyond
  // it waits, so a follower that cannot keep up is never left behind for
  // good (the stream keeps StreamSender::HISTORY frames).
  static constexpr std::uint32_t MAX_LEAD = 240;
  // Milliseconds a missing frame may be late (its packet overtaken by
  // later ones) before it is asked for again, and between two requests.
  static constexpr std::uint64_t GAP_PATIENCE_MS = 120;
  static constexpr std::uint64_t RESEND_PAUSE_MS = 250;

  struct Stats {
    std::uint64_t framesPlayed = 0;
    std::uint64_t framesLed = 0;
    std::uint64_t badPackets = 0;
    std::uint64_t droppedPackets = 0;  // well-formed, but too far ahead
    std::uint64_t resendsAsked = 0;
    std::uint64_t checksumsCompared = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t handovers = 0;
    std::uint32_t mostReady = 0;  // frames ready at once, at most
    std::uint64_t leadWaits = 0;  // passes the leader waited for the follower
    // Frames an input of the leading player waited before its frame
    // played it, at most (only more than a packet's inputs in one frame
    // wait).
    std::uint32_t mostInputDelay = 0;
    // Time spent in the match's own work (packets, stream, checksums),
    // without the game's frames and without the goodbye at the end.
    std::uint64_t networkNanos = 0;
    std::uint64_t worstNetworkNanos = 0;  // in one pass
    std::uint64_t resendsAnswered = 0;
    std::uint64_t eventsDeferred = 0;  // passes that left events waiting
    std::uint64_t peersDropped = 0;    // let go before the match began
    std::uint64_t peersRefused = 0;    // greeted in another version
  };

  // `local` is the input of this machine's player; playScreens runs the
  // current screen's frame (the shell's dispatch); now gives milliseconds
  // of real time, for the resend pauses.
  NetMatch(std::unique_ptr<platform::net::NetLink> link, Role role,
           platform::InputState& local, std::string localName,
           std::function<void()> playScreens,
           std::function<std::uint64_t()> now);
  ~NetMatch();
  NetMatch(const NetMatch&) = delete;
  NetMatch& operator=(const NetMatch&) = delete;

  // While greeting: answers the other game; once both agree the match
  // starts (names set, the planning screen open, the game reading the
  // match's input instead of `local`).
  void greet();
  // One pass of the frame loop while playing: the leader plays one frame
  // of `local`'s input and sends it; the follower plays the frames that
  // came (none, one, or two while it is behind). Draws only when it plays.
  // Returns how many frames were played.
  int frame();
  // Answers the other machine without playing (while this machine's quit
  // question is open): its packets are kept, its goodbye heard.
  void service();
  // This player quits: the other game is told, the local names and scores
  // come back.
  void quit();

  Phase phase() const { return phase_; }
  End end() const { return end_; }
  // What the player is told about the end (German); empty for none.
  std::string endMessage() const;
  bool leading() const { return leading_; }
  // The leader waits for a follower far behind: the next pass plays no
  // frame (decided before the pass hears anything new).
  bool waitingForFollower() const {
    return leading_ &&
           std::uint64_t{frame_} > std::uint64_t{followerFrame_} + MAX_LEAD;
  }
  // Milliseconds the game has stood still waiting for the other machine
  // (its frames while it acts, or the follower far behind); 0 while the
  // frames go on.
  std::uint64_t stalledMillis() const;
  std::uint32_t frameNumber() const { return frame_; }
  const Stats& stats() const { return stats_; }
  // Bytes the link sent and received, its own headers included.
  std::uint64_t wireBytesSent() const {
    return link_ ? link_->wireBytesSent() : wireSent_;
  }
  std::uint64_t wireBytesReceived() const {
    return link_ ? link_->wireBytesReceived() : wireReceived_;
  }
  // Once over: lets the connection go (and the port it holds), keeping
  // what is known of the match.
  void dropLink();
  const std::string& peerName() const { return peerName_; }
  const std::string& localName() const { return localName_; }
  // Frames this follower has ready ahead of the one it plays next.
  std::uint32_t framesReady() const;

  // Where this side's half of the match's seeds comes from (the system's
  // entropy unless set; a tool sets its own to replay a match).
  void setSeedSource(std::function<std::uint64_t()> source) {
    seedSource_ = std::move(source);
  }

  // Machines that watch the match: the host's own count, the count the
  // host last told a joiner.
  std::size_t watcherCount() const {
    return hub_ ? hub_->count() : watchersTold_;
  }
  const WatcherHub* watchers() const { return hub_.get(); }
  // After the match: the link, while watchers are still being sent the
  // match's last frames (to be polled until they have gone); null when
  // there are none.
  std::unique_ptr<platform::net::NetLink> takeLingeringLink();

  // The match's replay as it is recorded here (null before the match).
  const replay::ReplayRecorder* recorder() const { return recorder_.get(); }

  // For tests: the checksum sent with the next compared frame is spoilt
  // (as a game that parted ways would send it).
  void spoilNextChecksum() { spoilChecksum_ = true; }
  // For tests: greets in another protocol version, as an older or newer
  // game would.
  void speakVersion(std::uint16_t version) { helloVersion_ = version; }

 private:
  void send(platform::net::Channel channel, const netplay::Message& message);
  void receive(const platform::net::NetEvent& event);
  void take(const netplay::Message& message);
  void bad();
  void broke();  // the other side broke the rules: the match ends
  bool takeFrames(const netplay::Frames& frames);
  void takeChecksum(const netplay::Checksum& checksum);
  void answerResend(const netplay::Resend& resend);
  void greetingDeadlines();
  void takeLead();
  void handOver();
  // A new seed for the frames from frame_ on, at a hand-over.
  void reseed();
  // The turn passed to this machine after the frame just played.
  bool turnPassedToUs() const;
  bool weAct() const;
  template <class Keep>
  int pollEvents(Keep keepGoing);
  void start();
  std::uint64_t ourNonce();
  // The seed of the frames from `frame` on: both sides' halves mixed.
  std::uint64_t seedAt(std::uint32_t frame);
  void finish(End end);
  void playOne(const std::vector<netplay::NetInput>& inputs);
  bool weAttack() const;
  void compareChecksums();
  void askForMissingFrames();
  int pass();

  std::unique_ptr<platform::net::NetLink> link_;
  platform::InputState& local_;
  Role role_;
  std::string localName_, peerName_;
  std::function<void()> playScreens_;
  std::function<std::uint64_t()> now_;
  std::function<std::uint64_t()> seedSource_;
  Phase phase_ = Phase::GREETING;
  End end_ = End::NONE;
  std::uint16_t peerVersion_ = 0;
  std::uint32_t desyncFrame_ = 0;
  bool helloSeen_ = false;
  std::optional<std::uint64_t> nonce_;
  std::uint64_t peerNonce_ = 0;

  platform::InputState gameInput_;
  std::uint32_t frame_ = 0;  // the next frame to play
  bool leading_ = false;
  bool hostAttacks_ = true;
  std::optional<netplay::StreamSender> sender_;
  std::optional<netplay::StreamReceiver> receiver_;
  std::vector<netplay::NetInput> pending_;   // not yet sent
  std::vector<std::uint32_t> pendingSince_;  // the frame each came in
  std::vector<std::uint8_t> lastPacket_;     // the newest stream packet
  std::optional<netplay::Handover> handover_;
  std::uint64_t lastResendAsk_ = 0;
  std::uint64_t gapSince_ = 0;  // 0: no frame is missing
  std::map<std::uint32_t, std::uint32_t> ourChecksums_, theirChecksums_;
  std::uint32_t badInWindow_ = 0;
  std::uint64_t badWindowStart_ = 0;
  std::uint64_t lastResendAnswer_ = 0;
  bool resendAnswered_ = false;
  bool connected_ = false;
  std::uint64_t connectedAt_ = 0;
  std::uint64_t progressAt_ = 0;     // when a frame last played (or the lead)
  std::uint32_t leadSince_ = 0;      // the frame this machine took the lead at
  std::uint32_t followerFrame_ = 0;  // the follower's last checksum's frame
  bool spoilChecksum_ = false;
  std::uint16_t helloVersion_ = netplay::PROTOCOL_VERSION;
  std::uint64_t gameNanos_ = 0;  // in the game's frames, this pass

  // What the player had before the match, given back after it.
  KeptPlayers saved_;
  bool restored_ = true;

  std::unique_ptr<replay::ReplayRecorder> recorder_;
  std::unique_ptr<WatcherHub> hub_;  // a host's
  std::size_t watchersTold_ = 0;
  bool lingering_ = false;
  void serveWatchers();
  Stats stats_;
  std::uint64_t wireSent_ = 0, wireReceived_ = 0;  // after dropLink
};
