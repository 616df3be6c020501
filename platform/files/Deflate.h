#pragma once
// Small blocks squeezed with deflate (zlib's raw form, no header of its
// own) and their check sums: what the replays are written in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// Squeezes block after block, each on its own (nothing shared with the
// blocks before, so each unpacks alone). Keeps its tables from one block
// to the next: a block of a few hundred bytes costs microseconds.
class BlockDeflater {
 public:
  BlockDeflater();
  ~BlockDeflater();
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;
  // Empty only when zlib fails (out of memory).
  std::vector<std::uint8_t> deflate(std::span<const std::uint8_t> bytes);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

// The block back; nothing when the bytes are not one whole deflate block,
// or when it would come out longer than maxBytes (it is never unpacked
// beyond that).
std::optional<std::vector<std::uint8_t>> inflateBlock(
    std::span<const std::uint8_t> bytes, std::size_t maxBytes);
// CRC-32, as zlib and PNG compute it.
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes);

}  // namespace platform
