/*
 * Writes a growing file from a thread of its own and offers a few plain helpers for folders.
 * append only puts bytes in a queue, which the writer's loop empties at intervals or as soon as
 * drain hurries it. Queue, flags and first error are shared under one mutex, which is released
 * during the writing itself. The destructor drains, stops and joins the thread, and then closes
 * the file.
 */
#include "platform/files/AppendFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/files/Files.h"

namespace platform {

struct AppendFile::Writer {
  int fd = -1;
  std::mutex mutex;
  std::condition_variable wake, written;
  std::deque<std::vector<std::uint8_t>> queue;
  // True while a block has left the queue but is not yet written; drain needs it, as an empty
  // queue alone does not mean finished.
  bool writing = false;
  bool hurry = false;  // someone waits for the queue to be written
  bool stop = false;
  std::string error;  // the first failure; nothing is written after it
  std::thread thread;

  void loop(const std::string& path) {
    std::unique_lock lock(mutex);
    for (;;) {
      // Woken only to hurry or to stop; otherwise what came is written
      // every WRITE_EVERY, so that handing bytes over costs a frame no
      // system call.
      wake.wait_for(lock, WRITE_EVERY, [&] { return stop || hurry; });
      if (stop) return;
      // Cleared before the writing, so a drain that arrives meanwhile sets it again and gets
      // another pass.
      hurry = false;
      while (!queue.empty()) {
        std::vector<std::uint8_t> bytes = std::move(queue.front());
        queue.pop_front();
        writing = true;
        // After a failure the blocks are still taken out, but dropped, so the queue empties and
        // drain need not wait out its limit.
        const bool skip = !error.empty();
        lock.unlock();
        std::string failure;
        if (!skip) failure = writeAll(path, bytes);
        lock.lock();
        if (!failure.empty() && error.empty()) error = failure;
        writing = false;
      }
      written.notify_all();
    }
  }

  // The system may take fewer bytes than offered: if 600 of 1000 are taken, the next round offers
  // the other 400. Returns an empty string on success.
  std::string writeAll(const std::string& path,
                       const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = writeFaulted() ? -1
                                       : ::write(fd, bytes.data() + done,
                                                 bytes.size() - done);
      if (n < 0) {
        // Interrupted by a signal before anything was written, so the same bytes are offered
        // again.
        if (errno == EINTR) continue;
        return path + ": " + std::strerror(errno);
      }
      done += static_cast<std::size_t>(n);
    }
    return {};
  }
};

AppendFile::AppendFile(int fd, std::string path)
    : path_(std::move(path)), writer_(std::make_unique<Writer>()) {
  writer_->fd = fd;
  // Started after fd is set, since the thread writes to it. It refers to this object and its path,
  // so both must stay in place until the join.
  writer_->thread = std::thread([this] { writer_->loop(path_); });
}

std::unique_ptr<AppendFile> AppendFile::create(const std::string& path,
                                               std::string& error) {
  const int fd = ::open(
      path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  // The constructor is private, which std::make_unique could not call.
  return std::unique_ptr<AppendFile>(new AppendFile(fd, path));
}

AppendFile::~AppendFile() {
  std::string ignored;
  drain(ignored);
  {
    std::lock_guard lock(writer_->mutex);
    writer_->stop = true;
    // What the drain did not write in time is dropped.
    writer_->queue.clear();
  }
  writer_->wake.notify_all();
  writer_->thread.join();
  ::close(writer_->fd);
}

// True means queued, not written: a failure shows at a later append or drain. The writer is not
// woken, and the bytes are copied, so the caller may reuse its buffer.
bool AppendFile::append(std::span<const std::uint8_t> bytes,
                        std::string& error) {
  std::lock_guard lock(writer_->mutex);
  if (!writer_->error.empty()) {
    error = writer_->error;
    return false;
  }
  writer_->queue.emplace_back(bytes.begin(), bytes.end());
  return true;
}

// Also returns true when the time runs out without an error, so true says only that no write has
// failed so far.
bool AppendFile::drain(std::string& error) {
  std::unique_lock lock(writer_->mutex);
  writer_->hurry = true;
  writer_->wake.notify_all();
  writer_->written.wait_for(lock, DRAIN_LIMIT, [&] {
    return writer_->queue.empty() && !writer_->writing;
  });
  if (!writer_->error.empty()) {
    error = writer_->error;
    return false;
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
    // lstat does not follow links, so a link is left out even when it leads to a regular file.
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
  // A folder already there counts as success, and so does a link to one; a plain file of that name
  // does not.
  if (errno == EEXIST && ::stat(folder.c_str(), &info) == 0 &&
      S_ISDIR(info.st_mode)) {
    return true;
  }
  error = folder + ": " + std::strerror(errno);
  return false;
}

// False as well when there was no such file.
bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace platform
