/*
 * Checks that PNG files become RGBA pictures and back, that pictures are cut into frames in row
 * order, and that failures return false with an error naming the file. The decoding tests build
 * their input bytes by hand through RawPng, so they do not depend on encodePng; the fixture stores
 * those bytes in a temporary folder and decodes them from there. Round trips go through encodePng
 * and then decodePng. The damage tests encode a good picture, spoil its bytes and decode what is
 * left. Most slicing tests need no file and use pictures whose pixels carry their own coordinates.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/files/PngImage.h"

namespace {

namespace fs = std::filesystem;
using platform::decodePng;
using platform::encodePng;
using platform::RgbaImage;
using platform::sliceFrames;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<std::uint8_t, 4>;

// ---------------------------------------------------------------------------
// A PNG writer that needs no libpng: deflate "stored" blocks carry the raw
// scanlines, so any colour type, depth, palette, tRNS or interlacing can be
// written exactly as a test needs it.

std::uint32_t crc32(const Bytes& data, std::size_t from) {
  // CRC-32 as PNG chunks use it: the register starts as all ones and is inverted at the end, and
  // bits go through lowest first. Starting at an offset lets the caller leave out bytes already in
  // the buffer.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < data.size(); ++i) {
    crc ^= data[i];
    // The negation turns the lowest bit into a mask, all ones for 1 and zero for 0, so the
    // polynomial is applied only when a 1 is shifted out, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & -(crc & 1));
  }
  return ~crc;
}

// PNG numbers are big-endian, so the top byte goes first; each push keeps only the low eight bits
// of the shifted value. 0x01020304 is stored as 01 02 03 04.
void putBe32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(v >> shift);
}

// A chunk is length, type, data, CRC. The length counts the data alone, while the CRC covers type
// and data, which is why the position of the type is remembered after the length has been written.
// The type must have at least four characters, as exactly four are copied.
void putChunk(Bytes& out, const char* type, const Bytes& data) {
  putBe32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBe32(out, crc32(out, typeAt));
}

// Wraps the bytes in a zlib stream without compressing them: a two-byte header, stored blocks,
// then the Adler-32 checksum of the raw bytes. 70000 bytes become a block of 65535 and a last one
// of 4465.
Bytes zlibStored(const Bytes& raw) {
  Bytes out = {0x78, 0x01};
  std::size_t at = 0;
  // The body runs at least once, so empty input still yields the one final block that a deflate
  // stream must have.
  do {
    // A stored block holds its length in 16 bits, so 65535 is the most one block can carry.
    const std::size_t len = std::min<std::size_t>(raw.size() - at, 65535);
    // Bit 0 marks the last block and the two type bits above it are 0 for stored. The rest of the
    // byte is padding, since the length has to start on a byte boundary.
    out.push_back(at + len == raw.size() ? 1 : 0);
    out.push_back(len & 0xFF);
    out.push_back(len >> 8);
    // The length is repeated with its bits inverted, low byte first like the length itself; a
    // decoder rejects the block if the two do not match.
    out.push_back(~len & 0xFF);
    out.push_back((~len >> 8) & 0xFF);
    out.insert(out.end(), raw.begin() + at, raw.begin() + at + len);
    at += len;
  } while (at < raw.size());
  // Adler-32: a is one plus the sum of the bytes, b the sum of all values a has had, both modulo
  // 65521. The checksum is stored big-endian, unlike the block lengths.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  putBe32(out, (b << 16) | a);
  return out;
}

// Describes one PNG to be written, valid or not, as nothing is checked here. The test cases fill
// it by position, so reordering the fields would silently change what they mean.
struct RawPng {
  int width = 0;
  int height = 0;
  int bitDepth = 8;
  int colorType = 2;  // 0 gray, 2 RGB, 3 palette, 4 gray+alpha, 6 RGBA
  bool interlaced = false;
  // Holds width * height * channels() values. Each must fit into bitDepth bits, because
  // putScanline joins them without masking; for a palette picture they are indices.
  std::vector<std::uint16_t> samples;  // row-major, every channel of a pixel
  // Three bytes per palette entry, red, green and blue; left empty, no PLTE chunk is written.
  Bytes plte;
  // The tRNS data exactly as stored: a 16-bit gray value, three 16-bit colour values, or one alpha
  // byte per palette entry. Left empty, the chunk is omitted.
  Bytes trns;

  int channels() const {
    switch (colorType) {
      case 2:
        return 3;
      case 4:
        return 2;
      case 6:
        return 4;
      default:
        return 1;
    }
  }

  // One filtered scanline (filter 0) holding the given columns of row y.
  void putScanline(Bytes& out, int y, const std::vector<int>& xs) const {
    // Every row starts with its filter type; 0 means the bytes are the samples themselves, with no
    // prediction from neighbours.
    out.push_back(0);
    unsigned bits = 0;
    int bitCount = 0;
    for (int x : xs) {
      for (int c = 0; c < channels(); ++c) {
        // Samples are looked up by their place in the full picture, even when an interlace pass
        // takes only some of the columns.
        const std::uint16_t s = samples[(y * width + x) * channels() + c];
        if (bitDepth == 16) {
          out.push_back(s >> 8);
          out.push_back(s & 0xFF);
        } else {
          // Small samples are packed from the high end of the byte. Depths 1, 2, 4 and 8 all
          // divide 8, so the count reaches 8 exactly and no sample straddles two bytes.
          bits = (bits << bitDepth) | s;
          bitCount += bitDepth;
          if (bitCount == 8) {
            out.push_back(bits);
            bits = 0;
            bitCount = 0;
          }
        }
      }
    }
    // A row ends on a byte boundary, so leftover bits move to the top and zeros fill the rest. The
    // 1-bit row 0, 1, 1 is 011 and becomes 0x60; the 4-bit row 0, 1, 2 becomes 0x01 0x20.
    if (bitCount > 0) out.push_back(bits << (8 - bitCount));
  }

  // Builds the whole file in memory: first the scanlines in the order the interlacing asks for,
  // then the signature and the chunks around them.
  Bytes file() const {
    Bytes raw;
    if (!interlaced) {
      std::vector<int> xs(width);
      for (int x = 0; x < width; ++x) xs[x] = x;
      for (int y = 0; y < height; ++y) putScanline(raw, y, xs);
    } else {
      // Adam7: x0, y0, dx, dy of the seven passes; empty passes are skipped.
      static constexpr int kPasses[7][4] = {
          {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
      for (const auto& p : kPasses) {
        std::vector<int> xs;
        for (int x = p[0]; x < width; x += p[2]) xs.push_back(x);
        // A pass without columns must add nothing at all; otherwise each of its rows would leave a
        // stray filter byte and shift everything after it. A pass without rows needs no check, as
        // the loop below does not run.
        if (xs.empty()) continue;
        for (int y = p[1]; y < height; y += p[3]) putScanline(raw, y, xs);
      }
    }
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    putBe32(ihdr, width);
    putBe32(ihdr, height);
    // After the size come depth, colour type, compression 0, filter method 0 and the interlace
    // flag, which makes the 13 bytes of an IHDR chunk.
    ihdr.insert(ihdr.end(), {std::uint8_t(bitDepth), std::uint8_t(colorType), 0,
                             0, std::uint8_t(interlaced ? 1 : 0)});
    putChunk(out, "IHDR", ihdr);
    // The order matters: PNG wants the palette before tRNS, and both before the image data.
    if (!plte.empty()) putChunk(out, "PLTE", plte);
    if (!trns.empty()) putChunk(out, "tRNS", trns);
    putChunk(out, "IDAT", zlibStored(raw));
    putChunk(out, "IEND", {});
    return out;
  }
};

// ---------------------------------------------------------------------------

class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two random numbers in the folder name keep test processes that run at the same time out of
    // each other's files, and TearDown can delete the whole folder.
    std::random_device random;
    dir_ =
        fs::temp_directory_path() /
        ("vortanox_png_" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const {
    return (dir_ / name).string();
  }

  std::string writeBytes(const std::string& name, const Bytes& bytes) const {
    const std::string p = path(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller opens the file for reading.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return p;
  }

  static Bytes readBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  RgbaImage decodeOk(const std::string& p) const {
    RgbaImage image;
    std::string error;
    // A non-fatal check, because the ASSERT macros can only be used in functions returning void.
    // After a failure the test goes on with whatever is in the image.
    EXPECT_TRUE(decodePng(p, image, error)) << error;
    return image;
  }

  void encodeOk(const std::string& p, const RgbaImage& image,
                bool withAlpha) const {
    std::string error;
    // A failure here leaves only this helper; the calling test carries on and may then report a
    // failed decode as well.
    ASSERT_TRUE(encodePng(p, image, withAlpha, error)) << error;
  }

  fs::path dir_;
};

// The pixels are given row by row. Their number is not compared with width * height, so the caller
// has to supply the right amount.
RgbaImage imageOf(int width, int height, const std::vector<Rgba>& pixels) {
  RgbaImage image{width, height, {}};
  for (const Rgba& p : pixels)
    image.pixels.insert(image.pixels.end(), p.begin(), p.end());
  return image;
}

std::vector<Rgba> pixelsOf(const RgbaImage& image) {
  std::vector<Rgba> out;
  // Only whole groups of four bytes are taken, so a buffer of the wrong length gives fewer pixels
  // instead of a read past its end.
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    out.push_back({image.pixels[i], image.pixels[i + 1], image.pixels[i + 2],
                   image.pixels[i + 3]});
  }
  return out;
}

// There is no range check: x and y must lie inside the picture and the buffer must be full size.
Rgba pixelAt(const RgbaImage& image, int x, int y) {
  const std::size_t i = (std::size_t(y) * image.width + x) * 4;
  return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2],
          image.pixels[i + 3]};
}

// Each pixel names its own position: red = x, green = y.
RgbaImage coordinateImage(int width, int height) {
  // The coordinates are kept in one byte each, so positions are unique only up to 256 pixels a
  // side. The fixed blue of 0x5A means that no pixel is pure black, not even the one at 0,0.
  RgbaImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixels.insert(image.pixels.end(),
                          {std::uint8_t(x), std::uint8_t(y), 0x5A, 0xFF});
    }
  }
  return image;
}

// ---------------------------------------------------------------------------
// Decoding every kind of PNG to RGBA.

struct DecodeCase {
  const char* name;
  RawPng png;
  std::vector<Rgba> expected;
};

// GoogleTest finds this overload by argument type and prints the case name when a test fails,
// instead of a dump of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeKinds : public PngTest,
                    public ::testing::WithParamInterface<DecodeCase> {};

// Pins the masking rule: a picture with neither an alpha channel nor a tRNS chunk gets alpha 0 on
// its pure black pixels and 255 elsewhere. Once the file has transparency of its own, that alone
// decides and black may be opaque.
TEST_P(DecodeKinds, ConvertsToRgbaWithTheBlackMaskOnlyWithoutTransparency) {
  const DecodeCase& c = GetParam();
  const RgbaImage image = decodeOk(writeBytes("kind.png", c.png.file()));
  EXPECT_EQ(image.width, c.png.width);
  EXPECT_EQ(image.height, c.png.height);
  EXPECT_THAT(pixelsOf(image), ElementsAreArray(c.expected));
}

// What a masked black pixel decodes to: the colour stays black and the alpha is 0.
constexpr Rgba kClear = {0, 0, 0, 0};

// 16-bit samples keep their high byte: 0xFF00 must give 255, where rounded scaling to eight bits
// would give 254. The tRNS key 0x1234 clears the gray sample of that value and leaves black
// opaque. A 1-bit gray sample of 1 spreads to 255. In the Palette4 case tRNS has two entries for
// three colours, so index 1 gets alpha 128 and index 2, beyond the list, stays opaque.
INSTANTIATE_TEST_SUITE_P(
    Png, DecodeKinds,
    ::testing::Values(
        DecodeCase{"Gray8",
                   {2, 2, 8, 0, false, {0, 255, 128, 1}, {}, {}},
                   {kClear,
                    {255, 255, 255, 255},
                    {128, 128, 128, 255},
                    {1, 1, 1, 255}}},
        DecodeCase{"Gray1",
                   {3, 2, 1, 0, false, {0, 1, 1, 1, 0, 0}, {}, {}},
                   {kClear,
                    {255, 255, 255, 255},
                    {255, 255, 255, 255},
                    {255, 255, 255, 255},
                    kClear,
                    kClear}},
        DecodeCase{
            "Gray16WithTrnsKeepsBlackOpaque",
            {4, 1, 16, 0, false, {0, 0x1234, 0xFFFF, 0x8000}, {}, {0x12, 0x34}},
            {{0, 0, 0, 255},
             {0x12, 0x12, 0x12, 0},
             {255, 255, 255, 255},
             {128, 128, 128, 255}}},
        DecodeCase{
            "GrayAlpha8",
            {4, 1, 8, 4, false, {0, 255, 200, 0, 0, 128, 90, 255}, {}, {}},
            {{0, 0, 0, 255},
             {200, 200, 200, 0},
             {0, 0, 0, 128},
             {90, 90, 90, 255}}},
        DecodeCase{
            "Rgb8OnlyPureBlackIsMasked",
            {4, 1, 8, 2, false, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {}, {}},
            {kClear, {1, 0, 0, 255}, {0, 1, 0, 255}, {0, 0, 1, 255}}},
        DecodeCase{
            "Rgb16",
            {2, 1, 16, 2, false, {0, 0, 0, 0xFFFF, 0x8000, 0x0100}, {}, {}},
            {kClear, {255, 128, 1, 255}}},
        DecodeCase{"Rgb8WithTrnsKey",
                   {2,
                    1,
                    8,
                    2,
                    false,
                    {10, 20, 30, 0, 0, 0},
                    {},
                    {0, 10, 0, 20, 0, 30}},
                   {{10, 20, 30, 0}, {0, 0, 0, 255}}},
        DecodeCase{"Rgba8KeepsItsAlpha",
                   {3,
                    1,
                    8,
                    6,
                    false,
                    {0, 0, 0, 255, 10, 20, 30, 0, 0, 0, 0, 77},
                    {},
                    {}},
                   {{0, 0, 0, 255}, {10, 20, 30, 0}, {0, 0, 0, 77}}},
        DecodeCase{"Rgba16",
                   {2,
                    1,
                    16,
                    6,
                    false,
                    {0, 0, 0, 0xFFFF, 0xFF00, 0, 0x7F00, 0x8000},
                    {},
                    {}},
                   {{0, 0, 0, 255}, {255, 0, 127, 128}}},
        DecodeCase{
            "Palette8",
            {2,
             2,
             8,
             3,
             false,
             {0, 1, 2, 1},
             {0, 0, 0, 255, 0, 0, 0, 255, 0},
             {}},
            {kClear, {255, 0, 0, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}}},
        DecodeCase{"Palette4WithTrns",
                   {3,
                    1,
                    4,
                    3,
                    false,
                    {0, 1, 2},
                    {0, 0, 0, 255, 0, 0, 0, 0, 255},
                    {255, 128}},
                   {{0, 0, 0, 255}, {255, 0, 0, 128}, {0, 0, 255, 255}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PngTest, InterlacedPictureDecodesToTheSamePixels) {
  // 9x9 puts pixels in all seven Adam7 passes.
  RawPng png{9, 9, 8, 2, true, {}, {}, {}};
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      // The two black pixels lie in different passes: 8,8 is in the first, whose columns and rows
      // are multiples of 8, and 3,5 in the last, which holds the odd rows. Red is at least 1
      // everywhere else, so only these two may be masked.
      const bool black = (x == 3 && y == 5) || (x == 8 && y == 8);
      png.samples.insert(
          png.samples.end(),
          {std::uint16_t(black ? 0 : 20 * x + 1),
           std::uint16_t(black ? 0 : 20 * y), std::uint16_t(black ? 0 : 7)});
    }
  }
  const RgbaImage image = decodeOk(writeBytes("interlaced.png", png.file()));
  ASSERT_EQ(image.width, 9);
  ASSERT_EQ(image.height, 9);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      const bool black = (x == 3 && y == 5) || (x == 8 && y == 8);
      const Rgba expected =
          black ? kClear
                : Rgba{std::uint8_t(20 * x + 1), std::uint8_t(20 * y), 7, 255};
      EXPECT_EQ(pixelAt(image, x, y), expected) << "at " << x << "," << y;
    }
  }
}

// ---------------------------------------------------------------------------
// Round trips through encodePng.

TEST_F(PngTest, RgbPictureMasksBlackAndDropsTheAlphaBytesOnWrite) {
  // Alpha is left out of the file, so it cannot survive: 200, 100, 50 goes in with alpha 0 and
  // returns with 255. Both black pixels return clear, whatever alpha they had, because decoding
  // masks them by colour.
  const RgbaImage source = imageOf(
      4, 1, {{0, 0, 0, 255}, {0, 0, 1, 255}, {200, 100, 50, 0}, {0, 0, 0, 9}});
  const std::string p = path("rgb.png");
  encodeOk(p, source, /*withAlpha=*/false);
  EXPECT_THAT(pixelsOf(decodeOk(p)),
              ElementsAreArray(std::vector<Rgba>{
                  kClear, {0, 0, 1, 255}, {200, 100, 50, 255}, kClear}));
}

// Prefetched pictures come out exactly as decoded ones, errors included,
// and a file decoded again is read again.
TEST_F(PngTest, PrefetchedPicturesAndErrorsMatchPlainDecoding) {
  const RgbaImage source = imageOf(3, 2,
                                   {{0, 0, 0, 255},
                                    {1, 2, 3, 255},
                                    {200, 100, 50, 255},
                                    {9, 8, 7, 255},
                                    {0, 0, 0, 255},
                                    {255, 255, 255, 255}});
  const std::string good = path("good.png");
  encodeOk(good, source, /*withAlpha=*/false);
  const std::string broken = writeBytes("broken.png", {0x89, 'P', 'N', 'G'});
  const std::string missing = path("missing.png");

  // A batch may contain bad files. Nothing is reported here; their errors have to show up when
  // each file is decoded.
  platform::prefetchPngs({good, broken, missing});

  RgbaImage image;
  std::string error;
  ASSERT_TRUE(decodePng(good, image, error)) << error;
  EXPECT_EQ(image.width, 3);
  EXPECT_THAT(pixelsOf(image),
              ElementsAreArray(pixelsOf(imageOf(3, 2,
                                                {kClear,
                                                 {1, 2, 3, 255},
                                                 {200, 100, 50, 255},
                                                 {9, 8, 7, 255},
                                                 kClear,
                                                 {255, 255, 255, 255}}))));
  for (const std::string& bad : {broken, missing}) {
    std::string prefetchedError, plainError;
    // The first call gets the outcome of the prefetch and the second decodes anew, so equal texts
    // show that callers cannot tell the two apart.
    EXPECT_FALSE(decodePng(bad, image, prefetchedError));
    EXPECT_FALSE(decodePng(bad, image, plainError));
    EXPECT_EQ(prefetchedError, plainError);
    EXPECT_THAT(prefetchedError, HasSubstr(bad));
  }
  // Taken once: a later decode reads the file as it is now.
  encodeOk(good, imageOf(1, 1, {{5, 5, 5, 255}}), /*withAlpha=*/false);
  // The file held a picture 3 pixels wide when it was prefetched; a width of 1 proves that no old
  // result is handed out.
  EXPECT_EQ(decodeOk(good).width, 1);
}

TEST_F(PngTest, RgbaPictureKeepsOpaqueBlackAndItsOwnAlpha) {
  const std::vector<Rgba> pixels = {
      {0, 0, 0, 255}, {0, 0, 0, 0}, {12, 34, 56, 128}, {255, 255, 255, 255}};
  const std::string p = path("rgba.png");
  // With alpha written, opaque black and clear black must stay different, so the mask may not
  // touch this file.
  encodeOk(p, imageOf(2, 2, pixels), /*withAlpha=*/true);
  const RgbaImage image = decodeOk(p);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 2);
  EXPECT_THAT(pixelsOf(image), ElementsAreArray(pixels));
}

TEST_F(PngTest, FourColouredCellsComeOutInRowOrder) {
  const Rgba red = {255, 0, 0, 255}, green = {0, 255, 0, 255},
             blue = {0, 0, 255, 255}, yellow = {255, 255, 0, 255};
  std::vector<Rgba> pixels;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // One solid colour per quarter, none of them black, so the mask changes nothing and a frame
      // that is mixed or out of place shows at once.
      pixels.push_back(y < 32 ? (x < 32 ? red : green)
                              : (x < 32 ? blue : yellow));
    }
  }
  const std::string p = path("cells.png");
  encodeOk(p, imageOf(64, 64, pixels), /*withAlpha=*/false);

  const auto frames = sliceFrames(decodeOk(p), 32, 32);
  ASSERT_EQ(frames.size(), 4u);
  const Rgba expected[4] = {red, green, blue, yellow};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(frames[i].width, 32);
    EXPECT_EQ(frames[i].height, 32);
    EXPECT_THAT(pixelsOf(frames[i]),
                ::testing::Each(::testing::Eq(expected[i])))
        << "frame " << i;
  }
}

TEST_F(PngTest, StripOfThreeCellsGivesThreeFrames) {
  const std::string p = path("strip.png");
  encodeOk(p, coordinateImage(96, 32), /*withAlpha=*/true);
  const auto frames = sliceFrames(decodeOk(p), 32, 32);
  ASSERT_EQ(frames.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // The opposite corners are enough to place a frame: red at 31,31 is 32 * i + 31, which is 95
    // in the last one, the final column of the strip.
    EXPECT_EQ(pixelAt(frames[i], 0, 0),
              (Rgba{std::uint8_t(32 * i), 0, 0x5A, 255}));
    EXPECT_EQ(pixelAt(frames[i], 31, 31),
              (Rgba{std::uint8_t(32 * i + 31), 31, 0x5A, 255}));
  }
}

// ---------------------------------------------------------------------------
// Cutting pictures into frames.

struct SliceCase {
  const char* name;
  // The picture size in pixels, then the size of one cell.
  int width, height, cellW, cellH;
  std::vector<std::array<int, 2>> origins;  // top-left source pixel per frame
};

void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }

class Slicing : public ::testing::TestWithParam<SliceCase> {};

TEST_P(Slicing, FramesCopyTheirCellsRowByRow) {
  const SliceCase& c = GetParam();
  const auto frames =
      sliceFrames(coordinateImage(c.width, c.height), c.cellW, c.cellH);
  ASSERT_EQ(frames.size(), c.origins.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const RgbaImage& f = frames[i];
    ASSERT_EQ(f.width, c.cellW);
    ASSERT_EQ(f.height, c.cellH);
    // Checked before any pixel is read, since pixelAt trusts the size of the buffer.
    ASSERT_EQ(f.pixels.size(), std::size_t(c.cellW) * c.cellH * 4);
    const auto [ox, oy] = c.origins[i];
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        ASSERT_EQ(pixelAt(f, x, y),
                  (Rgba{std::uint8_t(ox + x), std::uint8_t(oy + y), 0x5A, 255}))
            << "frame " << i << " at " << x << "," << y;
      }
    }
  }
}

// Only whole cells count: 70x40 holds two 32-pixel cells across and one down, and the remaining 6
// columns and 8 rows are dropped. A 31x31 picture has no whole cell and gives no frames. The 32x16
// cells give 2 across and 4 down, eight frames, which would expose width and height being swapped.
INSTANTIATE_TEST_SUITE_P(
    Png, Slicing,
    ::testing::Values(
        SliceCase{
            "Square", 64, 64, 32, 32, {{0, 0}, {32, 0}, {0, 32}, {32, 32}}},
        SliceCase{"Strip", 96, 32, 32, 32, {{0, 0}, {32, 0}, {64, 0}}},
        SliceCase{"TallCells",
                  64,
                  64,
                  32,
                  16,
                  {{0, 0},
                   {32, 0},
                   {0, 16},
                   {32, 16},
                   {0, 32},
                   {32, 32},
                   {0, 48},
                   {32, 48}}},
        SliceCase{"PartialEdgeCellsLeftOut", 70, 40, 32, 32, {{0, 0}, {32, 0}}},
        SliceCase{"CellLargerThanPicture", 31, 31, 32, 32, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A cell size of zero means the picture is not divided: one frame with the same bytes. This
// differs from a cell that is too large, which gives no frame.
TEST(SliceFrames, ZeroCellWidthGivesTheWholePicture) {
  const RgbaImage image = coordinateImage(7, 5);
  const auto frames = sliceFrames(image, 0, 0);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].width, 7);
  EXPECT_EQ(frames[0].height, 5);
  EXPECT_EQ(frames[0].pixels, image.pixels);
}

// ---------------------------------------------------------------------------
// Failures name the file.

enum class Damage {
  Missing,
  Empty,
  Garbage,
  // Just the eight signature bytes: the file is recognised as PNG, so the failure comes from what
  // should follow.
  SignatureOnly,
  Half,
  NoIend,
  BadCrc
};

struct FailureCase {
  const char* name;
  Damage damage;
  // Text the error must contain besides the path.
  const char* reason;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DecodeFailures : public PngTest,
                       public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DecodeFailures, ReturnFalseWithAnErrorNamingTheFile) {
  // A noisy picture, so the image data is several kilobytes.
  RgbaImage noisy{64, 64, Bytes(64 * 64 * 4)};
  // The seed is fixed and the generator's sequence is set by the C++ standard, so each run damages
  // the same picture.
  std::mt19937 random(42);
  for (auto& byte : noisy.pixels) byte = random() & 0xFF;
  const std::string good = path("good.png");
  encodeOk(good, noisy, /*withAlpha=*/true);
  Bytes bytes = readBytes(good);
  // With this much data the middle of the file lies well inside the pixels, which the Half and
  // BadCrc cases depend on.
  ASSERT_GT(bytes.size(), 4000u);

  const std::string p = path("damaged.png");
  switch (GetParam().damage) {
    case Damage::Missing:
      // Nothing is written; the folder is new for each test, so the path does not exist.
      break;
    case Damage::Empty:
      writeBytes("damaged.png", {});
      break;
    case Damage::Garbage:
      writeBytes("damaged.png", Bytes(500, 'x'));
      break;
    case Damage::SignatureOnly:
      writeBytes("damaged.png", Bytes(bytes.begin(), bytes.begin() + 8));
      break;
    case Damage::Half:
      writeBytes("damaged.png",
                 Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2));
      break;
    case Damage::NoIend:
      // An IEND chunk is 12 bytes, four each for length, type and CRC with no data. The pixels are
      // all there, yet the file must still be refused.
      writeBytes("damaged.png", Bytes(bytes.begin(), bytes.end() - 12));
      break;
    case Damage::BadCrc:
      // One flipped bit is enough, as a CRC detects any single-bit error.
      bytes[bytes.size() / 2] ^= 0x40;  // inside the image data
      writeBytes("damaged.png", bytes);
      break;
  }

  RgbaImage image;
  std::string error;
  EXPECT_FALSE(decodePng(p, image, error));
  EXPECT_THAT(error, HasSubstr(p));
  EXPECT_THAT(error, HasSubstr(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(
    Png, DecodeFailures,
    ::testing::Values(
        FailureCase{"Missing", Damage::Missing, "cannot open file"},
        FailureCase{"Empty", Damage::Empty, "not a PNG image"},
        FailureCase{"Garbage", Damage::Garbage, "not a PNG image"},
        FailureCase{"SignatureOnly", Damage::SignatureOnly,
                    "corrupt image data"},
        FailureCase{"TruncatedImageData", Damage::Half, "corrupt image data"},
        FailureCase{"MissingEnd", Damage::NoIend, "corrupt image data"},
        FailureCase{"DamagedImageData", Damage::BadCrc, "corrupt image data"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PngTest, EncodeIntoMissingFolderFailsNamingTheFile) {
  // None of these folders exist, and encodePng is expected to fail rather than create them.
  const std::string p = path("no/such/folder/shot.png");
  std::string error;
  EXPECT_FALSE(encodePng(p, coordinateImage(4, 4), true, error));
  EXPECT_THAT(error, HasSubstr(p));
}

TEST_F(PngTest, EncodeRefusesPixelsThatDoNotMatchTheSize) {
  RgbaImage image = coordinateImage(4, 4);
  // A 4x4 picture needs 64 bytes; one less must be refused, and no file may be left behind.
  image.pixels.pop_back();
  const std::string p = path("short.png");
  std::string error;
  EXPECT_FALSE(encodePng(p, image, true, error));
  EXPECT_THAT(error, HasSubstr(p));
  EXPECT_FALSE(fs::exists(p));
}

}  // namespace
