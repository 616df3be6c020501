/*
 * Turns the window's fullscreen flag and size into a three-line text and back, picks the size to
 * open with, and sorts key presses between window and game. Loading hands the file's text to the
 * decoder, which gives the defaults unless it accepts the whole text, so the caller has no error
 * to handle. Saving encodes and writes, and reports failure through its result and error. Nothing
 * is held between calls.
 */
#include "platform/window/WindowState.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/files/Files.h"

namespace platform {

namespace {
// Compared exactly when decoding, so changing it makes files written before fall back to the
// defaults.
constexpr std::string_view HEADER = "vortanox window 1";
constexpr const char* FILE_NAME = "window";
// Larger files are not ours.
constexpr std::size_t FILE_LIMIT = 256;
// Sizes outside these are not a window's.
constexpr int SMALLEST = 16;
constexpr int LARGEST = 32768;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_F11 = 0x7A;

// The pieces point into the given line and last only as long as its text. Runs of spaces count as
// one, so "size  800 600" still gives three words.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    result.push_back(line.substr(start, end - start));
    at = end;
  }
  return result;
}

// The whole word must be a number that fits an int: "12x" stops early and fails. "-5" passes here
// and is left to the caller's range check.
bool number(std::string_view word, int& value) {
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, value);
  return ec == std::errc() && ptr == end;
}
}  // namespace

std::string encodeWindowState(const WindowState& state) {
  return std::string(HEADER) + "\nfullscreen " +
         (state.fullscreen ? "1" : "0") + "\nsize " +
         std::to_string(state.size.width) + " " +
         std::to_string(state.size.height) + "\n";
}

WindowState decodeWindowState(std::string_view text) {
  const WindowState defaults;
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Steps over the newline, so a text ending in one gives three lines, not an empty fourth.
    at = end + 1;
  }
  if (lines.size() != 3 || lines[0] != HEADER) return defaults;
  WindowState state;
  const auto flag = words(lines[1]);
  if (flag.size() != 2 || flag[0] != "fullscreen" ||
      (flag[1] != "0" && flag[1] != "1")) {
    return defaults;
  }
  state.fullscreen = flag[1] == "1";
  const auto size = words(lines[2]);
  if (size.size() != 3 || size[0] != "size" ||
      !number(size[1], state.size.width) ||
      !number(size[2], state.size.height)) {
    return defaults;
  }
  // 0 x 0 stands for no remembered size and is let through; 0 x 600 fails the range check.
  const bool none = state.size.width == 0 && state.size.height == 0;
  const auto fits = [](int v) { return v >= SMALLEST && v <= LARGEST; };
  if (!none && !(fits(state.size.width) && fits(state.size.height))) {
    return defaults;
  }
  return state;
}

std::string windowStatePath() {
  const std::string folder = userDataFolder();
  return folder.empty() ? std::string() : folder + FILE_NAME;
}

WindowState loadWindowState(const std::string& path) {
  std::string bytes;
  if (path.empty() || readFile(path, bytes, FILE_LIMIT) != ReadResult::OK) {
    return {};
  }
  return decodeWindowState(bytes);
}

bool saveWindowState(const std::string& path, const WindowState& state,
                     std::string& error) {
  if (path.empty()) {
    error = "no per-user folder";
    return false;
  }
  return writeFileAtomically(path, encodeWindowState(state), error);
}

Size openingWindowSize(const WindowState& state, Size game, Size usable,
                       int frameMargin) {
  if (state.size.width <= 0 || state.size.height <= 0) {
    return initialWindowSize(game, usable, frameMargin);
  }
  Size size = state.size;
  const int roomW = usable.width - frameMargin;
  const int roomH = usable.height - frameMargin;
  // A screen smaller than the last one: the picture letterboxes into
  // whatever shape is left.
  if (roomW > 0 && roomH > 0) {
    // Remembered 1920 x 1080, usable 1366 x 768 and a margin of 40 open at 1326 x 728: each side
    // is cut by itself, so the shape can change.
    size.width = std::min(size.width, roomW);
    size.height = std::min(size.height, roomH);
  }
  return size;
}

WindowKey windowKey(int virtualKey, bool altHeld, bool repeat) {
  if (virtualKey == VK_F11 || (virtualKey == VK_RETURN && altHeld)) {
    return repeat ? WindowKey::SWALLOWED : WindowKey::SWITCH_FULLSCREEN;
  }
  return WindowKey::GAME;
}

WindowKey routeKeyPress(InputState& input, int virtualKey, bool altHeld,
                        bool repeat) {
  const WindowKey use = windowKey(virtualKey, altHeld, repeat);
  // A switching press or its repeat does not reach input; the caller acts on the returned value.
  if (use == WindowKey::GAME) input.pressKey(virtualKey, repeat);
  return use;
}

}  // namespace platform
