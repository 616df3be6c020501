#include "platform/files/Files.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace platform {

namespace {
// Read by the replay's writer thread too.
std::atomic<WriteStep> faultStep = WriteStep::NONE;
std::atomic<int> faultError = 0;

// True (with errno set) when the injected fault is at this step.
bool faulted(WriteStep step) {
  if (faultStep != step) return false;
  errno = faultError;
  return true;
}
}  // namespace

bool writeFaulted() { return faulted(WriteStep::WRITE); }

void injectWriteFault(WriteStep step, int error) {
  faultStep = step;
  faultError = error;
}

ReadResult readFile(const std::string& path, std::string& bytes,
                    std::size_t maxBytes) {
  // O_NONBLOCK: opening a pipe without a writer must not hang.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return errno == ENOENT ? ReadResult::MISSING : ReadResult::UNREADABLE;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return ReadResult::UNREADABLE;
  }
  std::string content;
  char buffer[4096];
  while (content.size() < maxBytes) {
    std::size_t want = std::min(sizeof buffer, maxBytes - content.size());
    ssize_t n = ::read(fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return ReadResult::UNREADABLE;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  bytes = std::move(content);
  return ReadResult::OK;
}

std::string followLinks(const std::string& path) {
  std::string current = path;
  // As many links as the system itself follows before giving up.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return current;
    }
    std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
    ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return current;
    target.resize(static_cast<std::size_t>(n));
    if (target.empty() || target.front() != '/') {
      auto slash = current.find_last_of('/');
      if (slash != std::string::npos) {
        target = current.substr(0, slash + 1) + target;
      }
    }
    current = target;
  }
  return current;
}

bool writeFileAtomically(const std::string& linkedPath,
                         const std::string& bytes, std::string& error) {
  // A symbolic link stays a link: the file it points to is replaced.
  const std::string path = followLinks(linkedPath);
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  if (exists && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    error = path + ": the file is read-only";
    return false;
  }
  std::string temp = path + ".tmp";
  int fd = faulted(WriteStep::OPEN)
               ? -1
               : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                        0644);
  if (fd < 0) {
    error = temp + ": " + std::strerror(errno);
    return false;
  }
  // The new file keeps the old one's permissions (a private file stays
  // private).
  if (exists) ::fchmod(fd, info.st_mode & 07777);
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = faulted(WriteStep::WRITE) ? -1
                                          : ::write(fd, bytes.data() + written,
                                                    bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  bool ok =
      written == bytes.size() && !faulted(WriteStep::SYNC) && ::fsync(fd) == 0;
  int savedErrno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (ok && faultStep == WriteStep::KILL_BEFORE_RENAME) ::raise(SIGKILL);
  if (ok && (faulted(WriteStep::RENAME) ||
             ::rename(temp.c_str(), path.c_str()) != 0)) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    error = path + ": " + std::strerror(savedErrno);
    return false;
  }
  // Make the rename itself durable.
  std::string folder = ".";
  if (auto slash = path.find_last_of('/'); slash != std::string::npos) {
    folder = slash == 0 ? "/" : path.substr(0, slash);
  }
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool pathExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool folderWritable(const std::string& folder) {
  // Probe with a real file: permission bits say nothing for root or for a
  // read-only mount.
  std::string probe = folder + "/.write-test-" + std::to_string(::getpid());
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

std::string userDataFolder() {
  char* path = SDL_GetPrefPath("", "Vortanox");
  if (!path) return "";
  std::string result = path;
  SDL_free(path);
  return result;
}

namespace {
bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
}  // namespace

DataPlace findDataFolder(const std::string& programFolder,
                         const std::vector<std::string>& installed,
                         std::string& folder) {
  folder.clear();
  std::string base = programFolder;
  if (!base.empty() && base.back() != '/') base += '/';
  if (isFolder(base + "D")) {
    folder = base;
    return DataPlace::BESIDE_PROGRAM;
  }
  for (const std::string& candidate : installed) {
    if (candidate.empty()) continue;
    std::string path = candidate.front() == '/' ? candidate : base + candidate;
    if (path.back() != '/') path += '/';
    if (isFolder(path + "D")) {
      folder = path;
      return DataPlace::INSTALLED;
    }
  }
  return DataPlace::NONE;
}

DataPlace enterDataFolder(const std::vector<std::string>& installed) {
  // The program's real folder, symbolic links resolved: a link in
  // ~/bin or /usr/games still finds the data.
  char* base = SDL_GetBasePath();
  if (!base) return DataPlace::NONE;
  std::string folder;
  DataPlace place = findDataFolder(base, installed, folder);
  // Without a data folder anywhere, the program's folder: start-up then
  // names the first missing file relative to it.
  if (place == DataPlace::NONE) folder = base;
  SDL_free(base);
  if (::chdir(folder.c_str()) != 0) return DataPlace::NONE;
  return place;
}

}  // namespace platform
