#include "replay/ReplayRecorder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace replay {

namespace {
using Clock = std::chrono::steady_clock;
std::uint64_t nanosSince(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start)
          .count());
}
}  // namespace

ReplayRecorder::ReplayRecorder(ReplayHeader header)
    : header_(std::move(header)),
      headerBytes_(encodeHeader(header_)),
      codec_(FrameCodec::startOf(header_)) {}

void ReplayRecorder::writeTo(std::unique_ptr<platform::AppendFile> file) {
  file_ = std::move(file);
  if (!file_) return;
  // Whatever was made before the file came, in the file at once: from
  // its first moment it reads as a replay (the match's start already pays
  // for creating it).
  write(headerBytes_);
  for (const auto& chunk : chunks_) write(chunk);
  waitForFile();
}

void ReplayRecorder::write(const std::vector<std::uint8_t>& bytes) {
  if (!file_) return;
  std::string error;
  if (!file_->append(bytes, error)) return giveUpFile(error);
  bytesWritten_ += bytes.size();
}

void ReplayRecorder::giveUpFile(const std::string& error) {
  std::fprintf(stderr, "vortanox: the replay is not written on: %s\n",
               error.c_str());
  file_.reset();
}

void ReplayRecorder::beginFrame(std::int64_t clock,
                                std::vector<platform::InputRecord> records) {
  if (finished_) return;
  const auto start = Clock::now();
  frame_.emplace();
  frame_->clock = clock;
  frame_->records = std::move(records);
  frame_->reseed = std::exchange(reseed_, std::nullopt);
  frameNanos_ = nanosSince(start);
}

void ReplayRecorder::endFrame(std::int32_t level,
                              const std::function<std::uint32_t()>& checksum) {
  if (finished_ || !frame_) return;
  const auto start = Clock::now();
  ++frames_;
  // The checksum itself is the game's cost, not the recorder's.
  const bool checked = frames_ % CHECK_EVERY == 0;
  if (checked) frame_->checksum = checksum();
  const auto encodeStart = Clock::now();
  openStarts_.push_back(open_.size());
  encodeFrame(codec_, *frame_, open_);
  // Squeezed as it comes: the chunk's end has little left to do.
  deflater_.add(std::span(open_).subspan(openStarts_.back()));
  ++openCount_;
  frame_.reset();
  if (openCount_ == CHUNK_FRAMES) closeChunk(level);
  const std::uint64_t spent =
      frameNanos_ + nanosSince(checked ? encodeStart : start);
  totalNanos_ += spent;
  worstNanos_ = std::max(worstNanos_, spent);
}

void ReplayRecorder::closeChunk(std::int32_t level) {
  if (openCount_ == 0) return;
  chunks_.push_back(encodeChunk(deflater_.endBlock(), level));
  write(chunks_.back());
  previous_ = std::move(open_);
  previousStarts_ = std::move(openStarts_);
  open_.clear();
  openStarts_.clear();
  openCount_ = 0;
}

void ReplayRecorder::finish(std::int32_t level) {
  if (finished_) return;
  closeChunk(level);
  finished_ = true;
  // Everything written before the program may end.
  waitForFile();
  file_.reset();
}

void ReplayRecorder::waitForFile() {
  std::string error;
  if (file_ && !file_->drain(error)) giveUpFile(error);
}

std::optional<std::vector<std::uint8_t>> ReplayRecorder::frameBytes(
    std::uint64_t from, std::uint64_t to) const {
  if (from > to || to > frames_) return std::nullopt;
  const std::uint64_t openStart = openChunkStart();
  const std::uint64_t previousStart = openStart - previousStarts_.size();
  if (from < previousStart) return std::nullopt;
  // Where frame f starts in the previous chunk's bytes followed by the
  // open one's.
  auto bytesOf = [&](std::uint64_t f, std::vector<std::uint8_t>& out,
                     std::uint64_t end) {
    const bool inOpen = f >= openStart;
    const auto& bytes = inOpen ? open_ : previous_;
    const auto& starts = inOpen ? openStarts_ : previousStarts_;
    const std::uint64_t first = inOpen ? openStart : previousStart;
    const std::uint64_t stop =
        std::min<std::uint64_t>(end, first + starts.size());
    const std::size_t a = starts[f - first];
    const std::size_t b =
        stop == first + starts.size() ? bytes.size() : starts[stop - first];
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(a),
               bytes.begin() + static_cast<std::ptrdiff_t>(b));
    return stop;
  };
  std::vector<std::uint8_t> out;
  std::uint64_t f = from;
  while (f < to) f = bytesOf(f, out, to);
  return out;
}

}  // namespace replay
