#pragma once
// A file written as it grows (a replay while its match is played), and the
// folder it lives in. Appends are written by a thread of the file's own,
// within WRITE_EVERY, so that a slow disk never holds up a frame and a
// crash of the program keeps what was appended a moment before it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

class AppendFile {
 public:
  // Creates the file; never opens one that exists (nor a link in its
  // place). Null with `error` (the path and the system's reason) when it
  // cannot.
  static std::unique_ptr<AppendFile> create(const std::string& path,
                                            std::string& error);
  // Writes what is still waiting (for at most DRAIN_LIMIT), then closes.
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  static constexpr std::chrono::milliseconds DRAIN_LIMIT{2000};
  static constexpr std::chrono::milliseconds WRITE_EVERY{100};
  // Queues the bytes for the writer; false with `error` once a write has
  // failed (a full disk): nothing is written after that, and what was
  // written before stays.
  bool append(std::span<const std::uint8_t> bytes, std::string& error);
  // Waits until everything queued is written (for at most DRAIN_LIMIT);
  // false with `error` when a write failed.
  bool drain(std::string& error);
  const std::string& path() const { return path_; }

 private:
  struct Writer;
  AppendFile(int fd, std::string path);
  std::string path_;
  std::unique_ptr<Writer> writer_;
};

// The regular files in the folder (names only, unsorted); empty when the
// folder cannot be read.
std::vector<std::string> filesInFolder(const std::string& folder);
// Creates the folder (its parent must exist) unless it is there already;
// false with `error` when it cannot.
bool makeFolder(const std::string& folder, std::string& error);
bool removeFile(const std::string& path);

}  // namespace platform
