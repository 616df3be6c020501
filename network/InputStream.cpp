/*
 * Numbers input frames and carries them across a link that may lose, repeat or reorder packets.
 * The sending half queues recent frames up to next_ - 1 and cuts each packet from the queue's
 * tail. The receiving half sorts arrivals by frame number and releases only frame next_.
 */
#include "network/InputStream.h"

#include <algorithm>
#include <utility>

namespace netplay {

Frames StreamSender::add(std::vector<NetInput> inputs) {
  history_.push_back(std::move(inputs));
  if (history_.size() > HISTORY) history_.pop_front();
  ++next_;
  const std::size_t count =
      std::min<std::size_t>(history_.size(), MAX_FRAMES_PER_PACKET);
  Frames packet;
  packet.first = next_ - static_cast<std::uint32_t>(count);
  packet.frames.assign(history_.end() - static_cast<std::ptrdiff_t>(count),
                       history_.end());
  return packet;
}

std::optional<std::vector<Frames>> StreamSender::resend(
    std::uint32_t from) const {
  // The history has no holes, so frame - oldest indexes it: with next_ 1000 and 600 kept, frame
  // 400 is at 0. Asking from next_ gives an empty list, not nullopt.
  const std::uint32_t oldest =
      next_ - static_cast<std::uint32_t>(history_.size());
  if (from < oldest) return std::nullopt;
  std::vector<Frames> packets;
  for (std::uint32_t frame = from; frame < next_;) {
    Frames packet;
    packet.first = frame;
    for (; frame < next_ && packet.frames.size() < MAX_FRAMES_PER_PACKET;
         ++frame) {
      packet.frames.push_back(history_[frame - oldest]);
    }
    packets.push_back(std::move(packet));
  }
  return packets;
}

bool StreamReceiver::take(const Frames& packet) {
  const std::uint32_t count = static_cast<std::uint32_t>(packet.frames.size());
  // Frame numbers count on for days without wrapping (2^32 frames are two
  // years); a packet whose numbers wrap is malformed.
  if (count > 0 && packet.first > UINT32_MAX - (count - 1)) return false;
  // With next_ at 100, a packet ending at frame 699 is taken, one ending at 700 refused whole.
  if (count > 0 && packet.first + (count - 1) >= next_ + BUFFER_LIMIT) {
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t frame = packet.first + i;
    if (frame < next_) continue;  // played already
    // A repeated frame keeps its first copy.
    held_.try_emplace(frame, packet.frames[i]);
  }
  return true;
}

std::size_t StreamReceiver::ready() const {
  std::size_t count = 0;
  // Stops at the first hole: with next_ 10 and frames 10, 11 and 13 held, the count is 2.
  for (auto it = held_.find(next_);
       it != held_.end() && it->first == next_ + count; ++it) {
    ++count;
  }
  return count;
}

int StreamReceiver::framesToPlay() const {
  const std::size_t count = ready();
  if (count == 0) return 0;
  return count > CATCH_UP_AFTER ? 2 : 1;
}

std::optional<std::vector<NetInput>> StreamReceiver::next() {
  auto it = held_.find(next_);
  if (it == held_.end()) return std::nullopt;
  std::vector<NetInput> inputs = std::move(it->second);
  held_.erase(it);
  ++next_;
  return inputs;
}

}  // namespace netplay
