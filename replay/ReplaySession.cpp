/*
 * Plays back a recorded match and records the one being played, with one static record of state
 * for each. Opening checks the whole file first, then ends any recording and hands the header to a
 * new player. Each replayFrame pulls frames from the reader into that player until the bytes run
 * out, the state parts from the recording or the menu comes up, and each of these ends goes
 * through endWatching. For recording, recordFrameStart and recordFrameEnd must stand on either
 * side of the screen's frame. No recording begins while a replay plays.
 */
#include "replay/ReplaySession.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "core/Services.h"
#include "replay/ReplayFolder.h"
#include "replay/ReplayPlayer.h"
#include "replay/ReplayRecorder.h"
#include "replay/StateChecksum.h"

#ifndef VORTANOX_VERSION
#define VORTANOX_VERSION "0"
#endif

namespace replay {

namespace {

// A replay is being watched exactly while `player` is set. The two callbacks outlast single
// replays; `paused` and `speed` keep their last values until the next one opens.
struct Watching {
  std::function<void()> playScreens;
  std::function<void()> observer;
  std::unique_ptr<ReplayReader> reader;
  std::unique_ptr<ReplayPlayer> player;
  bool paused = false;
  int speed = 1;
  std::string marker;  // as last drawn
  ScreenState after = MENU;
  std::string notice;
  std::uint64_t noticeUntil = 0;
};

Watching& watching() {
  static Watching w;
  return w;
}

struct Recording {
  std::unique_ptr<ReplayRecorder> recorder;
  platform::InputState* tapped = nullptr;
  // The screen the last frame ran; -1 for none yet.
  std::int32_t lastScreen = -1;
};

Recording& recording() {
  static Recording r;
  return r;
}

std::uint64_t now() { return platform::backend().millis(); }

// The width the corner's dark ground has at least: the longest marker's.
constexpr float MARKER_WIDTH = 110.0f;

std::string frameWord(std::uint64_t frames) {
  return "Bild " + std::to_string(frames);
}

// Why a replay cannot be played at all; empty when it can.
std::string openingProblem(const ReplayReader& reader,
                           const std::string& name) {
  // Asked before the first frame is read, so a problem here means nothing can be played. One met
  // later, between frames, is worded by endNotice.
  switch (reader.problem()) {
    case ReplayReader::Problem::NONE:
      break;
    case ReplayReader::Problem::FOREIGN:
      return "Keine Vortanox-Aufzeichnung: " + name;
    case ReplayReader::Problem::FORMAT:
      return "Die Aufzeichnung " + name + " hat Format " +
             std::to_string(reader.format()) + ", dieses Spiel liest Format " +
             std::to_string(REPLAY_FORMAT);
    case ReplayReader::Problem::DAMAGED:
    case ReplayReader::Problem::CUT:
      return "Die Aufzeichnung " + name + " ist beschädigt";
  }
  if (!reader.header()) return "Die Aufzeichnung " + name + " ist leer";
  const std::string& version = reader.header()->gameVersion;
  // Compared as whole strings: even a slightly different version is refused, since playing back
  // runs the game's own code on the recorded input.
  if (version != VORTANOX_VERSION) {
    return "Die Aufzeichnung stammt von Vortanox " + version +
           ", dieses Spiel ist Version " + VORTANOX_VERSION +
           ": sie passen nicht zusammen";
  }
  return {};
}

// Also called with no replay open: the screen then stays as it is, but an earlier notice is still
// replaced.
void endWatching(const std::string& notice) {
  Watching& w = watching();
  if (w.player) {
    w.player->finish();
    // Set after finish(), so that w.after is the screen that stands in the end.
    match.screenState = w.after;
  }
  w.player.reset();
  w.reader.reset();
  w.notice = notice;
  // A notice set at 10000 ms shows until 15999; at 16000 replayNotice turns empty.
  w.noticeUntil = now() + NOTICE_MS;
  if (!notice.empty()) {
    std::fprintf(stderr, "vortanox: %s\n", notice.c_str());
  }
}

// The end of the bytes: a whole replay ends quietly, any other says where
// and why.
std::string endNotice(const ReplayReader& reader) {
  const std::string at = frameWord(reader.framesRead());
  switch (reader.problem()) {
    case ReplayReader::Problem::CUT:
      return "Die Aufzeichnung bricht nach " + at + " ab (der Rest fehlt)";
    case ReplayReader::Problem::DAMAGED:
      return "Die Aufzeichnung ist nach " + at + " beschädigt";
    default:
      return {};
  }
}

}  // namespace

// Must be called before a replay is opened: openBytes hands this function to each new player.
void setReplayScreens(std::function<void()> playScreens) {
  watching().playScreens = std::move(playScreens);
}

// Whatever can be refused is refused before anything changes, so a bad file leaves a running
// replay or recording as it was.
static bool openBytes(std::vector<std::uint8_t> bytes, std::string& error,
                      const std::string& name, ScreenState after) {
  auto reader = std::make_unique<ReplayReader>();
  reader->feed(bytes);
  reader->end();
  error = openingProblem(*reader, name);
  if (!error.empty()) return false;
  // Before begin(), because finishing the recording still reads match.level of the match being
  // left.
  finishRecording();
  Watching& w = watching();
  // A replay opened over another skips endWatching: the old one's `after` screen and notice must
  // not appear.
  if (w.player) w.player->finish();
  w.reader = std::move(reader);
  w.player = std::make_unique<ReplayPlayer>(w.playScreens);
  w.player->begin(*w.reader->header());
  w.paused = false;
  w.speed = 1;
  w.marker.clear();
  w.notice.clear();
  w.after = after;
  return true;
}

bool openReplayBytes(std::vector<std::uint8_t> bytes, std::string& error,
                     ScreenState after) {
  return openBytes(std::move(bytes), error, "", after);
}

bool openReplay(const std::string& path, std::string& error,
                ScreenState after) {
  std::vector<std::uint8_t> bytes;
  if (!readReplayFile(path, bytes, error)) return false;
  return openBytes(std::move(bytes), error, path, after);
}

void observeReplayFrames(std::function<void()> observer) {
  watching().observer = std::move(observer);
}

bool watchingReplay() { return watching().player != nullptr; }

void replayFrame(platform::InputState& viewer) {
  Watching& w = watching();
  if (!w.player) return;
  // Several hits within one pass toggle just once.
  if (viewer.keyHits(KEY_PAUSE) > 0) w.paused = !w.paused;
  for (int k = 0; k < 4; ++k) {
    // Key '3' has k = 2 and gives 1 << 2 = 4 frames a pass. With several keys hit, the highest
    // number wins.
    if (viewer.keyHits(KEY_SPEED_1 + k) > 0) w.speed = 1 << k;
  }
  const int step = viewer.keyHits(platform::vk::RIGHT) > 0 ? 1 : 0;
  // Paused, a pass plays one frame if the right arrow was hit and none otherwise; running, the
  // arrow changes nothing.
  const int frames = w.paused ? step : w.speed;
  for (int i = 0; i < frames; ++i) {
    std::optional<ReplayFrame> frame = w.reader->next();
    if (!frame) {
      // The message is built from the reader before endWatching destroys it. Both pointers are
      // null afterwards, so the loop has to be left at once.
      endWatching(endNotice(*w.reader));
      return;
    }
    const bool same = w.player->play(*frame);
    // Called before the result is looked at, so the observer also sees the frame that parted from
    // the recording.
    if (w.observer) w.observer();
    if (!same) {
      endWatching("Die Wiederholung weicht nach " +
                  frameWord(w.player->framesPlayed()) +
                  " vom aufgezeichneten Spiel ab; sie wurde beendet");
      return;
    }
    // The frame drew a new picture, so the marker has to be drawn again even if its text is
    // unchanged.
    w.marker.clear();
    // Checked after each frame: at 8× the rest of the pass is dropped, and endWatching puts
    // w.after in the menu's place.
    if (match.screenState == MENU) {
      // "Zum Menu": the match ended here.
      endWatching({});
      return;
    }
  }
}

void drawCornerMarker(const std::string& text) {
  constexpr float SCALE = 0.5f;
  const float width = gfx().textWidth(text) * SCALE;
  const float height = gfx().textHeight(text) * SCALE;
  // Opaque and wide enough for any of the markers, so that drawing one
  // over a standing picture leaves nothing of the one before.
  setDrawStyle(0, 1.0f, 0.0f);
  // A text 60 wide gets a ground of 110 + 8 = 118, one 120 wide gets 128; the 8 leaves 4 on either
  // side of the text.
  gfx().fillRect(0.0f, 0.0f, std::max(width, MARKER_WIDTH) + 8.0f,
                 height + 4.0f);
  setDrawStyle(255, SCALE, 0.0f);
  gfx().drawText(text, 4.0f, 2.0f);
  setDrawStyle(255, 1.0f, 0.0f);
}

void drawReplayMarker() {
  Watching& w = watching();
  if (!w.player) return;
  const std::string text =
      w.paused ? "Wiederholung: Pause"
               : "Wiederholung " + std::to_string(w.speed) + "\u00d7";
  // Drawn once over each picture: a standing one has it already.
  if (text == w.marker) return;
  drawCornerMarker(text);
  w.marker = text;
}

void closeReplay() { endWatching({}); }

std::string replayNotice() {
  const Watching& w = watching();
  if (w.notice.empty() || now() >= w.noticeUntil) return {};
  return w.notice;
}

std::uint64_t replayFramesPlayed() {
  const Watching& w = watching();
  return w.player ? w.player->framesPlayed() : 0;
}

int replaySpeed() { return watching().speed; }
bool replayPaused() { return watching().paused; }

void recordFrameStart() {
  Recording& r = recording();
  if (!r.recorder) {
    // A match begins where the menu's frame opened the planning screen.
    const bool begins = r.lastScreen == MENU && match.screenState == PLANNING;
    // Noted only while nothing is recorded. The menu's frame stores MENU; if it opened planning,
    // the next call finds MENU here and PLANNING in the match, and begins.
    r.lastScreen = match.screenState;
    if (!begins || watchingReplay()) return;
    // The match begins (the menu's frame set up level 1): from a known seed
    // and nothing left behind by earlier matches, as a replay sets it up.
    ReplayHeader header = headerOfMatch(false);
    header.seed = drawSeed();
    MatchState::resetLeftovers();
    seedRandom(header.seed);
    r.tapped = &input();
    // Taken before tapping starts: input that has already come is in the snapshot, and the records
    // carry on from there.
    header.input = r.tapped->snapshot();
    header.startClock = frameInput.frameMillis;
    r.recorder = std::make_unique<ReplayRecorder>(std::move(header));
    // `header` was moved into the recorder, so it is read back from there.
    r.recorder->writeTo(newReplayFile(r.recorder->header()));
    r.tapped->setTapping(true);
  }
  if (&input() != r.tapped) {
    // The input changed hands within a match (it never does): the replay
    // ends where it is still true.
    finishRecording();
    return;
  }
  r.recorder->beginFrame(frameInput.frameMillis, r.tapped->takeTapped());
}

void recordFrameEnd() {
  Recording& r = recording();
  if (!r.recorder) return;
  r.recorder->endFrame(match.level, [] { return stateChecksum(false); });
  // Tested after endFrame, so the frame that led back to the menu is still part of the recording.
  if (match.screenState == MENU) finishRecording();
}

void finishRecording() {
  Recording& r = recording();
  // Reset even with no recorder: a new recording needs a menu frame seen first.
  r.lastScreen = -1;
  if (!r.recorder) return;
  r.recorder->finish(match.level);
  if (r.tapped) r.tapped->setTapping(false);
  r.tapped = nullptr;
  r.recorder.reset();
}

bool recordingMatch() { return recording().recorder != nullptr; }

}  // namespace replay
