/*
 * Reads and replaces whole files, checks folders, and finds the folder with the program's data.
 * Failures come back as results rather than exceptions raised here, and entering the data folder
 * changes the working directory of the whole process, on which relative paths given to the other
 * functions then depend.
 */
#include "platform/Files.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {

ReadResult readFile(const std::string& path, std::string& bytes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Only a name that does not exist counts as missing; a refused permission, for instance, is
    // unreadable, so callers can tell the two apart.
    return errno == ENOENT ? ReadResult::MISSING : ReadResult::UNREADABLE;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReadResult::UNREADABLE;
  std::ostringstream content;
  content << in.rdbuf();
  // Only the input is tested: copying an empty file sets the fail state of content, yet it is a
  // good read of no bytes.
  if (in.bad()) return ReadResult::UNREADABLE;
  bytes = content.str();
  return ReadResult::OK;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes,
                         std::string& error) {
  // The temporary file lies in the same folder because a rename replaces the target in one step
  // only within one file system.
  std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = temp + ": " + std::strerror(errno);
    return false;
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      // A write may be interrupted or take only part of the bytes, so the loop goes on from what
      // was written.
      if (errno == EINTR) continue;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // The contents must reach the disk before the rename; otherwise a crash could leave the final
  // name on an incomplete file.
  bool ok = written == bytes.size() && ::fsync(fd) == 0;
  // Kept at once, since close and unlink may overwrite errno before the message is built.
  int savedErrno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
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
  // A folder that can't be opened or synced is not reported, as the new file is already in place.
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
  // O_EXCL makes the probe fail on an existing name instead of touching that file.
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
    // Relative candidates start from the program's folder: "../share/x" with base "/opt/bin/"
    // gives "/opt/bin/../share/x/".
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
  // NONE therefore also means that the folder was found but could not be entered.
  if (::chdir(folder.c_str()) != 0) return DataPlace::NONE;
  return place;
}

}  // namespace platform
