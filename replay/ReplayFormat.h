#pragma once
// The bytes of a replay: a header (who played, the seed, how the game
// stood as the match began), then the frames in chunks of about a second,
// squeezed as one stream cut at the chunks' ends, each closed by a check
// sum, so that a file cut off by a crash is whole up to its last chunk. A frame
// is the input the game read before it, the clock it ran at, a new seed when
// one was drawn, and now and then the state's checksum after it.
//
// Whatever is read here may come from another machine or a damaged disk:
// every count and length is checked against the end of the bytes and
// against a limit before anything is read or made of it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/files/Deflate.h"
#include "platform/input/InputState.h"

namespace replay {

// Raised whenever the bytes change meaning.
constexpr std::uint16_t REPLAY_FORMAT = 1;
constexpr char MAGIC[4] = {'V', 'T', 'X', 'R'};
// Frames in a chunk; the last chunk of a match may hold fewer.
constexpr std::uint32_t CHUNK_FRAMES = 60;
// The state's checksum is kept after every CHECK_EVERY-th frame (the last
// of each chunk).
constexpr std::uint32_t CHECK_EVERY = CHUNK_FRAMES;
// The usual length of a frame: a frame of another length costs a few bits.
constexpr std::int64_t USUAL_FRAME_MS = 16;

// Limits a reader holds any bytes to.
constexpr std::size_t MAX_HEADER_BYTES = 8 * 1024;
constexpr std::size_t MAX_NAME_BYTES = 256;
constexpr std::size_t MAX_CHUNK_BYTES = 256 * 1024;  // squeezed
constexpr std::size_t MAX_CHUNK_UNPACKED = 1024 * 1024;
constexpr std::size_t MAX_INPUTS_PER_FRAME = 4096;
constexpr std::int64_t MAX_FRAME_MS = 24LL * 3600 * 1000;

struct ReplayHeader {
  std::string gameVersion;
  std::int64_t date = 0;  // seconds since 1970, UTC
  bool network = false;   // two machines played it
  std::string attackerName, defenderName;
  // PERSON or the computer's strength, as the seats were at the start.
  std::int32_t attackerSeat = 0, defenderSeat = 0;
  std::int32_t attackerScore = 0, defenderScore = 0, levelToBeat = 0;
  std::uint64_t seed = 0;       // the random numbers' seed at the start
  std::int64_t startClock = 0;  // the first frame's clock
  platform::InputState::Snapshot input;  // the input as the match began
  bool operator==(const ReplayHeader&) const = default;
};

struct ReplayFrame {
  std::int64_t clock = 0;
  std::optional<std::uint64_t> reseed;  // before the frame runs
  std::vector<platform::InputRecord> records;
  std::optional<std::uint32_t> checksum;  // of the state after it
  bool operator==(const ReplayFrame&) const = default;
};

// The file's first bytes: magic, format, the header and its check sum.
std::vector<std::uint8_t> encodeHeader(const ReplayHeader& header);

// What the frame encoding carries from one frame to the next (the clock,
// the length of the last frame, where the mouse was): the encoder and the
// decoder of one replay keep one each, from the header on.
struct FrameCodec {
  std::int64_t clock = 0;
  std::int64_t lastLength = USUAL_FRAME_MS;
  int mouseX = 0, mouseY = 0;
  static FrameCodec startOf(const ReplayHeader& header);
};
void encodeFrame(FrameCodec& codec, const ReplayFrame& frame,
                 std::vector<std::uint8_t>& out);
// Reads one frame from `at` on; false (codec and `at` then undefined) when
// the bytes are not a well-formed frame.
bool decodeFrame(FrameCodec& codec, std::span<const std::uint8_t> bytes,
                 std::size_t& at, ReplayFrame& frame);

// A chunk as the file holds it: the length, the level reached by its last
// frame, its frames' encoded bytes (see encodeFrame) squeezed as the next
// block of the replay's stream, and a check sum of both.
std::vector<std::uint8_t> encodeChunk(std::span<const std::uint8_t> squeezed,
                                      std::int32_t level);

// Reads a replay from its bytes, as they come (a whole file, or a stream
// from another machine that grows while the match is played).
class ReplayReader {
 public:
  enum class Problem {
    NONE,
    FOREIGN,  // not a replay at all
    FORMAT,   // a replay in another format (see format())
    DAMAGED,  // a header or chunk whose check sum or content is wrong
    CUT,      // the bytes end within a chunk (see end())
  };

  // More of the file or the stream's replay bytes: the header, then whole
  // chunks.
  void feed(std::span<const std::uint8_t> bytes);
  // Frames as encodeFrame wrote them, `count` of them, following the
  // chunks (a stream's newest frames, before their chunk is complete).
  // False (and a problem DAMAGED) when they are not well-formed.
  bool feedFrames(std::span<const std::uint8_t> bytes, std::uint32_t count);
  // No more bytes will come: a chunk begun and not ended is a cut.
  void end();

  const std::optional<ReplayHeader>& header() const { return header_; }
  // The next frame, once it has come whole; nothing while more bytes are
  // needed, at the end, and after a problem.
  std::optional<ReplayFrame> next();
  // Frames handed out by next() so far.
  std::uint64_t framesRead() const { return framesRead_; }
  Problem problem() const { return problem_; }
  std::uint16_t format() const { return format_; }
  // The level the last whole chunk reached (0 before any).
  std::int32_t level() const { return level_; }
  // Frames that have come and are not yet handed out (a whole chunk
  // still packed counts as CHUNK_FRAMES).
  std::size_t framesAhead() const {
    return ready_.size() - readyAt_ + rawCount_ + chunksWaiting_ * CHUNK_FRAMES;
  }

 private:
  bool readHeader();
  bool readChunk();
  void fail(Problem problem);

  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
  std::optional<ReplayHeader> header_;
  FrameCodec codec_;
  std::vector<ReplayFrame> ready_;
  std::size_t readyAt_ = 0;
  std::uint64_t framesRead_ = 0;
  Problem problem_ = Problem::NONE;
  std::uint16_t format_ = 0;
  std::int32_t level_ = 0;
  platform::StreamInflater inflater_;
  bool ended_ = false;
  bool framesFed_ = false;  // no chunk may follow frames fed
  // Frames fed, not yet decoded (they follow the chunks still packed).
  std::vector<std::uint8_t> raw_;
  std::size_t rawCount_ = 0;
  // Whole chunks fed and not yet unpacked, and where the next one starts.
  std::size_t chunksWaiting_ = 0;
  std::size_t scanAt_ = 0;
  void countChunks();
  bool decodeRaw();
};

// Reads the header of a replay file and walks its chunks without
// unpacking them: for the list of recent replays.
struct ReplaySummary {
  ReplayHeader header;
  std::int32_t level = 0;    // reached by the last whole chunk
  std::uint64_t chunks = 0;  // whole chunks
  bool whole = true;         // no cut or damage found
};
std::optional<ReplaySummary> summarize(std::span<const std::uint8_t> bytes);

}  // namespace replay
