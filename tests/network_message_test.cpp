// The messages' decoder on what a peer may send: cut packets read from
// buffers that end where the packet ends, and every input kind there is
// with its extreme values, both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "network/NetMessage.h"

namespace {

using namespace netplay;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int16_t LOW = std::numeric_limits<std::int16_t>::min();
constexpr std::int16_t HIGH = std::numeric_limits<std::int16_t>::max();

// One input of each kind, with values at both ends of their range.
Frames everyKind() {
  return Frames{std::numeric_limits<std::uint32_t>::max(),
                {{{NetInput::KEY_DOWN, HIGH, LOW},
                  {NetInput::KEY_UP, LOW, HIGH},
                  {NetInput::MOVE, LOW, LOW},
                  {NetInput::BUTTON_DOWN, HIGH, HIGH},
                  {NetInput::BUTTON_UP, -1, 0},
                  {NetInput::TYPE, -1, -1},
                  {NetInput::PAD_DOWN, 0, LOW},
                  {NetInput::PAD_UP, HIGH, -1},
                  {NetInput::PAD_GONE, LOW, 1}}}};
}

Frames fullFrames() {
  Frames m{0, std::vector<std::vector<NetInput>>(MAX_FRAMES_PER_PACKET)};
  for (std::vector<NetInput>& inputs : m.frames) {
    inputs.assign(MAX_INPUTS_PER_FRAME, {NetInput::PAD_GONE, HIGH, LOW});
  }
  return m;
}

const Message SAMPLES[] = {
    Hello{PROTOCOL_VERSION, "Spieler 1", 0xFEDCBA9876543210ull},
    Hello{1, "alt"},
    Hello{PROTOCOL_VERSION, std::string(MAX_NAME, 'x'), 1},
    Hello{PROTOCOL_VERSION, ""},
    Refuse{Refuse::FULL, 0xFFFF},
    everyKind(),
    fullFrames(),
    Frames{7, {{}, {}}},
    Handover{0xFFFFFFFFu},
    Checksum{48, 0xDEADBEEFu},
    Resend{123456},
    Bye{},
    WatchBytes{0, {}},
    WatchBytes{0xFFFFFFFFu, std::vector<std::uint8_t>(MAX_WATCH_BYTES, 0xAB)},
    WatchFrames{17, 3, {1, 2, 3, 4}},
    WatchFrames{0xFFFFFFF0u, 0xFFFF,
                std::vector<std::uint8_t>(MAX_WATCH_BYTES, 0x5A)},
    WatchEnd{0},
    WatchEnd{0xFFFFFFFFu},
    Watchers{0},
    Watchers{platform::net::MAX_WATCHERS},
};

TEST(NetMessageBytes, EveryInputKindComesBackWithItsExtremeValues) {
  const Frames sent = everyKind();
  const Bytes bytes = encode(sent);
  // The tag, the first frame, the count of frames and of inputs, and five
  // bytes an input.
  ASSERT_EQ(bytes.size(), 1u + 4u + 1u + 1u + 9u * 5u);
  const std::optional<Message> back = decode(bytes);
  ASSERT_TRUE(back.has_value());
  ASSERT_TRUE(std::holds_alternative<Frames>(*back));
  const Frames& got = std::get<Frames>(*back);
  EXPECT_EQ(got.first, sent.first);
  ASSERT_EQ(got.frames.size(), 1u);
  ASSERT_EQ(got.frames[0].size(), sent.frames[0].size());
  for (std::size_t i = 0; i < sent.frames[0].size(); ++i) {
    const NetInput& in = got.frames[0][i];
    const NetInput& out = sent.frames[0][i];
    EXPECT_EQ(in.kind, out.kind) << "input " << i;
    EXPECT_EQ(in.a, out.a) << "input " << i;
    EXPECT_EQ(in.b, out.b) << "input " << i;
  }
}

// Each cut is copied into a buffer of exactly its length, so that a read
// past its end reads no byte of the rest of the packet (and
// AddressSanitizer stops the test there).
TEST(NetMessageBytes, EveryCutIsRefusedWithoutReadingPastItsEnd) {
  for (const Message& m : SAMPLES) {
    const Bytes bytes = encode(m);
    ASSERT_FALSE(bytes.empty()) << m.index();
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
      const auto cut = std::make_unique<std::uint8_t[]>(length);
      std::copy_n(bytes.begin(), length, cut.get());
      const std::optional<Message> decoded = decode({cut.get(), length});
      if (length < bytes.size()) {
        EXPECT_FALSE(decoded.has_value())
            << m.index() << " cut to " << length << " of " << bytes.size();
      } else {
        ASSERT_TRUE(decoded.has_value()) << m.index();
        EXPECT_TRUE(*decoded == m) << m.index();
      }
    }
  }
}

}  // namespace
