#include "replay/ReplayRecorder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/files/Deflate.h"

namespace replay {

namespace {
using Clock = std::chrono::steady_clock;
std::uint64_t nanosSince(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start)
          .count());
}
}  // namespace

// Squeezes the chunks in the order they close, one deflate stream, beside
// the frames: the flush that ends a block costs more than a frame may.
constexpr std::chrono::milliseconds SQUEEZE_EVERY{50};

struct ReplayRecorder::Squeezer {
  std::mutex mutex;
  std::condition_variable wake, idle;
  std::deque<std::pair<std::vector<std::uint8_t>, std::int32_t>> todo;
  std::deque<std::vector<std::uint8_t>> done;  // framed, not yet collected
  std::atomic<std::size_t> made{0};            // chunks framed so far
  bool busy = false;
  bool hurry = false;  // someone waits for every chunk closed
  bool stop = false;
  platform::StreamDeflater deflater;
  std::thread thread;

  Squeezer() : thread([this] { loop(); }) {}
  ~Squeezer() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_all();
    thread.join();
  }

  // Woken only to hurry or to stop; otherwise it looks for closed chunks
  // every SQUEEZE_EVERY, so that closing one costs a frame no system call.
  void loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait_for(lock, SQUEEZE_EVERY, [&] { return stop || hurry; });
      if (stop) return;
      hurry = false;
      while (!todo.empty()) {
        auto [raw, level] = std::move(todo.front());
        todo.pop_front();
        busy = true;
        lock.unlock();
        std::vector<std::uint8_t> chunk =
            encodeChunk(deflater.block(raw), level);
        lock.lock();
        done.push_back(std::move(chunk));
        made.fetch_add(1, std::memory_order_release);
        busy = false;
      }
      idle.notify_all();
    }
  }
};

ReplayRecorder::ReplayRecorder(ReplayHeader header)
    : header_(std::move(header)),
      headerBytes_(encodeHeader(header_)),
      codec_(FrameCodec::startOf(header_)),
      // Its thread starts with the match (starting one costs more than a
      // frame may) and ends when the match is finished: a recorder kept
      // afterwards, or a process forked then, has none.
      squeezer_(std::make_unique<Squeezer>()) {}

// The chunks closed are written; the one still open is lost, as in a crash.
ReplayRecorder::~ReplayRecorder() { waitForFile(); }

void ReplayRecorder::collect() {
  if (!squeezer_ ||
      squeezer_->made.load(std::memory_order_acquire) == chunks_.size()) {
    return;
  }
  std::deque<std::vector<std::uint8_t>> made;
  {
    std::lock_guard lock(squeezer_->mutex);
    made.swap(squeezer_->done);
  }
  for (auto& chunk : made) {
    chunks_.push_back(std::move(chunk));
    write(chunks_.back());
  }
}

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
  collect();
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
  {
    std::lock_guard lock(squeezer_->mutex);
    squeezer_->todo.emplace_back(open_, level);
  }
  ++closedChunks_;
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
  squeezer_.reset();
  file_.reset();
}

void ReplayRecorder::waitForFile() {
  if (squeezer_) {
    std::unique_lock lock(squeezer_->mutex);
    squeezer_->hurry = true;
    squeezer_->wake.notify_all();
    squeezer_->idle.wait(
        lock, [&] { return squeezer_->todo.empty() && !squeezer_->busy; });
  }
  collect();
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
