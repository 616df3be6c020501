/*
 * Writes and reads replays as a byte stream: a checked header, then chunks of compressed frames.
 * Encoders and decoders mirror each other field by field, so a change to one needs the same change
 * in the other. Frames are stored as differences from a FrameCodec that both sides start from the
 * header and move on with each frame, so they must be decoded in order and without gaps.
 * ReplayReader collects bytes through feed, and next draws frames out, unpacking a chunk when the
 * frames before are used up; those given to feedFrames follow after the chunks.
 */
#include "replay/ReplayFormat.h"

#include <cstring>

#include "platform/files/Deflate.h"

namespace replay {

using platform::InputRecord;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC 0x02.
// A 64-bit value takes ten bytes at most.
void putVarint(Bytes& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

// Puts the sign in the lowest bit so that small negative numbers stay short as varints: 0, -1, 1,
// -2 become 0, 1, 2, 3. The shift right spreads the sign over all bits, which flips them for
// negatives.
std::uint64_t zigzag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^
         static_cast<std::uint64_t>(v >> 63);
}

std::int64_t unzigzag(std::uint64_t v) {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

void putSigned(Bytes& out, std::int64_t v) { putVarint(out, zigzag(v)); }

// Lowest byte first, whatever the machine's own order. Only the low bytes asked for are written,
// which is how a chunk's sum becomes half of a CRC.
void putFixed(Bytes& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
}

void putString(Bytes& out, const std::string& text) {
  putVarint(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

// Reads within its span only; the first fault sticks.
class Reader {
 public:
  // A start beyond the span fails at once. at_ therefore never passes the end while ok_ holds, and
  // the subtractions below cannot wrap.
  Reader(std::span<const std::uint8_t> bytes, std::size_t at = 0)
      : bytes_(bytes), at_(at), ok_(at <= bytes.size()) {}
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  bool atEnd() const { return at_ == bytes_.size(); }

  // Running out of input and an over-long number both end in fail(); a caller that has to tell
  // them apart looks at how many bytes were there, as parseChunk does.
  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (!ok_ || at_ >= bytes_.size()) return fail();
      const std::uint8_t b = bytes_[at_++];
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if ((b & 0x80) == 0) {
        // The tenth byte holds one bit only.
        if (shift == 63 && b > 1) return fail();
        return v;
      }
    }
    return fail();
  }
  std::int64_t signedVarint() { return unzigzag(varint()); }
  // A signed number that must fit an int.
  int smallInt() {
    const std::int64_t v = signedVarint();
    if (v < INT32_MIN || v > INT32_MAX) return static_cast<int>(fail());
    return static_cast<int>(v);
  }
  std::uint64_t fixed(int bytes) {
    if (!ok_ || bytes_.size() - at_ < static_cast<std::size_t>(bytes)) {
      return fail();
    }
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      v |= static_cast<std::uint64_t>(bytes_[at_++]) << (8 * i);
    }
    return v;
  }
  std::string string(std::size_t limit) {
    const std::uint64_t length = varint();
    // The length is compared with the limit and with what is left before the text is allocated, so
    // a damaged length costs no memory.
    if (!ok_ || length > limit || length > bytes_.size() - at_) {
      fail();
      return {};
    }
    std::string text(
        bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
        bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
    at_ += length;
    return text;
  }
  // Returning 0 lets a caller read a row of fields and look at ok() once at the end; a 0 by itself
  // says nothing about success.
  std::uint64_t fail() {
    ok_ = false;
    return 0;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_;
  bool ok_;
};

// Only keys with a hit or a holder are written, each with its number; readSnapshot leaves the
// others untouched. Their count has to come first, so the keys are gone through twice, and both
// loops must use the same test.
void putSnapshot(Bytes& out, const platform::InputState::Snapshot& s) {
  std::uint64_t keys = 0;
  for (int k = 0; k < platform::InputState::KEY_COUNT; ++k) {
    if (s.keyHits[k] != 0 || s.holders[k] != 0) ++keys;
  }
  putVarint(out, keys);
  for (int k = 0; k < platform::InputState::KEY_COUNT; ++k) {
    if (s.keyHits[k] == 0 && s.holders[k] == 0) continue;
    putVarint(out, static_cast<std::uint64_t>(k));
    putVarint(out, s.holders[k]);
    putSigned(out, s.keyHits[k]);
  }
  putVarint(out, s.typed.size());
  for (char16_t unit : s.typed) putVarint(out, unit);
  putSigned(out, s.mouseX);
  putSigned(out, s.mouseY);
  for (int b = 0; b < 3; ++b) putSigned(out, s.mouseHits[b]);
  // One bit a button: the first and third held give 1 + 4 = 5. readSnapshot refuses anything above
  // 7.
  std::uint8_t down = 0;
  for (int b = 0; b < 3; ++b) down |= s.mouseDown[b] ? (1 << b) : 0;
  out.push_back(down);
}

// After a failed read the values are 0 and pass the range checks, so the final ok() decides about
// cut input. s may be half filled when this returns false.
bool readSnapshot(Reader& in, platform::InputState::Snapshot& s) {
  const std::uint64_t keys = in.varint();
  if (keys > platform::InputState::KEY_COUNT) return false;
  for (std::uint64_t i = 0; i < keys && in.ok(); ++i) {
    const std::uint64_t k = in.varint();
    if (k >= platform::InputState::KEY_COUNT) return false;
    const std::uint64_t holders = in.varint();
    if (holders > UINT32_MAX) return false;
    s.holders[k] = static_cast<std::uint32_t>(holders);
    s.keyHits[k] = in.smallInt();
  }
  const std::uint64_t typed = in.varint();
  if (typed > platform::InputState::TYPED_QUEUE_LIMIT) return false;
  for (std::uint64_t i = 0; i < typed && in.ok(); ++i) {
    const std::uint64_t unit = in.varint();
    if (unit > 0xFFFF) return false;
    s.typed.push_back(static_cast<char16_t>(unit));
  }
  s.mouseX = in.smallInt();
  s.mouseY = in.smallInt();
  for (int b = 0; b < 3; ++b) s.mouseHits[b] = in.smallInt();
  const std::uint64_t down = in.fixed(1);
  if (down > 7) return false;
  for (int b = 0; b < 3; ++b) s.mouseDown[b] = (down >> b & 1) != 0;
  return in.ok();
}

constexpr std::uint8_t COUNT_MASK = 0x1f;  // 31: a varint with more follows
constexpr std::uint8_t LENGTH_CHANGED = 0x20;
constexpr std::uint8_t RESEEDED = 0x40;
constexpr std::uint8_t CHECKED = 0x80;

// A chunk's check sum: the low half of its CRC-32. Damage is found all
// the same (and the state's checksums catch what slips through); two bytes
// a second less keep a minute of play small.
constexpr int CHUNK_SUM_BYTES = 2;
constexpr std::uint64_t CHUNK_SUM_MASK = 0xFFFF;

bool twoNumbers(InputRecord::Kind kind) {
  return kind == InputRecord::Kind::PAD_DOWN ||
         kind == InputRecord::Kind::PAD_UP;
}

}  // namespace

// Encoder and decoder must both begin here: the first MOVE is stored as a distance from the
// header's mouse position, and the first length counts from this clock.
FrameCodec FrameCodec::startOf(const ReplayHeader& header) {
  FrameCodec codec;
  // The first frame is one usual length after a clock before it.
  codec.clock = header.startClock - USUAL_FRAME_MS;
  codec.mouseX = header.input.mouseX;
  codec.mouseY = header.input.mouseY;
  return codec;
}

// Around the body go the magic, a 2-byte format, the body's length and a 4-byte CRC that covers
// the body alone. parseHeader reads the fields in this same order.
std::vector<std::uint8_t> encodeHeader(const ReplayHeader& h) {
  Bytes body;
  putString(body, h.gameVersion);
  putSigned(body, h.date);
  body.push_back(h.network ? 1 : 0);
  putString(body, h.attackerName);
  putString(body, h.defenderName);
  for (std::int32_t v : {h.attackerSeat, h.defenderSeat, h.attackerScore,
                         h.defenderScore, h.levelToBeat}) {
    putSigned(body, v);
  }
  putFixed(body, h.seed, 8);
  putSigned(body, h.startClock);
  putSnapshot(body, h.input);

  Bytes out(std::begin(MAGIC), std::end(MAGIC));
  putFixed(out, REPLAY_FORMAT, 2);
  putVarint(out, body.size());
  out.insert(out.end(), body.begin(), body.end());
  putFixed(out, platform::crc32Of(body), 4);
  return out;
}

void encodeFrame(FrameCodec& codec, const ReplayFrame& frame, Bytes& out) {
  const std::int64_t length = frame.clock - codec.clock;
  std::uint8_t head = 0;
  const std::size_t count = frame.records.size();
  // Up to 30 records fit in the head byte; 31 or more store 31 here and the rest as a varint, so
  // 31 gives an extra 0 and 40 an extra 9.
  head |= static_cast<std::uint8_t>(count < COUNT_MASK ? count : COUNT_MASK);
  // With a last length of 16, a clock 16 further on sets no flag and costs no byte; one 18 further
  // on stores +2.
  if (length != codec.lastLength) head |= LENGTH_CHANGED;
  if (frame.reseed) head |= RESEEDED;
  if (frame.checksum) head |= CHECKED;
  out.push_back(head);
  if (count >= COUNT_MASK) putVarint(out, count - COUNT_MASK);
  if (head & LENGTH_CHANGED) putSigned(out, length - codec.lastLength);
  if (frame.reseed) putFixed(out, *frame.reseed, 8);
  for (const InputRecord& r : frame.records) {
    out.push_back(static_cast<std::uint8_t>(r.kind));
    if (r.kind == InputRecord::Kind::MOVE) {
      // Where the mouse went, from where it was: small numbers.
      putSigned(out, static_cast<std::int64_t>(r.a) - codec.mouseX);
      putSigned(out, static_cast<std::int64_t>(r.b) - codec.mouseY);
      codec.mouseX = r.a;
      codec.mouseY = r.b;
    } else {
      putSigned(out, r.a);
      if (twoNumbers(r.kind)) putSigned(out, r.b);
    }
  }
  if (frame.checksum) putFixed(out, *frame.checksum, 4);
  codec.clock = frame.clock;
  codec.lastLength = length;
}

// at and the codec's clock and length move on only when the frame was read whole. The mouse
// position moves with each MOVE, so after a failure the codec cannot be used to try again.
bool decodeFrame(FrameCodec& codec, std::span<const std::uint8_t> bytes,
                 std::size_t& at, ReplayFrame& frame) {
  Reader in(bytes, at);
  const auto head = static_cast<std::uint8_t>(in.fixed(1));
  if (!in.ok()) return false;
  std::uint64_t count = head & COUNT_MASK;
  if (count == COUNT_MASK) count += in.varint();
  if (!in.ok() || count > MAX_INPUTS_PER_FRAME) return false;
  std::int64_t length = codec.lastLength;
  if (head & LENGTH_CHANGED) {
    const std::int64_t change = in.signedVarint();
    if (change < -MAX_FRAME_MS || change > MAX_FRAME_MS) return false;
    length += change;
  }
  if (length < 0 || length > MAX_FRAME_MS) return false;
  frame = ReplayFrame{};
  frame.clock = codec.clock + length;
  if (head & RESEEDED) frame.reseed = in.fixed(8);
  frame.records.reserve(count);
  for (std::uint64_t i = 0; i < count && in.ok(); ++i) {
    const std::uint64_t kind = in.fixed(1);
    if (kind > static_cast<std::uint64_t>(InputRecord::Kind::TYPE)) {
      return false;
    }
    InputRecord r{static_cast<InputRecord::Kind>(kind)};
    if (r.kind == InputRecord::Kind::MOVE) {
      const std::int64_t x = codec.mouseX + in.signedVarint();
      const std::int64_t y = codec.mouseY + in.signedVarint();
      if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) {
        return false;
      }
      r.a = static_cast<int>(x);
      r.b = static_cast<int>(y);
      codec.mouseX = r.a;
      codec.mouseY = r.b;
    } else {
      r.a = in.smallInt();
      if (twoNumbers(r.kind)) r.b = in.smallInt();
    }
    frame.records.push_back(r);
  }
  if (head & CHECKED) frame.checksum = static_cast<std::uint32_t>(in.fixed(4));
  if (!in.ok()) return false;
  codec.clock = frame.clock;
  codec.lastLength = length;
  at = in.at();
  return true;
}

// The level stands in front of the squeezed bytes and is covered by the sum, so it can be read
// without unpacking, as summarize does.
std::vector<std::uint8_t> encodeChunk(std::span<const std::uint8_t> squeezed,
                                      std::int32_t level) {
  Bytes checked;
  putSigned(checked, level);
  checked.insert(checked.end(), squeezed.begin(), squeezed.end());
  Bytes out;
  putVarint(out, checked.size());
  out.insert(out.end(), checked.begin(), checked.end());
  putFixed(out, platform::crc32Of(checked), CHUNK_SUM_BYTES);
  return out;
}

namespace {

enum class Step { DONE, MORE, FAULT };

// The header from the start of `bytes`: DONE with `at` after it, MORE
// while it has not come whole, FAULT with `problem` set.
Step parseHeader(std::span<const std::uint8_t> bytes, std::size_t& at,
                 ReplayHeader& header, ReplayReader::Problem& problem,
                 std::uint16_t& format) {
  const std::size_t magicSize = sizeof MAGIC;
  // Only the bytes that have come are compared, so a foreign stream is refused at its first wrong
  // byte, and a short one that matches so far waits for more.
  const std::size_t have = std::min(bytes.size(), magicSize);
  if (std::memcmp(bytes.data(), MAGIC, have) != 0) {
    problem = ReplayReader::Problem::FOREIGN;
    return Step::FAULT;
  }
  if (bytes.size() < magicSize) return Step::MORE;
  Reader in(bytes, magicSize);
  // Set before the check, so the reader's format_ holds the number found even when it is refused.
  format = static_cast<std::uint16_t>(in.fixed(2));
  if (!in.ok()) return Step::MORE;
  if (format != REPLAY_FORMAT) {
    problem = ReplayReader::Problem::FORMAT;
    return Step::FAULT;
  }
  const std::uint64_t length = in.varint();
  if (!in.ok()) return Step::MORE;
  if (length > MAX_HEADER_BYTES) {
    problem = ReplayReader::Problem::DAMAGED;
    return Step::FAULT;
  }
  if (bytes.size() - in.at() < length + 4) return Step::MORE;
  const std::span<const std::uint8_t> body = bytes.subspan(in.at(), length);
  Reader crc(bytes, in.at() + length);
  const auto sum = static_cast<std::uint32_t>(crc.fixed(4));
  Reader h(body);
  ReplayHeader out;
  out.gameVersion = h.string(MAX_NAME_BYTES);
  out.date = h.signedVarint();
  const std::uint64_t network = h.fixed(1);
  out.network = network == 1;
  out.attackerName = h.string(MAX_NAME_BYTES);
  out.defenderName = h.string(MAX_NAME_BYTES);
  for (std::int32_t* v :
       {&out.attackerSeat, &out.defenderSeat, &out.attackerScore,
        &out.defenderScore, &out.levelToBeat}) {
    *v = h.smallInt();
  }
  out.seed = h.fixed(8);
  out.startClock = h.signedVarint();
  const bool snapshot = readSnapshot(h, out.input);
  // The fields are all read first and judged here together; header and at are written only after
  // this passes. atEnd refuses a body with bytes left over.
  if (sum != platform::crc32Of(body) || !snapshot || !h.ok() || !h.atEnd() ||
      network > 1) {
    problem = ReplayReader::Problem::DAMAGED;
    return Step::FAULT;
  }
  header = std::move(out);
  at = crc.at();
  return Step::DONE;
}

// A chunk's frame from `at` on: DONE with its level and squeezed content,
// MORE while it has not come whole, FAULT for a wrong length or sum.
Step parseChunk(std::span<const std::uint8_t> bytes, std::size_t& at,
                std::int32_t& level, std::span<const std::uint8_t>& squeezed) {
  Reader in(bytes, at);
  const std::uint64_t length = in.varint();
  // A varint has ten bytes at most: with ten there and no valid end, waiting for more would not
  // help. With fewer it may just be incomplete.
  if (!in.ok()) return bytes.size() - at >= 10 ? Step::FAULT : Step::MORE;
  if (length > MAX_CHUNK_BYTES || length == 0) return Step::FAULT;
  if (bytes.size() - in.at() < length + CHUNK_SUM_BYTES) return Step::MORE;
  const std::span<const std::uint8_t> checked = bytes.subspan(in.at(), length);
  Reader crc(bytes, in.at() + length);
  if (crc.fixed(CHUNK_SUM_BYTES) !=
      (platform::crc32Of(checked) & CHUNK_SUM_MASK)) {
    return Step::FAULT;
  }
  Reader body(checked);
  const std::int64_t reached = body.signedVarint();
  if (!body.ok() || reached < 0 || reached > INT32_MAX) return Step::FAULT;
  level = static_cast<std::int32_t>(reached);
  squeezed = checked.subspan(body.at());
  at = crc.at();
  return Step::DONE;
}

}  // namespace

void ReplayReader::fail(Problem problem) {
  if (problem_ == Problem::NONE) problem_ = problem;
}

void ReplayReader::feed(std::span<const std::uint8_t> bytes) {
  if (problem_ != Problem::NONE || ended_) return;
  // next() takes chunks before fed frames, so a chunk coming after them would be decoded out of
  // order.
  if (framesFed_ && header_) return fail(Problem::DAMAGED);
  // What was read is dropped now and then, so a long stream keeps little.
  if (at_ > 64 * 1024 && readyAt_ == ready_.size()) {
    bytes_.erase(bytes_.begin(),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
    at_ = 0;
  }
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  if (!header_) readHeader();
  countChunks();
}

bool ReplayReader::readHeader() {
  ReplayHeader header;
  Problem problem = Problem::NONE;
  switch (parseHeader(bytes_, at_, header, problem, format_)) {
    case Step::DONE:
      header_ = std::move(header);
      codec_ = FrameCodec::startOf(*header_);
      return true;
    case Step::MORE:
      return false;
    case Step::FAULT:
      fail(problem);
      return false;
  }
  return false;
}

bool ReplayReader::readChunk() {
  std::int32_t level = 0;
  std::span<const std::uint8_t> squeezed;
  // Works on a copy: at_ moves only once the chunk is unpacked and decoded whole, so an incomplete
  // chunk is tried again from its start on the next call.
  std::size_t at = at_;
  switch (parseChunk(bytes_, at, level, squeezed)) {
    case Step::MORE:
      // Part of a chunk counts as a cut only after end(); until then the rest may still arrive.
      if (ended_ && at_ < bytes_.size()) fail(Problem::CUT);
      return false;
    case Step::FAULT:
      fail(Problem::DAMAGED);
      return false;
    case Step::DONE:
      break;
  }
  const auto content = inflater_.block(squeezed, MAX_CHUNK_UNPACKED);
  if (!content) {
    fail(Problem::DAMAGED);
    return false;
  }
  // Frames up to the chunk's end: at least one, at most CHUNK_FRAMES.
  std::vector<ReplayFrame> frames;
  std::size_t pos = 0;
  while (pos < content->size() && frames.size() < CHUNK_FRAMES) {
    if (!decodeFrame(codec_, *content, pos, frames.emplace_back())) {
      fail(Problem::DAMAGED);
      return false;
    }
  }
  // Content left over after CHUNK_FRAMES frames is refused here, as is empty content.
  if (frames.empty() || pos != content->size()) {
    fail(Problem::DAMAGED);
    return false;
  }
  ready_ = std::move(frames);
  readyAt_ = 0;
  level_ = level;
  at_ = at;
  if (chunksWaiting_ > 0) --chunksWaiting_;
  return true;
}

// True means taken, not checked: a damaged frame shows up later, in next().
bool ReplayReader::feedFrames(std::span<const std::uint8_t> bytes,
                              std::uint32_t count) {
  if (problem_ != Problem::NONE || !header_ || count == 0) {
    fail(Problem::DAMAGED);
    return false;
  }
  framesFed_ = true;
  raw_.insert(raw_.end(), bytes.begin(), bytes.end());
  rawCount_ += count;
  // Decoded once the chunks before them are: a check now that they are
  // whole frames would need the codec as those chunks leave it.
  return true;
}

bool ReplayReader::decodeRaw() {
  std::vector<ReplayFrame> frames;
  frames.reserve(rawCount_);
  std::size_t pos = 0;
  for (std::size_t i = 0; i < rawCount_; ++i) {
    ReplayFrame frame;
    if (!decodeFrame(codec_, raw_, pos, frame)) {
      fail(Problem::DAMAGED);
      return false;
    }
    frames.push_back(std::move(frame));
  }
  if (pos != raw_.size()) {
    fail(Problem::DAMAGED);
    return false;
  }
  raw_.clear();
  rawCount_ = 0;
  ready_ = std::move(frames);
  readyAt_ = 0;
  return true;
}

void ReplayReader::countChunks() {
  if (!header_) return;
  if (scanAt_ < at_) scanAt_ = at_;
  for (;;) {
    std::int32_t level = 0;
    std::span<const std::uint8_t> squeezed;
    std::size_t at = scanAt_;
    if (parseChunk(bytes_, at, level, squeezed) != Step::DONE) return;
    scanAt_ = at;
    ++chunksWaiting_;
  }
}

// A cut chunk is not reported here: the frames before it can still be drawn, and readChunk reports
// it when next() gets there.
void ReplayReader::end() {
  ended_ = true;
  if (!header_ && problem_ == Problem::NONE) {
    // Too short to say what it is: a cut header, or not a replay.
    fail(bytes_.size() >= sizeof MAGIC ? Problem::CUT : Problem::FOREIGN);
  }
}

// An empty result can mean not enough bytes yet, the end, or a problem. Frames already decoded are
// still given out after a problem is set, since it is looked at only when they run out.
std::optional<ReplayFrame> ReplayReader::next() {
  if (readyAt_ == ready_.size()) {
    if (problem_ != Problem::NONE || !header_) return std::nullopt;
    // The chunks first, then the frames fed after them.
    const bool chunkLeft = at_ < bytes_.size();
    if (chunkLeft ? !readChunk() : (rawCount_ == 0 || !decodeRaw())) {
      return std::nullopt;
    }
  }
  ++framesRead_;
  return std::move(ready_[readyAt_++]);
}

// Nothing is unpacked, so the frames themselves are not checked. At the first chunk that is cut or
// damaged the walk stops with whole cleared, and level and chunks tell of those before it; a bad
// header gives no summary.
std::optional<ReplaySummary> summarize(std::span<const std::uint8_t> bytes) {
  ReplaySummary summary;
  std::size_t at = 0;
  ReplayReader::Problem problem = ReplayReader::Problem::NONE;
  std::uint16_t format = 0;
  if (parseHeader(bytes, at, summary.header, problem, format) != Step::DONE) {
    return std::nullopt;
  }
  while (at < bytes.size()) {
    std::int32_t level = 0;
    std::span<const std::uint8_t> squeezed;
    if (parseChunk(bytes, at, level, squeezed) != Step::DONE) {
      summary.whole = false;
      break;
    }
    summary.level = level;
    ++summary.chunks;
  }
  return summary;
}

}  // namespace replay
