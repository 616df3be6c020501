#pragma once
// The stream of the leading game's inputs, frame by frame. The leader sends
// each frame's inputs with the frames before it again, so that a lost
// packet costs the follower no wait; the follower takes packets as they
// come (late, twice, out of order) and plays the frames in order, one a
// frame, two while it is behind.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "network/NetMessage.h"

namespace netplay {

class StreamSender {
 public:
  // Frames kept for a follower that lost some: as many as it may hold.
  static constexpr std::uint32_t HISTORY = 600;

  explicit StreamSender(std::uint32_t firstFrame) : next_(firstFrame) {}
  // The next frame's inputs (at most MAX_INPUTS_PER_FRAME); the packet to
  // send: that frame and up to MAX_FRAMES_PER_PACKET - 1 before it.
  Frames add(std::vector<NetInput> inputs);
  // The frames from `from` on, again, in packets; nothing when `from` is
  // older than the history (the follower cannot catch up any more).
  std::optional<std::vector<Frames>> resend(std::uint32_t from) const;
  std::uint32_t nextFrame() const { return next_; }

 private:
  std::uint32_t next_;
  std::deque<std::vector<NetInput>> history_;  // frames next_ - size on
};

class StreamReceiver {
 public:
  // Frames held ahead of the one to play at most; a packet beyond is
  // refused.
  static constexpr std::uint32_t BUFFER_LIMIT = StreamSender::HISTORY;
  // Frames ready in a row beyond which the follower plays two a frame.
  static constexpr std::size_t CATCH_UP_AFTER = 3;

  explicit StreamReceiver(std::uint32_t firstFrame) : next_(firstFrame) {}
  // Keeps the packet's frames not yet played; false (and nothing kept)
  // when it reaches beyond the buffer's limit.
  bool take(const Frames& packet);
  // How many frames to play in this frame: 0 while the next has not come,
  // 1, or 2 while more than CATCH_UP_AFTER are ready.
  int framesToPlay() const;
  // The next frame's inputs, once they have come; the frame is then played.
  std::optional<std::vector<NetInput>> next();
  std::uint32_t nextFrame() const { return next_; }
  // Frames ready in a row from the next one on.
  std::size_t ready() const;
  // The next frame is missing while later ones have come: more packets in
  // a row were lost than one repeats. Ask the leader to resend from
  // nextFrame().
  bool gap() const { return ready() == 0 && !held_.empty(); }
  // The newest frame held, if any.
  std::optional<std::uint32_t> lastHeld() const {
    if (held_.empty()) return std::nullopt;
    return held_.rbegin()->first;
  }

 private:
  std::uint32_t next_;
  std::map<std::uint32_t, std::vector<NetInput>> held_;
};

}  // namespace netplay
