#pragma once
// A stream squeezed with deflate (zlib's raw form, no header of its own)
// and cut into blocks: each block ends on a whole byte, so a reader that
// has the blocks up to any one unpacks everything in them, while later
// blocks still draw on what came before (small blocks squeeze well). What
// the replays are written in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform {

class StreamDeflater {
 public:
  StreamDeflater();
  ~StreamDeflater();
  StreamDeflater(const StreamDeflater&) = delete;
  StreamDeflater& operator=(const StreamDeflater&) = delete;
  // The next block: `bytes` squeezed, ending on a whole byte. Empty only
  // when zlib fails (out of memory).
  std::vector<std::uint8_t> block(std::span<const std::uint8_t> bytes) {
    add(bytes);
    return endBlock();
  }
  // The same in pieces: the bytes of a block as they come (most of the
  // squeezing is done here), then its end.
  void add(std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> endBlock();

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

class StreamInflater {
 public:
  StreamInflater();
  ~StreamInflater();
  StreamInflater(const StreamInflater&) = delete;
  StreamInflater& operator=(const StreamInflater&) = delete;
  // The next block unpacked; nothing when it is not the next block of a
  // well-formed stream, or when it would come out longer than maxBytes
  // (it is never unpacked beyond that). After a failure nothing more is
  // unpacked.
  std::optional<std::vector<std::uint8_t>> block(
      std::span<const std::uint8_t> bytes, std::size_t maxBytes);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

// CRC-32, as zlib and PNG compute it.
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes);

}  // namespace platform
