#include "platform/files/AppendFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/Files.h"

namespace platform {

std::unique_ptr<AppendFile> AppendFile::create(const std::string& path,
                                               std::string& error) {
  const int fd = ::open(
      path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<AppendFile>(new AppendFile(fd, path));
}

AppendFile::~AppendFile() { ::close(fd_); }

bool AppendFile::append(std::span<const std::uint8_t> bytes,
                        std::string& error) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = writeFaulted() ? -1
                                     : ::write(fd_, bytes.data() + written,
                                               bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = path_ + ": " + std::strerror(errno);
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

std::vector<std::string> filesInFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    const std::string path = folder + "/" + name;
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  return names;
}

bool makeFolder(const std::string& folder, std::string& error) {
  if (::mkdir(folder.c_str(), 0755) == 0) return true;
  struct stat info {};
  if (errno == EEXIST && ::stat(folder.c_str(), &info) == 0 &&
      S_ISDIR(info.st_mode)) {
    return true;
  }
  error = folder + ": " + std::strerror(errno);
  return false;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace platform
