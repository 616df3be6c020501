/*
 * Keeps replay files in a folder under one shared path; while that is empty, nothing is written or
 * listed. Starting a file makes the folder, removes the oldest names to make room and then creates
 * one named by the match's date. Listing walks the same sorted names backwards and summarizes each
 * file. Both take a file's age from its name alone, so the date format and the sorting belong
 * together.
 */
#include "replay/ReplayFolder.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/files/Files.h"

namespace replay {

namespace {

std::string& folder() {
  static std::string path;
  return path;
}

// Strictly longer than the suffix, so a file named only ".vtxr" is no replay and is neither listed
// nor removed.
bool isReplayName(const std::string& name) {
  const std::string suffix = REPLAY_SUFFIX;
  return name.size() > suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Oldest first: the names begin with the date.
std::vector<std::string> replayNames() {
  std::vector<std::string> names;
  for (std::string& name : platform::filesInFolder(folder())) {
    if (isReplayName(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// UTC with fixed-width fields, largest unit first, so text order is time order: 0 gives
// "1970-01-01_00-00-00".
std::string dateName(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &utc);
  return text;
}

}  // namespace

void setReplayFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  folder() = std::move(path);
}

const std::string& replayFolder() { return folder(); }

std::unique_ptr<platform::AppendFile> newReplayFile(
    const ReplayHeader& header) {
  if (folder().empty()) return nullptr;
  std::string error;
  if (!platform::makeFolder(folder(), error)) {
    std::fprintf(stderr, "vortanox: no replay is written: %s\n", error.c_str());
    return nullptr;
  }
  // The newest KEPT_REPLAYS, this one among them.
  std::vector<std::string> names = replayNames();
  // With 50 files one goes and 49 stay, leaving room for the new one. The name leaves the list
  // whether or not the removal worked, so the loop ends.
  while (names.size() + 1 > KEPT_REPLAYS) {
    platform::removeFile(folder() + "/" + names.front());
    names.erase(names.begin());
  }
  const std::string base = folder() + "/" + dateName(header.date);
  // Two matches begun in one second get a number each.
  for (int n = 0; n < 100; ++n) {
    // The second file of one second ends in "_1.vtxr" and sorts after the plain name, since '.'
    // comes before '_'.
    const std::string path =
        base + (n == 0 ? "" : "_" + std::to_string(n)) + REPLAY_SUFFIX;
    if (platform::pathExists(path)) continue;
    auto file = platform::AppendFile::create(path, error);
    if (file) return file;
    break;
  }
  std::fprintf(stderr, "vortanox: no replay is written: %s\n",
               error.empty() ? base.c_str() : error.c_str());
  return nullptr;
}

bool readReplayFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                    std::string& error) {
  std::string content;
  switch (platform::readFile(path, content, MAX_REPLAY_BYTES)) {
    case platform::ReadResult::OK:
      break;
    case platform::ReadResult::MISSING:
      error = "Aufzeichnung nicht gefunden: " + path;
      return false;
    case platform::ReadResult::UNREADABLE:
      error = "Aufzeichnung nicht lesbar: " + path;
      return false;
  }
  bytes.assign(content.begin(), content.end());
  return true;
}

std::vector<RecentReplay> recentReplays() {
  std::vector<RecentReplay> list;
  if (folder().empty()) return list;
  std::vector<std::string> names = replayNames();
  std::reverse(names.begin(), names.end());
  for (const std::string& name : names) {
    if (list.size() == KEPT_REPLAYS) break;
    const std::string path = folder() + "/" + name;
    std::vector<std::uint8_t> bytes;
    std::string error;
    // A file that fails here or in summarize is passed over without a message and takes no place
    // in the count.
    if (!readReplayFile(path, bytes, error)) continue;
    if (auto summary = summarize(bytes)) {
      list.push_back({path, std::move(*summary)});
    }
  }
  return list;
}

}  // namespace replay
