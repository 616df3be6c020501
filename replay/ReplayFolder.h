#pragma once
// The folder of recent replays (replays/ in the per-user folder): a file a
// match, named by its date so that names sort as the matches were played;
// the newest KEPT_REPLAYS stay.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/AppendFile.h"
#include "replay/ReplayFormat.h"

namespace replay {

constexpr std::size_t KEPT_REPLAYS = 50;
constexpr const char* REPLAY_SUFFIX = ".vtxr";
// A replay file is never read beyond this.
constexpr std::size_t MAX_REPLAY_BYTES = 64 * 1024 * 1024;

// Where replays are written; empty (the default, for tests and tools):
// none are.
void setReplayFolder(std::string folder);
const std::string& replayFolder();

// A new file for the match of `header` in the folder, the oldest beyond
// KEPT_REPLAYS removed. Null when there is no folder; null with one
// message on stderr when it cannot be made.
std::unique_ptr<platform::AppendFile> newReplayFile(const ReplayHeader& header);

struct RecentReplay {
  std::string path;
  ReplaySummary summary;
};
// The replays in the folder that can be read, newest first.
std::vector<RecentReplay> recentReplays();

// Reads a replay file whole (at most MAX_REPLAY_BYTES); false with a
// message (German, naming the file) when it cannot be read.
bool readReplayFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                    std::string& error);

}  // namespace replay
