#include "platform/files/Deflate.h"

#include <zlib.h>

namespace platform {

struct BlockDeflater::Stream {
  z_stream z{};
  bool ready = false;
  ~Stream() {
    if (ready) deflateEnd(&z);
  }
};

BlockDeflater::BlockDeflater() : stream_(std::make_unique<Stream>()) {
  // Raw deflate (negative window bits): the replay's own frame carries the
  // length and the check sum. A small window and little memory: the blocks
  // are small.
  stream_->ready = deflateInit2(&stream_->z, 6, Z_DEFLATED, -12, 6,
                                Z_DEFAULT_STRATEGY) == Z_OK;
}

BlockDeflater::~BlockDeflater() = default;

std::vector<std::uint8_t> BlockDeflater::deflate(
    std::span<const std::uint8_t> bytes) {
  if (!stream_->ready) return {};
  z_stream& z = stream_->z;
  if (deflateReset(&z) != Z_OK) return {};
  std::vector<std::uint8_t> out(deflateBound(&z, bytes.size()));
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (::deflate(&z, Z_FINISH) != Z_STREAM_END) return {};
  out.resize(z.total_out);
  return out;
}

std::optional<std::vector<std::uint8_t>> inflateBlock(
    std::span<const std::uint8_t> bytes, std::size_t maxBytes) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t> out(maxBytes + 1);
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_FINISH);
  const std::size_t produced = z.total_out;
  const bool wholeInput = z.avail_in == 0;
  inflateEnd(&z);
  // One whole block, every byte of it used, and not longer than allowed.
  if (result != Z_STREAM_END || !wholeInput || produced > maxBytes) {
    return std::nullopt;
  }
  out.resize(produced);
  return out;
}

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(
      crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace platform
