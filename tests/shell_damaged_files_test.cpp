// The real program on a damaged data folder: every broken picture or sound
// stops the start with a message naming the file and exit status 1; a
// broken font file falls back to the built-in font. Each case runs a copy
// of the program on SDL's dummy drivers (no display, no audio device).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/PngImage.h"
#include "platform/text/FontFace.h"

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct ProgramRun {
  bool exited = false;  // false: still running when it was stopped
  int status = -1;
  std::string stderrText;
};

// Starts the program in `folder` with the dummy drivers (and `windir` when
// given); waits up to `waitMs` for it to end, then kills it.
ProgramRun runProgram(const fs::path &folder, const std::string &windir,
                      int waitMs) {
  fs::path errFile = folder / "stderr.txt";
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!windir.empty()) ::setenv("windir", windir.c_str(), 1);
    std::string program = (folder / "vortanox").string();
    ::execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  ProgramRun run;
  int status = 0;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      run.exited = true;
      run.status =
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!run.exited) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  run.stderrText = readBytes(errFile);
  return run;
}

// A copy of the program and its data folder in a temporary folder.
class DamagedDataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "vortanox-damaged-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    fs::copy_file(VORTANOX_PROGRAM, folder_ / "vortanox");
    fs::copy(VORTANOX_DATA_DIR, folder_ / "D");
    fs::remove(folder_ / "D" / "S");
  }
  void TearDown() override { fs::remove_all(folder_); }

 public:
  fs::path data(const std::string &name) const { return folder_ / "D" / name; }

  // A PNG of w x h opaque grey pixels.
  void writePng(const std::string &name, int w, int h) {
    platform::RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.assign(static_cast<std::size_t>(w * h * 4), 128);
    std::string error;
    ASSERT_TRUE(platform::encodePng(data(name).string(), image, true, error))
        << error;
  }

 protected:
  fs::path folder_;
};

std::string garbage(std::size_t size) {
  std::string bytes;
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes += static_cast<char>(x >> 24);
  }
  return bytes;
}

}  // namespace

TEST_F(DamagedDataFolder, BrokenPictureOrSoundStopsTheStartNamingTheFile) {
  struct Case {
    const char *what;
    const char *file;
    // Damages the file; the real one is in place before.
    std::function<void(DamagedDataFolder &, const fs::path &)> damage;
    const char *message;  // part of what the program must say
  };
  auto truncate = [](DamagedDataFolder &, const fs::path &path) {
    std::string bytes = readBytes(path);
    writeBytes(path, bytes.substr(0, bytes.size() / 2));
  };
  auto scramble = [](DamagedDataFolder &, const fs::path &path) {
    writeBytes(path, garbage(4096));
  };
  auto empty = [](DamagedDataFolder &, const fs::path &path) {
    writeBytes(path, "");
  };
  const Case cases[] = {
      {"truncated PNG", "BG.png", truncate, "D/BG.png"},
      {"garbage PNG", "as.png", scramble, "D/as.png: not a PNG image"},
      {"empty PNG", "lp.png", empty, "D/lp.png"},
      {"PNG cut after its header", "P.png",
       [](DamagedDataFolder &, const fs::path &path) {
         writeBytes(path, readBytes(path).substr(0, 40));
       },
       "D/P.png"},
      {"strip with 32-pixel cells where 64 are expected", "E7x64.png",
       [](DamagedDataFolder &f, const fs::path &) {
         f.writePng("E7x64.png", 7 * 32, 32);
       },
       "D/E7x64.png: the picture is smaller than one 64 x 64 cell"},
      {"strip one cell short", "as.png",
       [](DamagedDataFolder &f, const fs::path &) {
         f.writePng("as.png", 3 * 32, 32);
       },
       "D/as.png: expected 4 frames, the picture holds 3"},
      {"Ogg cut in half", "ex.ogg", truncate, "D/ex.ogg: the sound is"},
      {"Ogg cut before its last page", "so2.ogg",
       [](DamagedDataFolder &f, const fs::path &path) {
         // The longest sound has audio pages before its last one: what is
         // left still decodes, but the end of the stream is gone.
         std::string bytes = readBytes(f.data("ex.ogg"));
         writeBytes(path, bytes.substr(0, bytes.rfind("OggS")));
       },
       "D/so2.ogg: the sound is"},
      {"garbage Ogg", "h.ogg", scramble, "D/h.ogg: not an Ogg Vorbis sound"},
      {"empty Ogg", "si.ogg", empty, "D/si.ogg"},
      {"PNG where a sound belongs", "so1.ogg",
       [](DamagedDataFolder &f, const fs::path &path) {
         fs::copy_file(f.data("lp.png"), path,
                       fs::copy_options::overwrite_existing);
       },
       "D/so1.ogg: not an Ogg Vorbis sound"},
      {"missing sound", "h.ogg",
       [](DamagedDataFolder &, const fs::path &path) { fs::remove(path); },
       "D/h.ogg: cannot open file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::path path = data(c.file);
    std::string original = readBytes(path);
    c.damage(*this, path);
    ProgramRun run = runProgram(folder_, "", 20000);
    std::cout << "  " << c.what << ": " << run.stderrText;
    EXPECT_TRUE(run.exited) << "still running";
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.stderrText.find(c.message), std::string::npos)
        << run.stderrText;
    EXPECT_FALSE(fs::exists(data("S"))) << "nothing is written";
    writeBytes(path, original);
  }
}

TEST_F(DamagedDataFolder, EmptyFontFileFallsBackToTheBuiltInFont) {
  fs::create_directories(folder_ / "win" / "fonts");
  writeBytes(folder_ / "win" / "fonts" / "Arial.ttf", "");

  // The font search finds the file, cannot open it and takes the built-in
  // font rather than nothing.
  const char *saved = std::getenv("windir");
  std::string savedValue = saved ? saved : "";
  ::setenv("windir", (folder_ / "win").c_str(), 1);
  EXPECT_EQ(platform::FontFace::findFontFile(),
            (folder_ / "win" / "fonts" / "Arial.ttf").string());
  auto face = platform::FontFace::loadGameFont(24);
  if (saved)
    ::setenv("windir", savedValue.c_str(), 1);
  else
    ::unsetenv("windir");
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(face->isBuiltin());
  EXPECT_GT(face->textWidth("ENDE"), 0.0f);

  // The program starts on it and keeps running, without a message.
  ProgramRun run = runProgram(folder_, (folder_ / "win").string(), 2000);
  std::cout << "  empty font file: " << (run.exited ? "ended" : "runs on")
            << ", stderr \"" << run.stderrText << "\"\n";
  EXPECT_FALSE(run.exited) << "status " << run.status << ": " << run.stderrText;
  EXPECT_EQ(run.stderrText, "");
}
