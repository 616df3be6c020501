/*
 * Plays a match streamed by another machine. Each call of frame() first drains the link, passing
 * replay bytes and counted frames to the reader, and then plays the frames that are due. The
 * replay's header moves the phase on to watching and starts a recording; counted frames are
 * accepted from then on, and once they have begun, raw bytes no longer are. Every ending goes
 * through finish(), which acts once, so the first reason found is the one reported.
 */
#include "network/NetWatch.h"

#include <chrono>
#include <cstdio>

#include "core/GameState.h"
#include "core/Services.h"
#include "network/EndTexts.h"
#include "network/NetMessage.h"
#include "replay/ReplayFolder.h"

using namespace platform::net;
using namespace netplay;

NetWatch::NetWatch(std::unique_ptr<NetLink> link,
                   std::function<void()> playScreens,
                   std::function<std::uint64_t()> now)
    : link_(std::move(link)),
      now_(std::move(now)),
      player_(std::move(playScreens)) {
  // The connect deadline runs from construction, not from the first pass.
  startedAt_ = now_();
}

NetWatch::~NetWatch() {
  if (phase_ != Phase::OVER) finish(End::LEFT);
}

void NetWatch::bad() {
  // The count is never set back, so the twentieth bad packet of the whole session ends it, even
  // with good ones in between.
  if (++badPackets_ >= BAD_PACKET_LIMIT) finish(End::BAD);
}

void NetWatch::receive(const NetEvent& event) {
  switch (event.kind) {
    case NetEvent::Kind::CONNECTED:
      if (phase_ == Phase::CONNECTING) phase_ = Phase::WAITING;
      return;
    case NetEvent::Kind::DISCONNECTED: {
      // The kind sits in the lowest GOODBYE_KIND_BITS bits; the two tests below compare the whole
      // reason instead.
      const std::uint32_t kind = event.reason & ((1u << GOODBYE_KIND_BITS) - 1);
      if (event.reason == GOODBYE_WATCHERS_FULL) return finish(End::FULL);
      if (event.reason == GOODBYE_TOO_SLOW) return finish(End::TOO_SLOW);
      if (phase_ == Phase::CONNECTING) return finish(End::NO_ANSWER);
      // The frames that came are still played; then the end shows.
      hostGone_ = true;
      goodbye_ = kind;
      return;
    }
    case NetEvent::Kind::RECEIVED:
      take(event.bytes);
      return;
  }
}

void NetWatch::take(std::span<const std::uint8_t> bytes) {
  const std::optional<Message> message = decode(bytes);
  if (!message) return bad();
  // A gap or a repeat ends the watch: with 1000 bytes taken, only offset 1000 is accepted next.
  if (const auto* m = std::get_if<WatchBytes>(message.operator->())) {
    // In order, after the newest frames never, and never beyond a replay
    // file's size.
    if (m->offset != bytesTaken_ || nextFrame_ ||
        bytesTaken_ + m->bytes.size() > replay::MAX_REPLAY_BYTES) {
      return finish(End::BAD);
    }
    reader_.feed(m->bytes);
    bytesTaken_ += m->bytes.size();
    // Bytes that are no replay are not waited on for more.
    if (reader_.problem() != replay::ReplayReader::Problem::NONE) {
      return finish(End::BAD);
    }
    // The header may be spread over several packets; the one that completes it starts the playing.
    if (phase_ != Phase::WATCHING && reader_.header()) startWatching();
    return;
  }
  if (const auto* m = std::get_if<WatchFrames>(message.operator->())) {
    // The first batch may begin at any number, later ones must follow on: after first 500 with
    // count 3, only 503 is accepted.
    if (phase_ != Phase::WATCHING || (nextFrame_ && m->first != *nextFrame_) ||
        reader_.framesAhead() + m->count > MAX_AHEAD) {
      return finish(End::BAD);
    }
    if (!reader_.feedFrames(m->bytes, m->count)) return finish(End::BAD);
    nextFrame_ = std::uint64_t{m->first} + m->count;
    return;
  }
  if (const auto* m = std::get_if<WatchEnd>(message.operator->())) {
    // frame() asks only whether this is set: a lost link then counts as a normal end.
    endFrames_ = m->frames;
    return;
  }
  // How many watch: nothing for a watcher to show.
  if (std::holds_alternative<Watchers>(*message)) return;
  // A message that decodes but is not meant for a watcher counts as a bad packet.
  bad();
}

void NetWatch::startWatching() {
  const replay::ReplayHeader& header = *reader_.header();
  const std::string ours = replay::headerOfMatch(true).gameVersion;
  if (header.gameVersion != ours) {
    // Must be stored before finish(), which builds its message from it.
    otherVersion_ = header.gameVersion;
    return finish(End::VERSION);
  }
  phase_ = Phase::WATCHING;
  player_.begin(header);
  // This machine keeps the match it watched.
  recorder_ = std::make_unique<replay::ReplayRecorder>(header);
  recorder_->writeTo(replay::newReplayFile(header));
  // The player gets a plain pointer; the recorder stays owned here and is closed in finish().
  player_.recordInto(recorder_.get());
}

bool NetWatch::playOne(bool drawn) {
  std::optional<replay::ReplayFrame> frame = reader_.next();
  if (!frame) return false;
  // A frame played to catch up is not drawn (unless drawing is off anyway).
  const bool drawing = gfx().drawingEnabled();
  gfx().setDrawingEnabled(drawing && drawn);
  const bool same = player_.play(*frame);
  gfx().setDrawingEnabled(drawing);
  // Runs before the checks below, so the observer also sees the frame that ends the watch.
  if (observer_) observer_();
  if (!same) {
    finish(End::DESYNC);
    return false;
  }
  if (match.screenState == MENU) {
    // "Zum Menu": the match ended here.
    finish(End::ENDED);
    return false;
  }
  return true;
}

int NetWatch::frame() {
  NetEvent event;
  while (phase_ != Phase::OVER && link_ && link_->poll(event)) receive(event);
  if (phase_ == Phase::OVER) return 0;
  if (phase_ == Phase::CONNECTING &&
      now_() - startedAt_ >= CONNECT_DEADLINE_MS) {
    finish(End::NO_ANSWER);
    return 0;
  }
  if (phase_ != Phase::WATCHING) {
    // Nothing was started, so there are no frames left to play out.
    if (hostGone_) finish(End::LOST);
    return 0;
  }
  if (reader_.problem() != replay::ReplayReader::Problem::NONE) {
    finish(End::BAD);
    return 0;
  }
  int played = 0;
  const std::size_t ahead = reader_.framesAhead();
  // With 100 frames held, the loop below plays undrawn until 8 are left or the time is up. With 50
  // it is skipped and two frames are drawn, which shrinks the backlog gradually.
  catchingUp_ = ahead > CATCH_UP_AFTER;
  if (catchingUp_) {
    // Far behind (joined late): the frames so far without drawing, a
    // pass's share of time at a time; the last one of the pass drawn.
    const auto start = std::chrono::steady_clock::now();
    while (reader_.framesAhead() > LIVE_BUFFER) {
      const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
      // Tested before each frame, so a pass can overrun by the length of one frame.
      if (static_cast<std::uint64_t>(spent) >= CATCH_UP_NANOS) break;
      if (!playOne(false)) return played;
      ++played;
    }
  }
  // Counted again after catching up: if time ran out above, more than 8 are left and two are
  // drawn.
  const int drawn = reader_.framesAhead() > LIVE_BUFFER ? 2 : 1;
  for (int i = 0; i < drawn; ++i) {
    if (!playOne(true)) break;
    ++played;
  }
  if (played == 0 && hostGone_ && phase_ != Phase::OVER) {
    // Every frame that came is played.
    finish(goodbye_ == GOODBYE_LEFT || endFrames_ ? End::ENDED : End::LOST);
  }
  return played;
}

void NetWatch::finish(End end) {
  // Keeps the first reason, and lets the destructor and quit() come after an earlier end without
  // closing anything twice.
  if (phase_ == Phase::OVER) return;
  phase_ = Phase::OVER;
  end_ = end;
  if (link_) link_->close(end == End::LEFT ? GOODBYE_LEFT : GOODBYE_SILENT);
  // Still empty when the watch ended before the header was accepted.
  if (recorder_) recorder_->finish(match.level);
  player_.finish();
  const std::string message = endMessage();
  if (!message.empty()) std::fprintf(stderr, "vortanox: %s\n", message.c_str());
}

std::string NetWatch::endMessage() const {
  switch (end_) {
    case End::NONE:
    case End::LEFT:
      return {};
    case End::ENDED:
      return end_texts::ENDED;
    case End::NO_ANSWER:
      return end_texts::NO_ANSWER;
    case End::FULL:
      return "Diesem Spiel sehen schon " + std::to_string(MAX_WATCHERS) +
             " Leute zu";
    case End::TOO_SLOW:
      return "Zuschauen beendet: die Verbindung ist zu langsam";
    case End::LOST:
      return end_texts::LOST;
    case End::VERSION:
      return "Das Spiel läuft in Vortanox " + otherVersion_ +
             ", dieses ist eine andere Version: sie passen nicht zusammen";
    case End::BAD:
      return end_texts::BAD_PACKETS;
    case End::DESYNC:
      return "Die Wiederholung weicht nach Bild " +
             std::to_string(player_.framesPlayed()) +
             " vom Spiel ab; Zuschauen beendet";
  }
  return {};
}
