#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

enum class ReadResult { OK, MISSING, UNREADABLE };

// Reads a regular file, at most its first maxBytes (a longer file is cut
// there, never read whole). MISSING when nothing exists at the path;
// UNREADABLE for a folder, a device, a pipe or a read error.
ReadResult readFile(const std::string& path, std::string& bytes,
                    std::size_t maxBytes);

// Writes a temporary file beside path, flushes it to disk and renames it
// over path, so a crash or a full disk never leaves a half-written file.
// A file whose write permission bits are all off is left alone (even for
// root, who could write it): the player made it read-only. A symbolic link
// is followed and the file it points to replaced; the replaced file's
// permissions are kept.
bool writeFileAtomically(const std::string& path, const std::string& bytes,
                         std::string& error);

// For tests: the next safe writes fail at `step` with `error` (an errno
// value), or, for KILL_BEFORE_RENAME, the process kills itself with
// SIGKILL once the temporary file is complete, before the rename.
enum class WriteStep { NONE, OPEN, WRITE, SYNC, RENAME, KILL_BEFORE_RENAME };
void injectWriteFault(WriteStep step, int error = 0);
// True (with errno set) while a fault is injected at WriteStep::WRITE: for
// the other writers of files here.
bool writeFaulted();

// The file a chain of symbolic links ends at (which need not exist yet);
// path itself when it is no link.
std::string followLinks(const std::string& path);

bool pathExists(const std::string& path);
// True when a file can be created in the folder (probed, not guessed).
bool folderWritable(const std::string& folder);
// The per-user data folder for the game, created on demand; "" if none.
std::string userDataFolder();
// Where the data folder "D" was found.
enum class DataPlace { NONE, BESIDE_PROGRAM, INSTALLED };

// The folder holding "D": the program's own folder when D is beside the
// program (a build or an unpacked copy), else the first of installed (each
// relative to the program's folder, or absolute) that holds it. folder is
// set to it; NONE leaves it empty.
DataPlace findDataFolder(const std::string& programFolder,
                         const std::vector<std::string>& installed,
                         std::string& folder);

// findDataFolder from the running program's folder, and that folder made
// the working directory (the program's folder when D is nowhere).
DataPlace enterDataFolder(const std::vector<std::string>& installed);

}  // namespace platform
