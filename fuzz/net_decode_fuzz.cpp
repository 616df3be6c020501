// Fuzzes the network decoder: any bytes a peer sends are decoded without
// reading or writing out of bounds, and what decodes encodes back to a
// message that decodes to itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "network/NetMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace platform::net;
  using namespace netplay;
  // A copy of exactly the packet's length, whatever buffer the runner
  // hands in: a read past the packet's end is one past the allocation.
  const auto packet = std::make_unique<std::uint8_t[]>(size);
  std::copy_n(data, size, packet.get());
  const std::optional<Message> message = decode({packet.get(), size});
  if (!message) return 0;
  const std::vector<std::uint8_t> bytes = encode(*message);
  if (bytes.empty() || bytes.size() > MAX_PACKET) std::abort();
  const std::optional<Message> again = decode(bytes);
  if (!again || !(*again == *message)) std::abort();
  return 0;
}
