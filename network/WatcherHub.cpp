#include "network/WatcherHub.h"

#include <algorithm>

#include "network/NetMessage.h"

using platform::net::Channel;
using platform::net::NetEvent;

void WatcherHub::receive(const NetEvent& event) {
  if (event.peer == 0 || event.peer > watchers_.size()) return;
  Watcher& w = watchers_[event.peer - 1];
  switch (event.kind) {
    case NetEvent::Kind::CONNECTED:
      w = Watcher{};
      w.present = true;
      w.tokens = BURST;
      ++stats_.joined;
      return;
    case NetEvent::Kind::DISCONNECTED:
      w = Watcher{};
      return;
    case NetEvent::Kind::RECEIVED:
      // A watcher has nothing to say; a few packets are forgiven.
      if (++w.packetsHeard > PACKETS_ALLOWED) {
        link_.dropWatcher(event.peer);
        w = Watcher{};
        ++stats_.droppedChatty;
      }
      return;
  }
}

std::size_t WatcherHub::count() const {
  return static_cast<std::size_t>(
      std::count_if(watchers_.begin(), watchers_.end(),
                    [](const Watcher& w) { return w.present; }));
}

void WatcherHub::send(std::uint32_t id, Watcher& w,
                      const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return;
  link_.sendTo(id, Channel::RELIABLE, bytes);
  w.tokens -= static_cast<double>(bytes.size() + PACKET_COST);
  stats_.bytesSent += bytes.size();
  ++stats_.packetsSent;
}

bool WatcherHub::sendBytes(std::uint32_t id, Watcher& w,
                           const replay::ReplayRecorder& recorder, bool all) {
  const auto& chunks = recorder.chunks();
  const auto partOf = [&](std::size_t k) -> const std::vector<std::uint8_t>& {
    return k == 0 ? recorder.headerBytes() : chunks[k - 1];
  };
  for (int packets = 0; all || packets < PACKETS_PER_PASS; ++packets) {
    if (w.part > chunks.size()) return true;
    // The parts follow one another in the file, so a packet carries as
    // many as fit: a chunk is a few dozen bytes, and a packet each would
    // spend most of a late watcher's budget on packet headers.
    std::size_t waiting = partOf(w.part).size() - w.within;
    for (std::size_t k = w.part + 1;
         k <= chunks.size() && waiting < netplay::MAX_WATCH_BYTES; ++k) {
      waiting += partOf(k).size();
    }
    const std::size_t length = std::min(netplay::MAX_WATCH_BYTES, waiting);
    // Sent only once the budget holds it whole.
    if (!all && w.tokens < static_cast<double>(length + PACKET_COST)) {
      return true;
    }
    netplay::WatchBytes message;
    message.offset = static_cast<std::uint32_t>(w.offset);
    while (message.bytes.size() < length) {
      const std::vector<std::uint8_t>& part = partOf(w.part);
      const std::size_t take =
          std::min(length - message.bytes.size(), part.size() - w.within);
      message.bytes.insert(
          message.bytes.end(),
          part.begin() + static_cast<std::ptrdiff_t>(w.within),
          part.begin() + static_cast<std::ptrdiff_t>(w.within + take));
      w.within += take;
      w.offset += take;
      if (w.within == part.size()) {
        ++w.part;
        w.within = 0;
      }
    }
    send(id, w, netplay::encode(message));
  }
  return true;
}

bool WatcherHub::sendFrames(std::uint32_t id, Watcher& w,
                            const replay::ReplayRecorder& recorder, bool all) {
  const std::uint64_t newest = recorder.frames();
  if (newest - w.nextFrame < (all ? 1 : LIVE_BATCH)) return true;
  std::uint64_t frame = w.nextFrame;
  for (int packets = 0; frame < newest && (all || packets < PACKETS_PER_PASS);
       ++packets) {
    if (!all && w.tokens < static_cast<double>(PACKET_COST)) break;
    netplay::WatchFrames message;
    message.first = static_cast<std::uint32_t>(frame);
    std::uint64_t last = frame;
    while (last < newest && last - frame < 65535) {
      // Frames older than the recorder keeps apart: too far behind.
      const auto one = recorder.frameBytes(last, last + 1);
      if (!one) return false;
      if (message.bytes.size() + one->size() > netplay::MAX_WATCH_BYTES) break;
      message.bytes.insert(message.bytes.end(), one->begin(), one->end());
      ++last;
    }
    // A frame longer than a packet cannot be sent as frames.
    if (last == frame) return false;
    message.count = static_cast<std::uint16_t>(last - frame);
    send(id, w, netplay::encode(message));
    frame = last;
  }
  w.nextFrame = frame;
  return true;
}

bool WatcherHub::serveOne(std::uint32_t id, Watcher& w,
                          const replay::ReplayRecorder& recorder, bool all) {
  if (!w.live) {
    if (!sendBytes(id, w, recorder, all)) return false;
    // Every whole chunk sent: from here on the newest frames one by one.
    if (w.part <= recorder.chunks().size()) return true;
    // A chunk still being squeezed comes as bytes first.
    if (recorder.chunkPending()) return true;
    w.live = true;
    w.nextFrame = recorder.openChunkStart();
  }
  return sendFrames(id, w, recorder, all);
}

void WatcherHub::serve(const replay::ReplayRecorder* recorder,
                       std::uint64_t nowMillis) {
  for (std::uint32_t id = 1; id <= watchers_.size(); ++id) {
    Watcher& w = watchers_[id - 1];
    if (!w.present) continue;
    const std::uint64_t elapsed =
        w.refilledAt == 0 ? 0 : nowMillis - w.refilledAt;
    w.refilledAt = nowMillis;
    w.tokens = std::min<double>(
        BURST,
        w.tokens + static_cast<double>(elapsed * BYTES_PER_SECOND) / 1000.0);
    if (link_.watcherBacklog(id) > MAX_BACKLOG ||
        (recorder && !serveOne(id, w, *recorder, false))) {
      link_.dropWatcher(id, netplay::GOODBYE_TOO_SLOW);
      w = Watcher{};
      ++stats_.droppedSlow;
    }
  }
}

void WatcherHub::farewell(const replay::ReplayRecorder& recorder) {
  for (std::uint32_t id = 1; id <= watchers_.size(); ++id) {
    Watcher& w = watchers_[id - 1];
    if (!w.present) continue;
    // The rest at once, unless that is more than a watcher may hold.
    std::size_t left = 0;
    if (!w.live) {
      left = recorder.headerBytes().size();
      for (const auto& chunk : recorder.chunks()) left += chunk.size();
      left -= std::min<std::size_t>(left, w.offset);
    }
    if (left > MAX_BACKLOG || !serveOne(id, w, recorder, true)) {
      link_.dropWatcher(id, netplay::GOODBYE_TOO_SLOW);
      w = Watcher{};
      ++stats_.droppedSlow;
      continue;
    }
    send(id, w,
         netplay::encode(
             netplay::WatchEnd{static_cast<std::uint32_t>(recorder.frames())}));
  }
}
