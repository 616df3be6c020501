#pragma once
// The messages two games send each other over the network, and their
// bytes. A packet is untrusted input: the decoder checks every count and
// length against the packet's end and against a limit before it reads or
// allocates, and takes only exactly one well-formed message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/input/InputState.h"
#include "platform/net/NetLink.h"

namespace netplay {

// Raised whenever the bytes of a message change meaning.
constexpr std::uint16_t PROTOCOL_VERSION = 3;
using platform::net::MAX_PACKET;
constexpr std::size_t MAX_NAME = 64;  // bytes of UTF-8
// The mouse's moves within a frame are one input (where it ended).
constexpr std::size_t MAX_INPUTS_PER_FRAME = 24;
// A stream packet carries its newest frame and a few before it again.
constexpr std::size_t MAX_FRAMES_PER_PACKET = 8;

// One piece of input the game read in a frame: a key pressed or let go, a
// pad's key pressed or let go (a: the pad, b: the key), a pad gone, the
// mouse moved, a button pressed or let go, a typed UTF-16 unit.
struct NetInput {
  enum Kind : std::uint8_t {
    KEY_DOWN = 'K',
    KEY_UP = 'k',
    MOVE = 'M',
    BUTTON_DOWN = 'B',
    BUTTON_UP = 'b',
    TYPE = 'T',
    PAD_DOWN = 'P',
    PAD_UP = 'p',
    PAD_GONE = 'G',
  };
  Kind kind;
  std::int16_t a = 0;
  std::int16_t b = 0;
  bool operator==(const NetInput&) const = default;
};

// A record of the game's input as the stream carries it (numbers beyond
// 16 bits clamped), and back.
NetInput fromRecord(const platform::InputRecord& record);
platform::InputRecord toRecord(const NetInput& input);

// The first message of each side: who it is, what it speaks, and its half
// of the match's seeds (each battle's seed is made from both halves, so
// neither side chooses it).
struct Hello {
  std::uint16_t version = PROTOCOL_VERSION;
  std::string name;
  std::uint64_t nonce = 0;
  bool operator==(const Hello&) const = default;
};

// Why a game will not play with the one that asked, and what it speaks.
struct Refuse {
  enum Reason : std::uint8_t { VERSION = 1, FULL = 2 };
  Reason reason;
  std::uint16_t version = PROTOCOL_VERSION;
  bool operator==(const Refuse&) const = default;
};

// The leader's inputs of frames first, first + 1, ...
struct Frames {
  std::uint32_t first = 0;
  std::vector<std::vector<NetInput>> frames;
  bool operator==(const Frames&) const = default;
};

// The lead passes to the other game at `frame`.
struct Handover {
  std::uint32_t frame = 0;
  bool operator==(const Handover&) const = default;
};

// The game state's checksum after `frame`, to compare.
struct Checksum {
  std::uint32_t frame = 0;
  std::uint32_t value = 0;
  bool operator==(const Checksum&) const = default;
};

// The follower lost the stream's frames from `from` on (more packets in a
// row than one repeats): the leader sends them again, reliably.
struct Resend {
  std::uint32_t from = 0;
  bool operator==(const Resend&) const = default;
};

// The match ends (a player quit).
struct Bye {
  bool operator==(const Bye&) const = default;
};

// What a game says as it disconnects (ENet carries it with the goodbye, so
// it cannot be lost behind it): the kind in the low GOODBYE_KIND_BITS
// bits, a number above them (the frame of a desync, the version spoken).
enum Goodbye : std::uint32_t {
  GOODBYE_SILENT = 0,  // nothing said (and what a timeout says)
  GOODBYE_LEFT = 1,    // the player ended the match
  GOODBYE_DESYNC = 2,  // the games parted ways at the frame above
  GOODBYE_BAD_PACKETS = 3,
  GOODBYE_VERSION = 4,  // refused: this game speaks the version above
  GOODBYE_RULES = 6,    // the other side broke the rules of the match
  // 5: refused, the game has its two players (platform::net::GOODBYE_FULL)
};
using platform::net::GOODBYE_FULL;
constexpr std::uint32_t GOODBYE_KIND_BITS = 4;

// Watching a match: the host sends each watcher the match's replay as it
// is recorded (replay/ReplayFormat.h), first its bytes as the file holds
// them (the header, then the whole chunks), then its newest frames one by
// one as they are played. A watcher sends nothing.
constexpr std::size_t MAX_WATCH_BYTES = 1024;
// The replay's bytes from `offset` on.
struct WatchBytes {
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> bytes;  // at most MAX_WATCH_BYTES
  bool operator==(const WatchBytes&) const = default;
};
// Frames `first` to `first + count - 1`, encoded as a replay encodes them,
// following the whole chunks.
struct WatchFrames {
  std::uint32_t first = 0;
  std::uint16_t count = 0;
  std::vector<std::uint8_t> bytes;  // at most MAX_WATCH_BYTES
  bool operator==(const WatchFrames&) const = default;
};
// The match ended after `frames` frames.
struct WatchEnd {
  std::uint32_t frames = 0;
  bool operator==(const WatchEnd&) const = default;
};
// To the player who joined: how many watch.
struct Watchers {
  std::uint8_t count = 0;
  bool operator==(const Watchers&) const = default;
};
// What the host says to a watcher it lets go that cannot keep up (beside
// the goodbyes of a match and GOODBYE_WATCHERS_FULL).
constexpr std::uint32_t GOODBYE_TOO_SLOW = 8;
using platform::net::GOODBYE_WATCHERS_FULL;

using Message = std::variant<Hello, Refuse, Frames, Handover, Checksum, Resend,
                             Bye, WatchBytes, WatchFrames, WatchEnd, Watchers>;

// The bytes, at most MAX_PACKET; empty for a message beyond the limits
// above (never cut: a cut input list would make the games part ways).
std::vector<std::uint8_t> encode(const Message& message);
// The message, or nothing when the bytes are not exactly one well-formed
// message within the limits.
std::optional<Message> decode(std::span<const std::uint8_t> bytes);

// Finding games on the local network: a joiner asks every machine there,
// each open game answers with its player's name and its port. A question
// is padded to LAN_QUESTION_SIZE and no answer is larger, so nobody can
// use a game to multiply traffic towards a third machine.
constexpr std::size_t LAN_QUESTION_SIZE = 96;
struct LanQuestion {
  std::uint16_t version = PROTOCOL_VERSION;
  bool operator==(const LanQuestion&) const = default;
};
struct LanAnswer {
  std::uint16_t version = PROTOCOL_VERSION;
  std::uint16_t port = 0;
  // The game waits for its player (false), or its match is being played
  // and can be watched (true).
  bool playing = false;
  std::string name;  // at most MAX_NAME bytes
  bool operator==(const LanAnswer&) const = default;
};
// LAN_QUESTION_SIZE bytes.
std::vector<std::uint8_t> encodeLan(const LanQuestion& question);
// At most LAN_QUESTION_SIZE bytes; empty for a name beyond MAX_NAME.
std::vector<std::uint8_t> encodeLan(const LanAnswer& answer);
// Nothing unless the bytes are exactly one well-formed question or answer.
std::optional<LanQuestion> decodeLanQuestion(
    std::span<const std::uint8_t> bytes);
std::optional<LanAnswer> decodeLanAnswer(std::span<const std::uint8_t> bytes);

}  // namespace netplay
