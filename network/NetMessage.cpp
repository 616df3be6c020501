/*
 * Turns the match's messages and the player's inputs into packet bytes and back, and does the same
 * for the question and answer two games swap on the local network. encode checks a message's
 * limits, then writes a tag byte and the fields in a fixed order; decode picks the matching reader
 * by that tag and accepts the packet only if the reader ends exactly at its last byte. Each write
 * function and its read function must therefore keep the same order and widths. Nothing is kept
 * between calls, and failure shows as an empty vector when encoding and as nullopt when decoding.
 */
#include "network/NetMessage.h"

#include <algorithm>
#include <utility>

namespace netplay {
namespace {

// The first byte of a packet: which message follows.
enum Tag : std::uint8_t {
  // These numbers are the wire format, so changing one breaks play with a game that still uses the
  // old number. Zero is not a tag, so a packet that starts with it is refused.
  HELLO = 1,
  REFUSE = 2,
  FRAMES = 3,
  HANDOVER = 4,
  CHECKSUM = 5,
  BYE = 6,
  RESEND = 7,
  WATCH_BYTES = 8,
  WATCH_FRAMES = 9,
  WATCH_END = 10,
  WATCHERS = 11,
};

// The sum is the head of WatchFrames: tag, first, count and length. WatchBytes has no count, so it
// is two bytes shorter and fits as well.
static_assert(1 + 4 + 2 + 2 + MAX_WATCH_BYTES <= MAX_PACKET);

// The largest stream packet fits in one.
static_assert(1 + 4 + 1 +
                  MAX_FRAMES_PER_PACKET * (1 + MAX_INPUTS_PER_FRAME * 5) <=
              MAX_PACKET);

// Little-endian, whatever the machine.
class Writer {
 public:
  void u8(std::uint8_t v) { bytes_.push_back(v); }
  // The low byte goes first: 0x1234 is written as 0x34, 0x12. The wider writers are built from
  // this one and keep the same order.
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
  }
  // The cast keeps the bit pattern, so -1 travels as 0xFF, 0xFF and Reader::i16 gets -1 back.
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  // Moves the bytes out, so it is the last call on a writer.
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads forward; once a read runs past the end, every later one fails too.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool u8(std::uint8_t& v) {
    if (at_ >= bytes_.size()) return false;
    v = bytes_[at_++];
    return true;
  }
  // With a single byte left this fails after consuming it, and v stays as it was. The readers
  // below give up at the first false, so the position no longer matters then.
  bool u16(std::uint16_t& v) {
    std::uint8_t lo = 0, hi = 0;
    if (!u8(lo) || !u8(hi)) return false;
    v = static_cast<std::uint16_t>(lo | (hi << 8));
    return true;
  }
  bool u32(std::uint32_t& v) {
    std::uint16_t lo = 0, hi = 0;
    if (!u16(lo) || !u16(hi)) return false;
    // The high half is widened before the shift; as a 16-bit value it would be promoted to int,
    // and its top bit would land in the sign.
    v = lo | (static_cast<std::uint32_t>(hi) << 16);
    return true;
  }
  bool u64(std::uint64_t& v) {
    std::uint32_t lo = 0, hi = 0;
    if (!u32(lo) || !u32(hi)) return false;
    v = lo | (static_cast<std::uint64_t>(hi) << 32);
    return true;
  }
  bool i16(std::int16_t& v) {
    std::uint16_t u = 0;
    if (!u16(u)) return false;
    v = static_cast<std::int16_t>(u);
    return true;
  }
  // `count` bytes as text; false past the end.
  bool text(std::size_t count, std::string& v) {
    // Compared by subtraction because at_ never passes the size, so the difference cannot wrap,
    // whereas at_ + count could for a huge count.
    if (count > bytes_.size() - at_) return false;
    v.assign(reinterpret_cast<const char*>(bytes_.data() + at_), count);
    at_ += count;
    return true;
  }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Checked on the raw byte before it is cast to the enum. A new kind has to be added here and in
// both conversions below; toRecord would otherwise turn it into a KEY_DOWN.
bool knownKind(std::uint8_t kind) {
  switch (kind) {
    case NetInput::KEY_DOWN:
    case NetInput::KEY_UP:
    case NetInput::MOVE:
    case NetInput::BUTTON_DOWN:
    case NetInput::BUTTON_UP:
    case NetInput::TYPE:
    case NetInput::PAD_DOWN:
    case NetInput::PAD_UP:
    case NetInput::PAD_GONE:
      return true;
    default:
      return false;
  }
}

bool fits(const Hello& m) { return m.name.size() <= MAX_NAME; }
// Both limits are also what the size assertion above counts on, and they are checked before write
// narrows the counts to one byte.
bool fits(const Frames& m) {
  if (m.frames.size() > MAX_FRAMES_PER_PACKET) return false;
  for (const std::vector<NetInput>& inputs : m.frames) {
    if (inputs.size() > MAX_INPUTS_PER_FRAME) return false;
  }
  return true;
}
bool fits(const WatchBytes& m) { return m.bytes.size() <= MAX_WATCH_BYTES; }
bool fits(const WatchFrames& m) {
  // A count of zero is refused here as it is in readWatchFrames, so such a packet is neither sent
  // nor taken.
  return m.bytes.size() <= MAX_WATCH_BYTES && m.count > 0;
}
// The overloads above win for their own types, and the rest land here. A new message with a text
// or list needs its own overload, or it goes out unchecked.
template <class Other>
bool fits(const Other&) {
  return true;
}

void write(Writer& w, const Hello& m) {
  w.u8(HELLO);
  w.u16(m.version);
  w.u8(static_cast<std::uint8_t>(m.name.size()));
  for (char c : m.name) w.u8(static_cast<std::uint8_t>(c));
  // The first version greeted without it; its greeting still reads, so
  // that it can be told which version this game speaks.
  if (m.version >= 2) w.u64(m.nonce);
}
void write(Writer& w, const Refuse& m) {
  w.u8(REFUSE);
  w.u8(m.reason);
  w.u16(m.version);
}
// A frame without input still costs its one count byte, which keeps the numbering implicit: the
// frame at index i is first + i. Two frames, one empty and one with a single input, take 1 + 4 + 1
// + 1 + (1 + 5) = 13 bytes.
void write(Writer& w, const Frames& m) {
  w.u8(FRAMES);
  w.u32(m.first);
  w.u8(static_cast<std::uint8_t>(m.frames.size()));
  for (const std::vector<NetInput>& inputs : m.frames) {
    w.u8(static_cast<std::uint8_t>(inputs.size()));
    for (const NetInput& in : inputs) {
      w.u8(in.kind);
      w.i16(in.a);
      w.i16(in.b);
    }
  }
}
void write(Writer& w, const Handover& m) {
  w.u8(HANDOVER);
  w.u32(m.frame);
}
void write(Writer& w, const Checksum& m) {
  w.u8(CHECKSUM);
  w.u32(m.frame);
  w.u32(m.value);
}
void write(Writer& w, const Resend& m) {
  w.u8(RESEND);
  w.u32(m.from);
}
void write(Writer& w, const Bye&) { w.u8(BYE); }
void writeBytes(Writer& w, const std::vector<std::uint8_t>& bytes) {
  w.u16(static_cast<std::uint16_t>(bytes.size()));
  for (std::uint8_t b : bytes) w.u8(b);
}
void write(Writer& w, const WatchBytes& m) {
  w.u8(WATCH_BYTES);
  w.u32(m.offset);
  writeBytes(w, m.bytes);
}
void write(Writer& w, const WatchFrames& m) {
  w.u8(WATCH_FRAMES);
  w.u32(m.first);
  w.u16(m.count);
  writeBytes(w, m.bytes);
}
void write(Writer& w, const WatchEnd& m) {
  w.u8(WATCH_END);
  w.u32(m.frames);
}
void write(Writer& w, const Watchers& m) {
  w.u8(WATCHERS);
  w.u8(m.count);
}

std::optional<Message> readHello(Reader& r) {
  Hello m;
  std::uint8_t length = 0;
  if (!r.u16(m.version) || !r.u8(length) || length > MAX_NAME ||
      !r.text(length, m.name)) {
    return std::nullopt;
  }
  // A version 1 greeting ends after the name and leaves the nonce at its default. A five-letter
  // name makes a packet of 9 bytes in version 1 and 17 from version 2 on.
  if (m.version >= 2 && !r.u64(m.nonce)) return std::nullopt;
  return m;
}
std::optional<Message> readRefuse(Reader& r) {
  std::uint8_t reason = 0;
  Refuse m{Refuse::VERSION};
  if (!r.u8(reason) || !r.u16(m.version)) return std::nullopt;
  // Only the two known reasons pass, so the cast below cannot make a value the enum does not name.
  if (reason != Refuse::VERSION && reason != Refuse::FULL) return std::nullopt;
  m.reason = static_cast<Refuse::Reason>(reason);
  return m;
}
std::optional<Message> readFrames(Reader& r) {
  Frames m;
  std::uint8_t count = 0;
  // The count is held to its limit before the resize, so a malformed packet cannot make the list
  // larger than a real one. Zero frames are accepted.
  if (!r.u32(m.first) || !r.u8(count) || count > MAX_FRAMES_PER_PACKET) {
    return std::nullopt;
  }
  m.frames.resize(count);
  for (std::vector<NetInput>& inputs : m.frames) {
    std::uint8_t n = 0;
    if (!r.u8(n) || n > MAX_INPUTS_PER_FRAME) return std::nullopt;
    inputs.resize(n);
    for (NetInput& in : inputs) {
      std::uint8_t kind = 0;
      if (!r.u8(kind) || !knownKind(kind) || !r.i16(in.a) || !r.i16(in.b)) {
        return std::nullopt;
      }
      in.kind = static_cast<NetInput::Kind>(kind);
    }
  }
  return m;
}
std::optional<Message> readHandover(Reader& r) {
  Handover m;
  if (!r.u32(m.frame)) return std::nullopt;
  return m;
}
std::optional<Message> readResend(Reader& r) {
  Resend m;
  if (!r.u32(m.from)) return std::nullopt;
  return m;
}
bool readBytes(Reader& r, std::vector<std::uint8_t>& bytes) {
  std::uint16_t length = 0;
  std::string text;
  // The length is checked against the limit first and against the bytes really left second. Zero
  // is fine and gives an empty run.
  if (!r.u16(length) || length > MAX_WATCH_BYTES || !r.text(length, text)) {
    return false;
  }
  // The bytes pass through a string only to reuse Reader::text; converting each char back to an
  // unsigned byte restores its value, also above 127.
  bytes.assign(text.begin(), text.end());
  return true;
}
std::optional<Message> readWatchBytes(Reader& r) {
  WatchBytes m;
  if (!r.u32(m.offset) || !readBytes(r, m.bytes)) return std::nullopt;
  return m;
}
std::optional<Message> readWatchFrames(Reader& r) {
  WatchFrames m;
  if (!r.u32(m.first) || !r.u16(m.count) || m.count == 0 ||
      !readBytes(r, m.bytes)) {
    return std::nullopt;
  }
  return m;
}
std::optional<Message> readWatchEnd(Reader& r) {
  WatchEnd m;
  if (!r.u32(m.frames)) return std::nullopt;
  return m;
}
std::optional<Message> readWatchers(Reader& r) {
  Watchers m;
  if (!r.u8(m.count) || m.count > platform::net::MAX_WATCHERS) {
    return std::nullopt;
  }
  return m;
}
std::optional<Message> readChecksum(Reader& r) {
  Checksum m;
  if (!r.u32(m.frame) || !r.u32(m.value)) return std::nullopt;
  return m;
}

}  // namespace

// Returns an empty vector for a message over its limits. A real packet has at least its tag byte,
// so empty cannot be mistaken for one.
std::vector<std::uint8_t> encode(const Message& message) {
  Writer w;
  const bool sendable = std::visit(
      [&w](const auto& m) {
        // Must come before write, which narrows the sizes to 8 or 16 bits and would send a wrong
        // length for an oversized field.
        if (!fits(m)) return false;
        write(w, m);
        return true;
      },
      message);
  if (!sendable) return {};
  return w.take();
}

// Checks the form only: limits, known kinds and exact length. Whether a frame number makes sense
// at this point of the match is left to the caller.
std::optional<Message> decode(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > MAX_PACKET) return std::nullopt;
  Reader r(bytes);
  std::uint8_t tag = 0;
  // Cannot fail, as empty packets were turned away above.
  r.u8(tag);
  std::optional<Message> message;
  switch (tag) {
    case HELLO:
      message = readHello(r);
      break;
    case REFUSE:
      message = readRefuse(r);
      break;
    case FRAMES:
      message = readFrames(r);
      break;
    case HANDOVER:
      message = readHandover(r);
      break;
    case CHECKSUM:
      message = readChecksum(r);
      break;
    case RESEND:
      message = readResend(r);
      break;
    case BYE:
      // Has no fields to read, so the end check below accepts it only as a single byte.
      message = Bye{};
      break;
    case WATCH_BYTES:
      message = readWatchBytes(r);
      break;
    case WATCH_FRAMES:
      message = readWatchFrames(r);
      break;
    case WATCH_END:
      message = readWatchEnd(r);
      break;
    case WATCHERS:
      message = readWatchers(r);
      break;
    default:
      return std::nullopt;
  }
  // Exactly one message: trailing bytes make the packet malformed.
  if (!message || !r.atEnd()) return std::nullopt;
  return message;
}

NetInput fromRecord(const platform::InputRecord& record) {
  using K = platform::InputRecord::Kind;
  // Values beyond 16 bits stop at the nearest end: 40000 becomes 32767, where a plain cast would
  // wrap it to -25536.
  auto clamp = [](int v) {
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
  };
  NetInput::Kind kind = NetInput::KEY_DOWN;
  switch (record.kind) {
    case K::KEY_DOWN:
      kind = NetInput::KEY_DOWN;
      break;
    case K::KEY_UP:
      kind = NetInput::KEY_UP;
      break;
    case K::PAD_DOWN:
      kind = NetInput::PAD_DOWN;
      break;
    case K::PAD_UP:
      kind = NetInput::PAD_UP;
      break;
    case K::PAD_GONE:
      kind = NetInput::PAD_GONE;
      break;
    case K::MOVE:
      kind = NetInput::MOVE;
      break;
    case K::BUTTON_DOWN:
      kind = NetInput::BUTTON_DOWN;
      break;
    case K::BUTTON_UP:
      kind = NetInput::BUTTON_UP;
      break;
    case K::TYPE:
      kind = NetInput::TYPE;
      break;
  }
  return {kind, clamp(record.a), clamp(record.b)};
}

platform::InputRecord toRecord(const NetInput& in) {
  using K = platform::InputRecord::Kind;
  K kind = K::KEY_DOWN;
  switch (in.kind) {
    case NetInput::KEY_DOWN:
      kind = K::KEY_DOWN;
      break;
    case NetInput::KEY_UP:
      kind = K::KEY_UP;
      break;
    case NetInput::PAD_DOWN:
      kind = K::PAD_DOWN;
      break;
    case NetInput::PAD_UP:
      kind = K::PAD_UP;
      break;
    case NetInput::PAD_GONE:
      kind = K::PAD_GONE;
      break;
    case NetInput::MOVE:
      kind = K::MOVE;
      break;
    case NetInput::BUTTON_DOWN:
      kind = K::BUTTON_DOWN;
      break;
    case NetInput::BUTTON_UP:
      kind = K::BUTTON_UP;
      break;
    case NetInput::TYPE:
      kind = K::TYPE;
      break;
  }
  // The pad's records hold the key in b; typed units are unsigned.
  int a = in.kind == NetInput::TYPE ? static_cast<std::uint16_t>(in.a) : in.a;
  return {kind, a, in.b};
}

namespace {
// Not a match's packet: its own first bytes, unlike any message tag.
constexpr std::uint8_t LAN_MAGIC[4] = {'V', 'T', 'X', 'L'};
// Question and answer share the same head, and this byte alone tells them apart, so neither is
// read as the other.
constexpr std::uint8_t LAN_QUESTION = 'Q';
constexpr std::uint8_t LAN_ANSWER = 'A';
constexpr std::size_t LAN_HEAD = sizeof LAN_MAGIC + 1 + 2;
// The terms after the head are the answer's port, playing flag, name length and name. An answer is
// thus never longer than the question that asked for it: 7 + 4 bytes plus the name at most.
static_assert(LAN_HEAD + 2 + 1 + 1 + MAX_NAME <= LAN_QUESTION_SIZE);

void lanHead(Writer& w, std::uint8_t kind, std::uint16_t version) {
  for (const std::uint8_t b : LAN_MAGIC) w.u8(b);
  w.u8(kind);
  w.u16(version);
}

// Hands the version back without judging it, so a game of another version can still be recognised
// and the caller decides what to do.
bool lanHead(Reader& r, std::uint8_t kind, std::uint16_t& version) {
  for (const std::uint8_t expected : LAN_MAGIC) {
    std::uint8_t b = 0;
    if (!r.u8(b) || b != expected) return false;
  }
  std::uint8_t got = 0;
  return r.u8(got) && got == kind && r.u16(version);
}
}  // namespace

std::vector<std::uint8_t> encodeLan(const LanQuestion& question) {
  Writer w;
  lanHead(w, LAN_QUESTION, question.version);
  // Fills the question up to its fixed size, which the assertion above relies on and
  // decodeLanQuestion demands exactly.
  for (std::size_t i = LAN_HEAD; i < LAN_QUESTION_SIZE; ++i) w.u8(0);
  return w.take();
}

std::vector<std::uint8_t> encodeLan(const LanAnswer& answer) {
  // A name that is too long gives an empty result instead of being cut short.
  if (answer.name.size() > MAX_NAME) return {};
  Writer w;
  lanHead(w, LAN_ANSWER, answer.version);
  w.u16(answer.port);
  w.u8(answer.playing ? 1 : 0);
  w.u8(static_cast<std::uint8_t>(answer.name.size()));
  for (const char c : answer.name) w.u8(static_cast<std::uint8_t>(c));
  return w.take();
}

std::optional<LanQuestion> decodeLanQuestion(
    std::span<const std::uint8_t> bytes) {
  // Only the size and the head count; the filling behind them is not looked at.
  if (bytes.size() != LAN_QUESTION_SIZE) return std::nullopt;
  Reader r(bytes);
  LanQuestion question;
  if (!lanHead(r, LAN_QUESTION, question.version)) return std::nullopt;
  return question;
}

std::optional<LanAnswer> decodeLanAnswer(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  LanAnswer answer;
  std::uint8_t length = 0;
  std::uint8_t playing = 0;
  // The flag must be exactly 0 or 1, nothing may follow the name, and port 0 is refused because no
  // game can be joined there.
  if (!lanHead(r, LAN_ANSWER, answer.version) || !r.u16(answer.port) ||
      !r.u8(playing) || playing > 1 || !r.u8(length) || length > MAX_NAME || !r.text(length, answer.name) ||
      !r.atEnd() || answer.port == 0) {
    return std::nullopt;
  }
  answer.playing = playing == 1;
  return answer;
}

}  // namespace netplay
