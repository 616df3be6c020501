#pragma once
// A file written as it grows (a replay while its match is played), and the
// folder it lives in. Each append goes to the system at once, so a crash
// of the program keeps everything appended before it.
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
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  // All the bytes, or false with `error` (a full disk); what was written
  // of them stays.
  bool append(std::span<const std::uint8_t> bytes, std::string& error);
  const std::string& path() const { return path_; }

 private:
  AppendFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// The regular files in the folder (names only, unsorted); empty when the
// folder cannot be read.
std::vector<std::string> filesInFolder(const std::string& folder);
// Creates the folder (its parent must exist) unless it is there already;
// false with `error` when it cannot.
bool makeFolder(const std::string& folder, std::string& error);
bool removeFile(const std::string& path);

}  // namespace platform
