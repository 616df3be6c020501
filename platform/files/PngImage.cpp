/*
 * Decodes PNG files into 8-bit RGBA pictures, writes such pictures back as PNG and cuts them into
 * cells. A decode first asks one shared prefetcher for the path: if it was handed out, the caller
 * waits for the worker's result, otherwise it decodes on its own thread, and both ways run the
 * same decoding function. libpng reports errors by a long jump, so reading and writing sit in
 * small setjmp helpers that return false, while their callers hold the guards that free the libpng
 * structs and the file. Prefetching helps only when started before the first decode of those
 * paths.
 */
#include "platform/files/PngImage.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>

namespace platform {
namespace {

// libpng reports errors through a callback that must not return; keep its
// message for the caller and jump back to the helper that called libpng.
struct ErrorSink {
  char message[200] = "unknown error";
};

// Copies the text before jumping, because the jump abandons the libpng frames that may hold it.
// Longer messages are cut at 199 characters.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  if (sink != nullptr) {
    std::snprintf(sink->message, sizeof sink->message, "%s",
                  message != nullptr ? message : "unknown error");
  }
  png_longjmp(png, 1);
}

// Warnings (odd ancillary chunks and the like) do not stop a picture from
// loading, and the game has no console to show them on.
void onPngWarning(png_structp, png_const_charp) {}

// Frees whatever was acquired so far on each return path; members still null are skipped.
struct ReadGuard {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadGuard() {
    if (png != nullptr) png_destroy_read_struct(&png, &info, nullptr);
    if (file != nullptr) std::fclose(file);
  }
};

struct WriteGuard {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteGuard() {
    if (png != nullptr) png_destroy_write_struct(&png, &info);
    if (file != nullptr) std::fclose(file);
  }
};

struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  std::size_t rowBytes = 0;
  // True when the file itself has neither an alpha channel nor a tRNS chunk.
  bool maskBlack = false;
};

// The setjmp helpers below hold no C++ objects, so a longjmp out of libpng
// skips no destructor and leaves no local in an indeterminate state.

bool readHeader(png_structp png, png_infop info, std::FILE* file,
                Header* header) {
  // Gives 0 when first called and non-zero when onPngError jumps back. Each helper sets its own,
  // since a jump into a function that has returned is undefined.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  // The caller has already read the 8 signature bytes from the file.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  // Asked before the conversions below, after which the info would report alpha for each picture.
  const png_byte colorType = png_get_color_type(png, info);
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  header->maskBlack = (colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTrns;
  // Palette, low-depth gray and tRNS become 8-bit samples with alpha.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // From here the info describes the converted rows: a palette picture 10 pixels wide now reports
  // 40 bytes per row.
  png_read_update_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  header->rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool readPixels(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  // Reads on to the end chunk, so a file cut off after its pixels fails too.
  png_read_end(png, nullptr);
  return true;
}

bool writePixels(png_structp png, png_infop info, std::FILE* file,
                 png_uint_32 width, png_uint_32 height, bool withAlpha,
                 png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8,
               withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The rows stay RGBA; libpng drops the fourth byte of each pixel.
  if (!withAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

std::string corrupt(const std::string& path, const char* detail) {
  return path + ": corrupt image data (" + detail + ")";
}

}  // namespace

namespace {
// Declared ahead for the worker thread, which calls it before its definition.
bool decodePngFile(const std::string& path, RgbaImage& out, std::string& error);
}  // namespace

namespace {

struct Decoded {
  bool ok = false;
  RgbaImage image;
  std::string error;
};

// Decodes handed-out paths one after the other on its own thread; joined
// when the program ends.
class Prefetcher {
 public:
  // Destroying a joinable std::thread would terminate the process. The wait lasts until the queued
  // paths are decoded, whether or not their results were taken.
  ~Prefetcher() {
    if (worker_.joinable()) worker_.join();
  }
  void start(std::vector<std::string> paths) {
    std::lock_guard lock(mutex_);
    // A finished thread stays joinable until joined, so later calls are ignored even when the
    // worker is done.
    if (worker_.joinable()) return;  // once per run
    std::vector<std::pair<std::string, std::promise<Decoded>>> jobs;
    for (std::string& path : paths) {
      std::promise<Decoded> promise;
      // Copies the path, which the next line moves away. For a duplicate path the first future
      // stays and the second result is dropped.
      pending_.emplace(path, promise.get_future());
      jobs.emplace_back(std::move(path), std::move(promise));
    }
    // Promises can't be copied, so the jobs move into the thread. It touches only these and needs
    // no lock.
    worker_ = std::thread([jobs = std::move(jobs)]() mutable {
      for (auto& [path, promise] : jobs) {
        Decoded d;
        d.ok = decodePngFile(path, d.image, d.error);
        promise.set_value(std::move(d));
      }
    });
  }
  // The prefetched result for path, once; false when it was not asked for.
  bool take(const std::string& path, Decoded& out) {
    std::future<Decoded> result;
    {
      // The lock covers only the map lookup; waiting happens after it is released, so other
      // callers aren't held up.
      std::lock_guard lock(mutex_);
      auto it = pending_.find(path);
      if (it == pending_.end()) return false;
      result = std::move(it->second);
      // A second decode of the same path finds nothing here and reads the file again.
      pending_.erase(it);
    }
    // Blocks until the worker reaches this path: the third one handed out waits for the first two
    // as well.
    out = result.get();
    return true;
  }

 private:
  std::mutex mutex_;
  // Keyed by the exact string, so another spelling of the same path misses.
  std::map<std::string, std::future<Decoded>> pending_;
  std::thread worker_;
};

Prefetcher& prefetcher() {
  static Prefetcher instance;
  return instance;
}

}  // namespace

void prefetchPngs(std::vector<std::string> paths) {
  prefetcher().start(std::move(paths));
}

bool decodePng(const std::string& path, RgbaImage& out, std::string& error) {
  Decoded prefetched;
  if (prefetcher().take(path, prefetched)) {
    if (!prefetched.ok) {
      error = std::move(prefetched.error);
      return false;
    }
    out = std::move(prefetched.image);
    return true;
  }
  return decodePngFile(path, out, error);
}

namespace {
// Keeps its state in locals, so the worker and a caller can decode at once. out is assigned only
// at the end and stays unchanged on failure.
bool decodePngFile(const std::string& path, RgbaImage& out,
                   std::string& error) {
  // Declared before the guard, so it outlives the png struct that points to it.
  ErrorSink sink;
  ReadGuard guard;
  guard.file = std::fopen(path.c_str(), "rb");
  if (guard.file == nullptr) {
    error = path + ": cannot open file";
    return false;
  }
  png_byte signature[8];
  const std::size_t got =
      std::fread(signature, 1, sizeof signature, guard.file);
  // Compares only the bytes read: 5 matching bytes pass here and are reported as cut short below.
  if (got == 0 || png_sig_cmp(signature, 0, got) != 0) {
    error = path + ": not a PNG image";
    return false;
  }
  if (got < sizeof signature) {
    error = corrupt(path, "file ends inside the signature");
    return false;
  }
  guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, onPngError,
                                     onPngWarning);
  if (guard.png != nullptr) guard.info = png_create_info_struct(guard.png);
  // info also stays null when the png struct could not be made, so one check covers both.
  if (guard.info == nullptr) {
    error = path + ": out of memory";
    return false;
  }

  Header header;
  if (!readHeader(guard.png, guard.info, guard.file, &header)) {
    error = corrupt(path, sink.message);
    return false;
  }
  // The row pointers and the masking loop rely on exactly 4 bytes per pixel.
  if (header.rowBytes != std::size_t{header.width} * 4) {
    error = corrupt(path, "unexpected pixel layout after conversion");
    return false;
  }

  RgbaImage image;
  std::vector<png_bytep> rows;
  try {
    image.pixels.resize(header.rowBytes * header.height);
    rows.resize(header.height);
  } catch (const std::bad_alloc&) {
    error = path + ": image too large (" + std::to_string(header.width) + "x" +
            std::to_string(header.height) + ")";
    return false;
  }
  // Filled only after the resize, which may move the pixel block.
  for (png_uint_32 y = 0; y < header.height; ++y) {
    rows[y] = image.pixels.data() + y * header.rowBytes;
  }
  if (!readPixels(guard.png, rows.data())) {
    error = corrupt(path, sink.message);
    return false;
  }

  // The game's masking rule: pictures that carry no transparency of their
  // own use pure black as the transparent colour.
  if (header.maskBlack) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
      std::uint8_t* p = image.pixels.data() + i;
      // Only exact black matches; (0, 0, 1) stays opaque.
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) p[3] = 0;
    }
  }
  image.width = static_cast<int>(header.width);
  image.height = static_cast<int>(header.height);
  out = std::move(image);
  return true;
}

}  // namespace

bool encodePng(const std::string& path, const RgbaImage& image, bool withAlpha,
               std::string& error) {
  // Signs are checked first, as a negative size would turn huge when converted. The byte count
  // keeps the row pointers inside the buffer: 2x3 needs 24.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() !=
          std::size_t(image.width) * std::size_t(image.height) * 4) {
    error = path + ": invalid image (" + std::to_string(image.width) + "x" +
            std::to_string(image.height) + " with " +
            std::to_string(image.pixels.size()) + " bytes)";
    return false;
  }

  ErrorSink sink;
  WriteGuard guard;
  guard.file = std::fopen(path.c_str(), "wb");
  if (guard.file == nullptr) {
    error = path + ": cannot create file";
    return false;
  }
  guard.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onPngError,
                                      onPngWarning);
  if (guard.png != nullptr) guard.info = png_create_info_struct(guard.png);
  if (guard.info == nullptr) {
    error = path + ": out of memory";
    return false;
  }

  const std::size_t rowBytes = std::size_t(image.width) * 4;
  std::vector<png_bytep> rows(image.height);
  for (int y = 0; y < image.height; ++y) {
    // libpng copies each row before transforming it, so the input stays as
    // it is.
    rows[y] = const_cast<png_bytep>(image.pixels.data() + y * rowBytes);
  }
  bool ok =
      writePixels(guard.png, guard.info, guard.file, png_uint_32(image.width),
                  png_uint_32(image.height), withAlpha, rows.data());
  if (!ok) error = path + ": cannot write PNG (" + sink.message + ")";

  // Taken from the guard so the file is closed once. Closing flushes buffered data, so a full disk
  // may show only here; an earlier error keeps its message.
  std::FILE* file = std::exchange(guard.file, nullptr);
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = path + ": cannot write PNG (error closing file)";
  }
  if (!ok) std::remove(path.c_str());  // no half-written picture left behind
  return ok;
}

std::vector<RgbaImage> sliceFrames(const RgbaImage& image, int cellW,
                                   int cellH) {
  // Tested before cellH, which doesn't matter for a whole picture, and before the division by
  // cellW.
  if (cellW == 0) return {image};
  std::vector<RgbaImage> frames;
  if (cellW < 0 || cellH <= 0) return frames;
  // Rounds down: a width of 100 with cells of 32 gives 3 columns and leaves 4 pixels unused.
  const int columns = image.width / cellW;
  const int rowsOfCells = image.height / cellH;
  const std::size_t srcStride = std::size_t(image.width) * 4;
  const std::size_t cellStride = std::size_t(cellW) * 4;
  frames.reserve(std::size_t(columns) * rowsOfCells);
  for (int row = 0; row < rowsOfCells; ++row) {
    for (int col = 0; col < columns; ++col) {
      RgbaImage frame;
      frame.width = cellW;
      frame.height = cellH;
      frame.pixels.resize(cellStride * cellH);
      for (int y = 0; y < cellH; ++y) {
        const std::uint8_t* src = image.pixels.data() +
                                  (std::size_t(row) * cellH + y) * srcStride +
                                  col * cellStride;
        std::copy(src, src + cellStride, frame.pixels.begin() + y * cellStride);
      }
      frames.push_back(std::move(frame));
    }
  }
  return frames;
}

}  // namespace platform
