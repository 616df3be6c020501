#include "platform/files/Deflate.h"

#include <zlib.h>

#include <algorithm>

namespace platform {

namespace {
// What a sync flush ends every block with: left out of the blocks kept,
// put back before unpacking.
constexpr std::uint8_t FLUSH_TAIL[4] = {0x00, 0x00, 0xFF, 0xFF};
}  // namespace

struct StreamDeflater::Stream {
  z_stream z{};
  bool ready = false;
  std::vector<std::uint8_t> out;  // the block being made
  ~Stream() {
    if (ready) deflateEnd(&z);
  }
};

StreamDeflater::StreamDeflater() : stream_(std::make_unique<Stream>()) {
  // Raw deflate (negative window bits): the replay's own framing carries
  // the lengths and check sums.
  stream_->ready = deflateInit2(&stream_->z, 6, Z_DEFLATED, -15, 8,
                                Z_DEFAULT_STRATEGY) == Z_OK;
}

StreamDeflater::~StreamDeflater() = default;

namespace {
// Runs deflate over the input given until all of it is taken (and, for a
// flush, all of its output made), growing `out` as needed; false when
// zlib fails.
bool run(z_stream& z, std::vector<std::uint8_t>& out, int flush) {
  for (;;) {
    if (out.size() - z.total_out < 64) out.resize(out.size() * 2 + 256);
    const std::size_t before = z.total_out;
    z.next_out = out.data() + before;
    z.avail_out = static_cast<uInt>(out.size() - before);
    const int result = deflate(&z, flush);
    if (result != Z_OK && result != Z_BUF_ERROR) return false;
    if (z.avail_in == 0 && z.avail_out > 0) return true;
  }
}
}  // namespace

void StreamDeflater::add(std::span<const std::uint8_t> bytes) {
  if (!stream_->ready) return;
  z_stream& z = stream_->z;
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  if (!run(z, stream_->out, Z_NO_FLUSH)) stream_->ready = false;
}

std::vector<std::uint8_t> StreamDeflater::endBlock() {
  if (!stream_->ready) return {};
  z_stream& z = stream_->z;
  z.next_in = nullptr;
  z.avail_in = 0;
  if (!run(z, stream_->out, Z_SYNC_FLUSH)) {
    stream_->ready = false;
    return {};
  }
  std::vector<std::uint8_t> block(
      stream_->out.begin(),
      stream_->out.begin() + static_cast<std::ptrdiff_t>(z.total_out));
  // The next block's output starts at the front again.
  z.total_out = 0;
  if (block.size() >= 4 &&
      std::equal(block.end() - 4, block.end(), std::begin(FLUSH_TAIL))) {
    block.resize(block.size() - 4);
  }
  return block;
}

struct StreamInflater::Stream {
  z_stream z{};
  bool ready = false;
  ~Stream() {
    if (ready) inflateEnd(&z);
  }
};

StreamInflater::StreamInflater() : stream_(std::make_unique<Stream>()) {
  stream_->ready = inflateInit2(&stream_->z, -15) == Z_OK;
}

StreamInflater::~StreamInflater() = default;

std::optional<std::vector<std::uint8_t>> StreamInflater::block(
    std::span<const std::uint8_t> bytes, std::size_t maxBytes) {
  if (!stream_->ready) return std::nullopt;
  std::vector<std::uint8_t> in(bytes.begin(), bytes.end());
  in.insert(in.end(), std::begin(FLUSH_TAIL), std::end(FLUSH_TAIL));
  z_stream& z = stream_->z;
  z.next_in = in.data();
  z.avail_in = static_cast<uInt>(in.size());
  // Grown as it fills, never beyond maxBytes + 1 (one more tells it ran
  // over).
  std::vector<std::uint8_t> out(std::min<std::size_t>(4096, maxBytes + 1));
  std::size_t produced = 0;
  for (;;) {
    z.next_out = out.data() + produced;
    z.avail_out = static_cast<uInt>(out.size() - produced);
    const int result = inflate(&z, Z_SYNC_FLUSH);
    produced = out.size() - z.avail_out;
    const bool failed = result != Z_OK && result != Z_BUF_ERROR;
    if (failed || produced > maxBytes) {
      stream_->ready = false;
      inflateEnd(&z);
      return std::nullopt;
    }
    if (z.avail_in == 0 && z.avail_out > 0) break;
    if (z.avail_out > 0 || out.size() > maxBytes) {
      // Input left that makes nothing: not a well-formed block.
      stream_->ready = false;
      inflateEnd(&z);
      return std::nullopt;
    }
    out.resize(std::min(out.size() * 2, maxBytes + 1));
  }
  out.resize(produced);
  return out;
}

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(
      crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace platform
