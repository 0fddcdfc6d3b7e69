// The image decoder against files our own writers make: every layout reads
// back to the texels it was made from, DXT blocks decode to the colours the
// format defines, and damaged files fail with a reason instead of reading or
// allocating past what they hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/image/Image.h"
#include "tests/support/ImageFiles.h"

namespace {

using image::Format;
using image::Result;
using namespace testimage;

// The span owns nothing and points into the string's own memory, so the string must outlive it. A
// temporary such as DdsFile(d) passed here lives until the end of the full expression, which is
// enough for one Decode or ReadInfo call but not for keeping the span.
std::span<const uint8_t> Bytes(const std::string& file) {
  return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

// Copies four bytes for each texel of one face and level, so the image has to be in the decoded
// 32-bit format. On an image kept as DXT blocks the copy would run past the surface, which holds
// far fewer bytes.
std::vector<uint32_t> Texels(const image::Image& img, int face = 0, int level = 0) {
  std::vector<uint32_t> out(size_t(img.LevelWidth(level)) * size_t(img.LevelHeight(level)));
  std::memcpy(out.data(), img.Surface(face, level), out.size() * 4);
  return out;
}

// The check is an EXPECT because gtest's ASSERT macros return without a value and cannot be used
// in a function that returns an image. After a failure the caller goes on with whatever Decode
// left, which is why several tests assert the size next.
image::Image DecodeOk(const std::string& file, const image::DecodeOptions& options = {}) {
  image::Image img;
  const Result result = image::Decode(Bytes(file), img, options);
  EXPECT_EQ(result, Result::kOk) << image::ResultText(result);
  return img;
}

// A channel of fewer than 8 bits widened: v * 255 / largest, rounded.
uint32_t Widen(uint32_t v, uint32_t largest) { return (v * 255 + largest / 2) / largest; }

// What 5 bits a channel keep of a colour, widened again.
uint32_t Quantise555(uint32_t v, bool alphaBit) {
  // Alpha is reduced to one bit at the threshold 128: 0x7F gives 0 and 0x80 gives 255. Without an
  // alpha bit the result is opaque whatever v holds.
  uint32_t out = alphaBit && v >> 24 < 128 ? 0 : 0xFF000000u;
  for (int ch = 0; ch < 3; ++ch) {
    // Takes the top five bits of the channel. For example 0x30 keeps 6, which widens to (6 * 255 +
    // 15) / 31 = 49, so a round trip through 16 bits turns 0x30 into 0x31.
    const uint32_t c = (v >> (8 * ch + 3)) & 31;
    out |= Widen(c, 31) << (8 * ch);
  }
  return out;
}

// Takes the texels by value, so the caller's vector stays as the file was made from. The parameter
// is a plain function pointer: lambdas passed here cannot capture, and have to carry any table
// they need inside them.
std::vector<uint32_t> Map(std::vector<uint32_t> texels, uint32_t (*f)(uint32_t)) {
  for (uint32_t& t : texels) t = f(t);
  return texels;
}

TEST(ImageDecoder, TrueColourTgaOfEveryDepthAndOrientationReadsBack) {
  struct Case {
    int bits;
    bool runLength, topFirst, rightToLeft;
  } cases[] = {{32, false, false, false}, {32, false, true, false},  {32, true, false, false},
               {32, true, true, true},    {24, false, false, false}, {24, true, false, true},
               {16, false, true, false},  {16, true, false, false},  {15, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, rle " << c.runLength << ", top "
                                    << c.topFirst << ", rtl " << c.rightToLeft);
    Tga t;
    t.width = 7;
    t.height = 5;
    t.bits = c.bits;
    t.runLength = c.runLength;
    t.topFirst = c.topFirst;
    t.rightToLeft = c.rightToLeft;
    // 15 and 16 bits hold the same five bits a channel and differ in this count alone: the
    // sixteenth bit is alpha for 16 and ignored for 15.
    t.alphaBits = c.bits == 32 ? 8 : c.bits == 16 ? 1 : 0;
    // The id text lies between the header and the data that follows, so a decoder that skips its
    // length would read these characters as texels.
    t.id = "made by a test";
    // The loop below overwrites indexes 5 to 11. In an image 7 wide these are the last two texels
    // of row 0 and the first five of row 1.
    t.texels = Pattern(7, 5);
    // Runs, also across the end of a row.
    for (int i = 5; i < 12; ++i) t.texels[i] = 0x80102030;
    const image::Image img = DecodeOk(TgaFile(t));
    ASSERT_EQ(img.width, 7);
    ASSERT_EQ(img.height, 5);
    std::vector<uint32_t> expected = t.texels;
    for (uint32_t& v : expected) {
      // 24 bits store no alpha, so the texel must come back opaque. The 32-bit cases are left
      // alone and have to match exactly, alpha included.
      if (c.bits == 24) v |= 0xFF000000u;
      if (c.bits <= 16) v = Quantise555(v, c.bits == 16);
    }
    EXPECT_EQ(Texels(img), expected);
  }
}

TEST(ImageDecoder, GreyAndColourMappedTgaReadBack) {
  Tga grey;
  // Type 3 is uncompressed grey. Multiplying by 0x010101 copies the grey byte into blue, green and
  // red, so 10 is expected back as 0xFF0A0A0A.
  grey.type = 3;
  grey.bits = 8;
  grey.width = 3;
  grey.height = 2;
  grey.texels = {0, 10, 20, 200, 255, 77};
  EXPECT_EQ(Texels(DecodeOk(TgaFile(grey))),
            Map(grey.texels, [](uint32_t g) { return 0xFF000000u | g * 0x010101; }));

  Tga greyAlpha = grey;
  greyAlpha.bits = 16;
  greyAlpha.runLength = true;
  // The low byte is the grey and the top byte the alpha, so 0x40000010 reads back as 0x40101010.
  // The first three texels are equal to give the run-length writer a run.
  greyAlpha.texels = {0x40000010, 0x40000010, 0x40000010, 0xFF000020, 0x00000030, 0x80000040};
  EXPECT_EQ(Texels(DecodeOk(TgaFile(greyAlpha))), Map(greyAlpha.texels, [](uint32_t v) {
              return (v & 0xFF000000) | (v & 0xFF) * 0x010101;
            }));

  for (bool runLength : {false, true}) {
    Tga mapped;
    mapped.type = 1;
    mapped.bits = 8;
    mapped.runLength = runLength;
    mapped.width = 4;
    mapped.height = 2;
    // The map's first entry has the index 2, so a stored 2 means map[0] and a stored 4 means
    // map[2]. A decoder that ignored this offset would pick the wrong colour or leave the map. The
    // four 4s also cross from row 0 into row 1.
    mapped.mapFirst = 2;
    mapped.mapBits = 32;
    mapped.map = {0x11223344, 0x55667788, 0x99AABBCC};
    mapped.texels = {2, 3, 4, 4, 4, 4, 2, 3};
    EXPECT_EQ(Texels(DecodeOk(TgaFile(mapped))), Map(mapped.texels, [](uint32_t i) {
                const uint32_t map[] = {0x11223344, 0x55667788, 0x99AABBCC};
                return map[i - 2];
              }));
  }
}

TEST(ImageDecoder, BitmapsOfEveryDepthReadBack) {
  // The header size picks the layout: 12 is the OS/2 header, 40 the common one, and 108 and 124
  // the longer ones that hold channel masks themselves. topDown and bitFields vary apart from it.
  struct Case {
    int bits;
    uint32_t headerSize;
    bool topDown, bitFields;
  } cases[] = {{1, 40, false, false},  {4, 40, true, false},   {8, 40, false, false},
               {8, 12, false, false},  {24, 12, false, false}, {24, 40, false, false},
               {24, 40, true, false},  {32, 40, false, false}, {16, 40, false, false},
               {16, 40, false, true},  {32, 108, true, true},  {32, 40, false, true},
               {24, 124, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, header " << c.headerSize);
    Bmp b;
    // Bitmap rows are rounded up to four bytes. Five texels take 5 bytes at 8 bits and are stored
    // in 8; at 24 bits they take 15 and are stored in 16.
    b.width = 5;  // rows need padding at every depth
    b.height = 3;
    b.bits = c.bits;
    b.headerSize = c.headerSize;
    b.topDown = c.topDown;
    b.bitFields = c.bitFields;
    std::vector<uint32_t> expected;
    if (c.bits <= 8) {
      // The OS/2 header has no count: its palette is always whole.
      const uint32_t entries = c.headerSize == 12 || 1u << c.bits < 16 ? 1u << c.bits : 16;
      // The product is formed before the mask, so entry 0 is 0x102030 and entry 1 is 0x204060. An
      // 8-bit file with a 40-byte header gets 16 entries here, which also covers a palette shorter
      // than its depth allows.
      for (uint32_t i = 0; i < entries; ++i) b.palette.push_back(0x00102030 * (i + 1) & 0xFFFFFF);
      // The remainder keeps each index inside the palette: with 16 entries the row starts 0, 7,
      // 14, 5, 12, and with 2 entries it alternates 0 and 1.
      for (int i = 0; i < 15; ++i) b.texels.push_back(uint32_t(i * 7) % entries);
      for (uint32_t index : b.texels) expected.push_back(b.palette[index] | 0xFF000000u);
    } else if (c.bits == 16 && c.bitFields) {
      // R5G6B5 written raw.
      b.masks[0] = 0xF800, b.masks[1] = 0x7E0, b.masks[2] = 0x1F, b.masks[3] = 0;
      b.texels = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410, 0x1234, 0xF800,
                  0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410, 0x1234, 0x4321};
      for (uint32_t v : b.texels) {
        // Shifts bind tighter than &, so green is (v >> 5) & 63. For 0x1234 the parts are 2, 17
        // and 20, which widen to 16, 69 and 165 and give 0xFF1045A5.
        const uint32_t r = v >> 11, g = v >> 5 & 63, bl = v & 31;
        expected.push_back(0xFF000000u | Widen(r, 31) << 16 | Widen(g, 63) << 8 | Widen(bl, 31));
      }
    } else {
      b.texels = Pattern(5, 3);
      for (uint32_t v : b.texels) {
        // Without masks 16 bits mean 5-5-5, and the top bit is not taken as alpha. Alpha survives
        // in one case alone: 32 bits with masks and a header of at least 56 bytes, long enough to
        // hold an alpha mask. The 40-byte header with masks reads back opaque.
        if (c.bits == 16)
          expected.push_back(Quantise555(v, false));
        else if (c.bits == 32 && c.bitFields && c.headerSize >= 56)
          expected.push_back(v);
        else
          expected.push_back(v | 0xFF000000u);
      }
    }
    const image::Image img = DecodeOk(BmpFile(b));
    ASSERT_EQ(img.width, 5);
    ASSERT_EQ(img.height, 3);
    EXPECT_EQ(Texels(img), expected);
  }
}

// One DXT colour block: endpoints c0, c1 (R5G6B5) and 2-bit indices.
std::string ColorBlock(uint16_t c0, uint16_t c1, uint32_t indices) {
  std::string out;
  Put16(out, c0);
  Put16(out, c1);
  // Two bits a texel, the lowest pair for the first texel, one byte a row. With the endpoints this
  // makes the 8 bytes of a colour block.
  Put32(out, indices);
  return out;
}

// The default 4 x 4 size is exactly one block, so the caller passes 8 bytes for DXT1 and 16 for
// DXT3 or DXT5, the alpha half first.
image::Image DxtImage(const char* fourCC, const std::string& blocks, int width = 4,
                      int height = 4) {
  Dds d;
  d.width = width;
  d.height = height;
  d.fourCC = fourCC;
  d.surfaces = blocks;
  return DecodeOk(DdsFile(d));
}

TEST(ImageDecoder, DxtBlocksDecodeToTheColoursTheFormatDefines) {
  // Red 0xF800 and blue 0x001F; indices 0, 1, 2, 3 across each row.
  const uint32_t ramp = 0xE4E4E4E4;
  const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
  // The two colours in between are weighted 2:1 and 1:2. Two thirds of 255 is 170 (0xAA) and one
  // third is 85 (0x55).
  const uint32_t twoThirdsRed = 0xFFAA0055, oneThirdRed = 0xFF5500AA;

  // Four colours when the first endpoint is the larger.
  std::vector<uint32_t> fourColours = Texels(DxtImage("DXT1", ColorBlock(0xF800, 0x001F, ramp)));
  // The four index bytes of ramp are equal, so the first row alone shows what all four indices
  // decode to.
  EXPECT_EQ(std::vector<uint32_t>(fourColours.begin(), fourColours.begin() + 4),
            (std::vector<uint32_t>{red, blue, twoThirdsRed, oneThirdRed}));

  // Three colours and transparent black otherwise.
  std::vector<uint32_t> threeColours = Texels(DxtImage("DXT1", ColorBlock(0x001F, 0xF800, ramp)));
  // With the endpoints swapped the first is the smaller. Index 2 becomes the plain average, 255 /
  // 2 cut down to 127 (0x7F), and index 3 is black with alpha 0 instead of a fourth colour.
  EXPECT_EQ(std::vector<uint32_t>(threeColours.begin(), threeColours.begin() + 4),
            (std::vector<uint32_t>{blue, red, 0xFF7F007F, 0x00000000}));

  // DXT3: four explicit alpha bits a texel, 0 and 15 up the first row.
  std::string dxt3 =
      std::string("\x10\x32\x54\x76\x98\xBA\xDC\xFE", 8) + ColorBlock(0xF800, 0x001F, 0);
  const std::vector<uint32_t> explicitAlpha = Texels(DxtImage("DXT3", dxt3));
  // The low half of a byte belongs to the earlier texel, so 0x10 gives alphas 0 and 1 and texel i
  // holds i. Four bits widen by 17: 3 becomes 51 and 15 becomes 255. The zero indices make each
  // texel red.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(explicitAlpha[i], uint32_t(i * 17) << 24 | 0xFF0000) << i;

  // DXT5: eight interpolated alphas when a0 > a1, six and 0, 255 otherwise.
  auto alphaBlock = [](uint8_t a0, uint8_t a1) {
    // Braces make a string of these two characters; with parentheses it would be a count and a
    // fill character. The 16 three-bit indices then fill 48 bits from the lowest up and go out as
    // six bytes, low byte first.
    std::string out{char(a0), char(a1)};
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= uint64_t(i % 8) << (3 * i);
    for (int i = 0; i < 6; ++i) out += char(bits >> (8 * i) & 0xFF);
    return out + ColorBlock(0xF800, 0x001F, 0);
  };
  const std::vector<uint32_t> eight = Texels(DxtImage("DXT5", alphaBlock(210, 0)));
  // Indices 0 and 1 are the endpoints and the other six divide the gap in sevenths: index 2 is (6
  // * 210 + 0) / 7 = 180, then 30 less at each step.
  const uint32_t eightAlphas[8] = {210, 0, 180, 150, 120, 90, 60, 30};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(eight[i] >> 24, eightAlphas[i % 8]) << i;
  const std::vector<uint32_t> six = Texels(DxtImage("DXT5", alphaBlock(0, 200)));
  // As a0 is not larger than a1, four values divide the gap in fifths, 40 apart, and indices 6 and
  // 7 are fixed at 0 and 255.
  const uint32_t sixAlphas[8] = {0, 200, 40, 80, 120, 160, 0, 255};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(six[i] >> 24, sixAlphas[i % 8]) << i;

  // DXT3/5 colour blocks always have four colours.
  const std::vector<uint32_t> dxt5Colours =
      Texels(DxtImage("DXT5", std::string(8, '\xFF') + ColorBlock(0x001F, 0xF800, ramp)));
  // The endpoints are in the order that gives DXT1 its transparent index 3. Here index 3 must
  // still be a third blue and two thirds red.
  EXPECT_EQ(dxt5Colours[3] & 0xFFFFFF, 0xAA0055u);
}

TEST(ImageDecoder, DxtSurfacesOfOddSizesKeepTheirMipChainAndCanStayCompressed) {
  // 6 x 3 needs 2 x 1 blocks; its chain is 3 x 1 and 1 x 1 (one block each).
  const std::vector<uint32_t> texels = Pattern(6, 3);
  const std::string file = DxtDdsFile(1, texels, 6, 3, 3);
  const image::Image decoded = DecodeOk(file);
  EXPECT_EQ(decoded.format, Format::kBGRA8);
  EXPECT_EQ(decoded.levels, 3);
  EXPECT_EQ(decoded.LevelWidth(1), 3);
  // Halving 3 twice gives 0, so the level sizes must stop at 1.
  EXPECT_EQ(decoded.LevelHeight(2), 1);
  EXPECT_EQ(decoded.bytes.size(), (6 * 3 + 3 * 1 + 1) * 4u);

  image::DecodeOptions keep;
  keep.keepCompressed = true;
  const image::Image blocks = DecodeOk(file, keep);
  EXPECT_EQ(blocks.format, Format::kDXT1);
  // Two blocks for 6 x 3 and one for each smaller level, at 8 bytes a DXT1 block, make 32 bytes.
  EXPECT_EQ(blocks.bytes.size(), (2 + 1 + 1) * 8u);
  // 128 is the four-byte magic and the 124-byte header. Everything after it must be kept byte for
  // byte, in file order.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blocks.bytes.data()), blocks.bytes.size()),
            file.substr(128));

  // Skipping levels for quality starts at the next level; the last stays.
  image::DecodeOptions skip;
  skip.skipLevels = 1;
  const image::Image smaller = DecodeOk(file, skip);
  EXPECT_EQ(smaller.width, 3);
  EXPECT_EQ(smaller.levels, 2);
  EXPECT_EQ(Texels(smaller), Texels(decoded, 0, 1));
  // More levels than the chain holds must still leave the 1 x 1 level rather than an empty image.
  skip.skipLevels = 99;
  EXPECT_EQ(DecodeOk(file, skip).width, 1);
}

TEST(ImageDecoder, UncompressedDdsLayoutsByMasksAndByFormatCode) {
  const std::vector<uint32_t> texels = Pattern(3, 2);
  // A row describes its layout either by a numeric format code with empty masks, or by code 0 with
  // flags and masks. expect turns the bits as stored in the file into the texel the decoder should
  // return.
  struct Case {
    const char* name;
    uint32_t code, flags;
    int bits;
    uint32_t masks[4];
    uint32_t (*expect)(uint32_t);
  } cases[] = {
      {"A8R8G8B8", 0, 0x41, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, [](uint32_t v) { return v; }},
      {"X8R8G8B8",
       0,
       0x40,
       32,
       {0xFF0000, 0xFF00, 0xFF, 0},
       [](uint32_t v) { return v | 0xFF000000; }},
      {"A8R8G8B8 code", 21, 0, 32, {}, [](uint32_t v) { return v; }},
      {"R8G8B8 with 4 alpha bits",
       0,
       0x41,
       32,
       {0xFF0000, 0xFF00, 0xFF, 0x0F000000},
       [](uint32_t v) { return (v & 0xFFFFFF) | (v >> 24 & 15) * 17 << 24; }},
      {"A8B8G8R8",
       0,
       0x41,
       32,
       {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
       [](uint32_t v) { return (v & 0xFF00FF00) | (v & 0xFF) << 16 | (v >> 16 & 0xFF); }},
      {"R8G8B8 code", 20, 0, 24, {}, [](uint32_t v) { return v | 0xFF000000; }},
      {"L8",
       0,
       0x20000,
       8,
       {0xFF, 0, 0, 0},
       [](uint32_t v) { return 0xFF000000 | (v & 0xFF) * 0x010101; }},
      {"L8 code", 50, 0, 8, {}, [](uint32_t v) { return 0xFF000000 | (v & 0xFF) * 0x010101; }},
      {"A8L8 code",
       51,
       0,
       16,
       {},
       [](uint32_t v) { return (v >> 8 & 0xFF) << 24 | (v & 0xFF) * 0x010101; }},
      {"A8", 0, 0x2, 8, {0, 0, 0, 0xFF}, [](uint32_t v) { return (v & 0xFF) << 24; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dds d;
    d.width = 3;
    d.height = 2;
    d.numericFormat = c.code;
    d.pixelFlags = c.flags;
    d.bits = c.bits;
    std::memcpy(d.masks, c.masks, sizeof(d.masks));
    const int bits = c.code == 20 ? 24 : c.code == 50 ? 8 : c.code == 51 ? 16 : c.bits;
    // PutN writes the low bits of v, so 24 bits lose the alpha byte and 8 bits keep the lowest
    // byte alone.
    for (uint32_t v : texels) PutN(d.surfaces, v, bits / 8);
    std::vector<uint32_t> expected;
    for (uint32_t v : texels) {
      // 32 bits are handled apart because shifting a 32-bit one by 32 is undefined. For 24 bits
      // the mask is 0xFFFFFF, matching what was written.
      const uint32_t stored = bits == 32 ? v : v & ((1u << bits) - 1);
      expected.push_back(c.expect(stored));
    }
    EXPECT_EQ(Texels(DecodeOk(DdsFile(d))), expected);
  }

  // R5G6B5 widens each channel with rounding.
  Dds d;
  d.width = 2;
  d.height = 1;
  d.pixelFlags = 0x40;
  d.bits = 16;
  d.masks[0] = 0xF800, d.masks[1] = 0x7E0, d.masks[2] = 0x1F, d.masks[3] = 0;
  Put16(d.surfaces, 0xFFFF);
  Put16(d.surfaces, 0x8410);  // 16, 32, 16 of 31, 63, 31
  // 0x8410 splits into 16, 32 and 16. (16 * 255 + 15) / 31 is 132 (0x84) and (32 * 255 + 31) / 63
  // is 130 (0x82).
  EXPECT_EQ(Texels(DecodeOk(DdsFile(d))), (std::vector<uint32_t>{0xFFFFFFFF, 0xFF848284}));
}

TEST(ImageDecoder, CubeMapsKeepSixFacesEachWithItsMips) {
  Dds d;
  d.width = d.height = 4;
  d.cube = true;
  d.mips = 3;
  d.pixelFlags = 0x41;
  // Each texel names its own face, level side and index, so a surface read from the wrong offset
  // cannot match. The loops give the file order: a face with its whole mip chain, then the next
  // face.
  for (uint32_t face = 0; face < 6; ++face)
    for (int side : {4, 2, 1})
      for (int i = 0; i < side * side; ++i)
        Put32(d.surfaces, face << 24 | uint32_t(side) << 8 | uint32_t(i));
  const image::Image img = DecodeOk(DdsFile(d));
  ASSERT_EQ(img.faces, 6);
  ASSERT_EQ(img.levels, 3);
  for (uint32_t face = 0; face < 6; ++face) {
    EXPECT_EQ(Texels(img, int(face), 0)[5], face << 24 | 4 << 8 | 5);
    EXPECT_EQ(Texels(img, int(face), 2)[0], face << 24 | 1 << 8);
  }
  image::ImageInfo info;
  EXPECT_EQ(image::ReadInfo(Bytes(DdsFile(d)), info), Result::kOk);
  EXPECT_EQ(info.faces, 6);
  EXPECT_EQ(info.type, image::FileType::kDds);
}

// Works on its own copy of the file and overwrites four bytes in place, so the length stays the
// same and later offsets still hold. This lets patches be nested.
std::string Patch32(std::string file, size_t at, uint32_t value) {
  std::string word;
  Put32(word, value);
  return file.replace(at, 4, word);
}

TEST(ImageDecoder, DamagedFilesFailWithAReasonAndLeaveNothingDecoded) {
  Dds good;
  good.width = good.height = 8;
  good.pixelFlags = 0x41;
  good.surfaces = std::string(8 * 8 * 4, '\x7F');
  const std::string dds = DdsFile(good);

  Tga rle;
  rle.runLength = true;
  rle.width = 4;
  rle.height = 4;
  rle.texels = std::vector<uint32_t>(16, 0xFF112233);
  std::string tgaRunPastEnd = TgaFile(rle);
  // The header is 18 bytes, so without id or map this is the first packet. The high bit marks a
  // run and the low seven bits hold the count less one.
  tgaRunPastEnd[18] = char(0x80 | 127);  // 128 texels in a 16-texel image

  Tga mapped;
  mapped.type = 1;
  mapped.bits = 8;
  mapped.width = 2;
  mapped.height = 1;
  mapped.map = {0xFF000000};
  mapped.texels = {0, 1};  // entry 1 is not in the map

  Bmp bmp;
  bmp.width = bmp.height = 2;
  bmp.texels = Pattern(2, 2);
  const std::string bitmap = BmpFile(bmp);
  Bmp palette;
  palette.width = 2;
  palette.height = 1;
  palette.bits = 8;
  palette.palette = {0x123456};
  palette.texels = {0, 3};

  std::string hugeTga(18, '\0');
  hugeTga[2] = 10;  // run-length true colour, 16384 x 16384 from 20 bytes
  // Bytes 13 and 15 are the high bytes of width and height, and 0x40 << 8 is 16384. At four bytes
  // a texel the image would need 1 GiB, while the file holds one unfinished packet.
  hugeTga[13] = hugeTga[15] = 0x40;
  hugeTga[16] = 32;
  hugeTga += "\xFF\x01";

  Dds dx10 = good;
  dx10.fourCC = "DX10";

  // Offsets count from the start of the file. In the DDS rows 16 is the width, 28 the mip count,
  // 88 the bit count, 92 the red mask and 112 the cube and volume flags. In the bitmap rows 10 is
  // the data offset, 14 the header size, 30 the compression and 46 the palette count. Four mip
  // levels of 8 x 8 need 340 bytes, but the data has 256.
  struct Case {
    const char* name;
    std::string file;
    Result result;
  } cases[] = {
      {"empty", "", Result::kUnknownType},
      {"text", "this is not an image at all, only some text", Result::kUnknownType},
      {"dds header size", Patch32(dds, 4, 100), Result::kBadHeader},
      {"dds zero width", Patch32(dds, 16, 0), Result::kBadHeader},
      {"dds side too large", Patch32(dds, 16, 70000), Result::kTooLarge},
      {"dds one texel short", dds.substr(0, dds.size() - 1), Result::kTruncated},
      {"dds mips past the data", Patch32(Patch32(dds, 28, 4), 8, 0x21007), Result::kTruncated},
      {"dds partial cube", Patch32(dds, 112, 0x600), Result::kUnsupported},
      {"dds volume", Patch32(dds, 112, 0x200000), Result::kUnsupported},
      {"dds DX10 header", DdsFile(dx10), Result::kUnsupported},
      {"dds mask with holes", Patch32(dds, 92, 0x0F0F00), Result::kBadHeader},
      {"dds odd bit count", Patch32(dds, 88, 12), Result::kBadHeader},
      {"tga huge from a few bytes", hugeTga, Result::kTruncated},
      {"tga run past the last texel", tgaRunPastEnd, Result::kBadHeader},
      {"tga run cut short", TgaFile(rle).substr(0, 19), Result::kTruncated},
      {"tga index outside the map", TgaFile(mapped), Result::kBadHeader},
      {"bmp rows past the end", bitmap.substr(0, bitmap.size() - 4), Result::kTruncated},
      {"bmp data offset past the end", Patch32(bitmap, 10, 1u << 31), Result::kTruncated},
      {"bmp header size", Patch32(bitmap, 14, 41), Result::kBadHeader},
      {"bmp run-length", Patch32(bitmap, 30, 1), Result::kUnsupported},
      {"bmp palette past 256", Patch32(bitmap, 46, 300), Result::kOk},  // 24 bits: unused
      {"bmp index outside the palette", BmpFile(palette), Result::kBadHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image::Image img;
    // A face count makes the image look used, so a failing Decode has to reset the caller's image
    // and not just leave it untouched.
    img.faces = 1;  // must be emptied
    EXPECT_EQ(image::Decode(Bytes(c.file), img), c.result);
    if (c.result != Result::kOk) {
      EXPECT_TRUE(img.Empty() && img.bytes.empty());
    }
  }
}

TEST(ImageDecoder, EveryTruncationOfAValidFileFails) {
  Tga tga;
  tga.runLength = true;
  tga.bits = 24;
  tga.width = 6;
  tga.height = 3;
  tga.texels = Pattern(6, 3);
  for (int i = 0; i < 6; ++i) tga.texels[i] = 0xFF010203;
  Bmp bmp;
  bmp.bits = 8;
  // Without padding the last byte of the file belongs to a texel, so even the file one byte short
  // has lost data and must fail.
  bmp.width = 4;  // no row padding
  bmp.height = 2;
  bmp.palette = {1, 2, 3, 4};
  bmp.texels = {0, 1, 2, 3, 3, 2, 1, 0};
  const std::string files[] = {TgaFile(tga), BmpFile(bmp), DxtDdsFile(5, Pattern(8, 8), 8, 8, 4)};
  for (const std::string& file : files) {
    // Shows first that the whole file decodes. Otherwise the loop would pass for a file that is
    // broken at full length too.
    ASSERT_EQ(DecodeOk(file).Empty(), false);
    for (size_t length = 0; length < file.size(); ++length) {
      image::Image img;
      EXPECT_NE(image::Decode(Bytes(file.substr(0, length)), img), Result::kOk) << length;
    }
  }
}

TEST(ImageDecoder, HalvingAveragesTwoByTwoAndStopsAtOne) {
  // Built by hand rather than decoded, so all the sizes and counts have to be set, and bytes must
  // hold width * height * 4 = 8 bytes.
  image::Image img;
  img.width = 2;
  img.height = 1;
  img.faces = 1;
  img.levels = 1;
  const uint32_t texels[2] = {0x10203040, 0x30405060};
  img.bytes.assign(reinterpret_cast<const uint8_t*>(texels),
                   reinterpret_cast<const uint8_t*>(texels) + 8);
  image::HalveImage(img);
  EXPECT_EQ(img.width, 1);
  EXPECT_EQ(img.height, 1);
  // With a height of 1 there is no second row, so the two texels average alone, channel by
  // channel: 0x10 and 0x30 give 0x20, and 0x40 and 0x60 give 0x50.
  EXPECT_EQ(Texels(img), std::vector<uint32_t>{0x20304050});
}

}  // namespace
