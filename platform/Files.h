#pragma once
#include <string>

namespace platform {

enum class ReadResult { OK, MISSING, UNREADABLE };

// Whole-file read; MISSING when nothing exists at the path.
ReadResult readFile(const std::string& path, std::string& bytes);

// Writes a temporary file beside path, flushes it to disk and renames it
// over path, so a crash or a full disk never leaves a half-written file.
bool writeFileAtomically(const std::string& path, const std::string& bytes,
                         std::string& error);

bool pathExists(const std::string& path);
// True when a file can be created in the folder (probed, not guessed).
bool folderWritable(const std::string& folder);
// The per-user data folder for the game, created on demand; "" if none.
std::string userDataFolder();
// Makes the program's own folder the working directory.
bool enterProgramFolder();

}  // namespace platform
