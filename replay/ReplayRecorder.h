#pragma once
// Writes a match as it is played: the header once the first frame begins,
// then a chunk a second. The bytes stay in memory too (a few kilobytes a
// minute), for the machines that join a network match to watch it. A
// chunk is squeezed by a thread of the recorder's own, beside the frames:
// it joins chunks() a moment after the frame that closed it.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/AppendFile.h"
#include "replay/ReplayFormat.h"

namespace replay {

class ReplayRecorder {
 public:
  explicit ReplayRecorder(ReplayHeader header);
  ~ReplayRecorder();
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;
  // The file the replay goes to as it is made (none: memory only). A
  // write that fails costs one message on stderr; the match goes on and
  // the file keeps what was written.
  void writeTo(std::unique_ptr<platform::AppendFile> file);

  // A new seed, drawn before the next frame.
  void reseed(std::uint64_t seed) { reseed_ = seed; }
  // The next frame, about to run: its clock and the input it reads.
  void beginFrame(std::int64_t clock,
                  std::vector<platform::InputRecord> records);
  // The frame ran and reached `level`; `checksum` gives the state's
  // checksum, asked for only after every CHECK_EVERY-th frame.
  void endFrame(std::int32_t level,
                const std::function<std::uint32_t()>& checksum);
  // The match is over: the frames of the chunk begun are written.
  void finish(std::int32_t level);
  // Waits until the whole chunks so far are squeezed, in chunks() and in
  // the file (the squeezer and the writer work beside the frames).
  void waitForFile();
  // A chunk closed but not yet in chunks().
  bool chunkPending() const { return closedChunks_ != chunks_.size(); }

  const ReplayHeader& header() const { return header_; }
  const std::vector<std::uint8_t>& headerBytes() const { return headerBytes_; }
  // Whole chunks, as the file holds them.
  const std::deque<std::vector<std::uint8_t>>& chunks() const {
    return chunks_;
  }
  // Frames recorded, and the first frame of the chunk not yet closed.
  std::uint64_t frames() const { return frames_; }
  std::uint64_t openChunkStart() const { return frames_ - openCount_; }
  // The encoded bytes of frames [from, frames()) (see encodeFrame), from
  // the chunk not yet whole or the one before it; nothing when `from` is
  // older.
  std::optional<std::vector<std::uint8_t>> frameBytes(
      std::uint64_t from) const {
    return frameBytes(from, frames_);
  }
  // The same for frames [from, to).
  std::optional<std::vector<std::uint8_t>> frameBytes(std::uint64_t from,
                                                      std::uint64_t to) const;
  bool finished() const { return finished_; }
  // The nanoseconds this recorder spent in its busiest frame (encoding,
  // squeezing and writing).
  std::uint64_t worstFrameNanos() const { return worstNanos_; }
  std::uint64_t totalNanos() const { return totalNanos_; }
  std::uint64_t bytesWritten() const { return bytesWritten_; }

 private:
  void closeChunk(std::int32_t level);
  // Takes the chunks squeezed since (done at each frame's start).
  void collect();
  void write(const std::vector<std::uint8_t>& bytes);
  // A write failed: said once, and nothing more is written.
  void giveUpFile(const std::string& error);

  struct Squeezer;
  ReplayHeader header_;
  std::vector<std::uint8_t> headerBytes_;
  FrameCodec codec_;
  std::unique_ptr<Squeezer> squeezer_;
  std::size_t closedChunks_ = 0;
  std::unique_ptr<platform::AppendFile> file_;
  std::optional<std::uint64_t> reseed_;
  std::optional<ReplayFrame> frame_;  // begun, not yet ended
  // A deque: growing never moves the chunks kept (a frame that did would
  // pay for a whole match's).
  std::deque<std::vector<std::uint8_t>> chunks_;
  // The frames of the open chunk and of the one before, encoded, with
  // where each frame starts.
  std::vector<std::uint8_t> open_, previous_;
  std::vector<std::size_t> openStarts_, previousStarts_;
  std::uint32_t openCount_ = 0;
  std::uint64_t frames_ = 0;
  bool finished_ = false;
  std::uint64_t worstNanos_ = 0, totalNanos_ = 0, bytesWritten_ = 0;
  std::uint64_t frameNanos_ = 0;
};

}  // namespace replay
