/*
 * Builds whole image files in memory as byte strings, without touching the disk. A caller fills a
 * Tga, Bmp or Dds description and hands it to the matching function, which writes the header, then
 * any colour table, then the pixel data, all through the little-endian Put helpers. Sizes and
 * texel counts are taken from the description as given, so a caller can also describe odd files.
 * For compressed textures the texels first pass through MipChain and EncodeDxt, whose output
 * becomes the surfaces of a Dds. The functions share no state and can be called in any order.
 */
#pragma once
// Test-side writers of the image files the engine reads (TGA, BMP, DDS) and
// a plain DXT block encoder, so tests, fuzz seeds and benchmarks make their
// images at run time. The layouts are those documented beside the readers in
// engine/render/image/. Texels are 32-bit values 0xAARRGGBB (blue in the low
// byte, as the decoder gives them), listed top row first; colour-mapped and
// palette images take indices instead, and grey TGAs the low byte as grey
// (and the top byte as alpha at 16 bits).

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace testimage {

inline void Put16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char(v >> 8 & 0xFF);
}
inline void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// Low byte first, for at most four bytes. Writing 0xFFAABBCC with bytes 3 gives CC BB AA, which is
// how 24-bit pixels lose their alpha.
inline void PutN(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i) & 0xFF);
}

// A test pattern: every texel different in every channel.
inline std::vector<uint32_t> Pattern(int width, int height, uint32_t seed = 1) {
  std::vector<uint32_t> texels(size_t(width) * size_t(height));
  // The steps 37, 11, 5 and 3 are odd, so each channel runs through all 256 values before the
  // pattern starts again at texel 256.
  for (size_t i = 0; i < texels.size(); ++i)
    texels[i] = uint32_t((i * 37 + seed) & 0xFF) | uint32_t((i * 11 + seed * 7) & 0xFF) << 8 |
                uint32_t((i * 5 + 3) & 0xFF) << 16 | uint32_t((255 - i * 3) & 0xFF) << 24;
  return texels;
}

// ---------------------------------------------------------------- TGA

struct Tga {
  int type = 2;  // 1 colour-mapped, 2 true-colour, 3 grey
  bool runLength = false;
  int width = 0, height = 0;
  int bits = 32;
  bool topFirst = false;
  bool rightToLeft = false;
  int alphaBits = 8;
  std::string id;
  std::vector<uint32_t> map;  // colour map entries, 0xAARRGGBB
  int mapBits = 24;
  // Goes into the header only: the indices in texels are written unchanged, so they must already
  // count from this number.
  int mapFirst = 0;
  // Must hold at least width * height values, since they are read without a bounds check.
  std::vector<uint32_t> texels;
};

// Turns a texel into the number stored in the file. Indices and greys are only masked, 24 and 32
// bits pass whole for PutN to cut, and fewer bits pack five per channel with alpha as the top bit:
// 0xFFFF8000 becomes 0xFE00.
inline uint32_t TgaTexel(const Tga& t, uint32_t v) {
  if (t.type != 2) return v & (t.bits == 16 ? 0xFFFF : 0xFF);
  if (t.bits >= 24) return v;
  const uint32_t r = v >> 19 & 31, g = v >> 11 & 31, b = v >> 3 & 31;
  return (v >> 24 >= 128 ? 0x8000 : 0) | r << 10 | g << 5 | b;
}

inline std::string TgaFile(const Tga& t) {
  std::string out;
  // The length has one byte, so the id can be 255 bytes at most.
  out += char(t.id.size());
  out += char(t.map.empty() ? 0 : 1);
  out += char(t.type + (t.runLength ? 8 : 0));
  Put16(out, uint32_t(t.mapFirst));
  Put16(out, uint32_t(t.map.size()));
  out += char(t.map.empty() ? 0 : t.mapBits);
  Put32(out, 0);
  Put16(out, uint32_t(t.width));
  Put16(out, uint32_t(t.height));
  out += char(t.bits);
  out += char((t.alphaBits & 15) | (t.rightToLeft ? 0x10 : 0) | (t.topFirst ? 0x20 : 0));
  out += t.id;
  const int mapBytes = (t.mapBits + 7) / 8;
  for (uint32_t entry : t.map) {
    // A default Tga has type 2, so map entries are packed as colours even though the image itself
    // holds indices.
    Tga asTexel;
    asTexel.bits = t.mapBits;
    PutN(out, TgaTexel(asTexel, entry), mapBytes);
  }
  // The texels in file order.
  std::vector<uint32_t> order;
  for (int row = 0; row < t.height; ++row) {
    const int y = t.topFirst ? row : t.height - 1 - row;
    for (int column = 0; column < t.width; ++column) {
      const int x = t.rightToLeft ? t.width - 1 - column : column;
      uint32_t v = t.texels[size_t(y) * size_t(t.width) + size_t(x)];
      // Moves alpha down beside the grey before the 16-bit mask would drop it: 0x80000040 becomes
      // 0x8040.
      if (t.type == 3 && t.bits == 16) v = (v & 0xFF) | (v >> 24) << 8;
      order.push_back(TgaTexel(t, v));
    }
  }
  const int bytes = (t.bits + 7) / 8;
  if (!t.runLength) {
    for (uint32_t v : order) PutN(out, v, bytes);
    return out;
  }
  // Works on the packed values in one flat list, so a packet may run across the end of a row, and
  // texels that differ only in dropped bits count as equal.
  for (size_t i = 0; i < order.size();) {
    size_t same = 1;
    while (i + same < order.size() && same < 128 && order[i + same] == order[i]) ++same;
    if (same > 1) {
      // The top bit marks a run and the low seven bits hold the count less one, hence the limit of
      // 128. Five equal texels give 0x84.
      out += char(0x80 | (same - 1));
      PutN(out, order[i], bytes);
      i += same;
      continue;
    }
    // The raw packet grows until the next two texels are equal, leaving those to a run. A B C C
    // gives a raw packet of two (0x01), then a run of two (0x81).
    size_t raw = 1;
    while (i + raw < order.size() && raw < 128 &&
           (i + raw + 1 >= order.size() || order[i + raw] != order[i + raw + 1]))
      ++raw;
    out += char(raw - 1);
    for (size_t k = 0; k < raw; ++k) PutN(out, order[i + k], bytes);
    i += raw;
  }
  return out;
}

// ---------------------------------------------------------------- BMP

struct Bmp {
  int width = 0, height = 0;
  int bits = 24;
  bool topDown = false;
  uint32_t headerSize = 40;
  bool bitFields = false;  // 16/32 bits with the masks below
  // Red, green, blue, alpha. Texels of a bitFields image are written as they are, so they must
  // already be laid out by these masks.
  uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  std::vector<uint32_t> palette;  // bits <= 8
  std::vector<uint32_t> texels;
};

inline std::string BmpFile(const Bmp& b) {
  std::string header;
  const bool core = b.headerSize == 12;
  // A 40-byte header has no room for masks, so three of them follow it and push the palette and
  // pixels 12 bytes on. Longer headers hold them inside.
  const bool masksAfter = b.bitFields && b.headerSize == 40;
  const size_t paletteBytes = b.palette.size() * (core ? 3 : 4);
  const uint32_t dataOffset = uint32_t(14 + b.headerSize + (masksAfter ? 12 : 0) + paletteBytes);
  std::string out = "BM";
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, dataOffset);
  Put32(out, b.headerSize);
  if (core) {
    Put16(out, uint32_t(b.width));
    Put16(out, uint32_t(b.height));
    Put16(out, 1);
    Put16(out, uint32_t(b.bits));
  } else {
    Put32(out, uint32_t(b.width));
    Put32(out, uint32_t(b.topDown ? -b.height : b.height));
    Put16(out, 1);
    Put16(out, uint32_t(b.bits));
    Put32(out, b.bitFields ? 3 : 0);
    Put32(out, 0);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, uint32_t(b.palette.size()));
    Put32(out, 0);
    // Fills a longer header up to its stated size: for 108 bytes, the four masks and then 13 zero
    // words.
    for (int i = 0; 40 + 4 * i < int(b.headerSize); ++i) Put32(out, i < 4 ? b.masks[i] : 0);
    if (masksAfter)
      for (int i = 0; i < 3; ++i) Put32(out, b.masks[i]);
  }
  for (uint32_t entry : b.palette) PutN(out, entry, core ? 3 : 4);
  // Rows are padded to four bytes: three 24-bit pixels take 9 bytes and get a pitch of 12.
  const size_t pitch = (size_t(b.width) * size_t(b.bits) + 31) / 32 * 4;
  for (int row = 0; row < b.height; ++row) {
    const int y = b.topDown ? row : b.height - 1 - row;
    std::string line;
    uint32_t acc = 0;
    int filled = 0;
    for (int x = 0; x < b.width; ++x) {
      const uint32_t v = b.texels[size_t(y) * size_t(b.width) + size_t(x)];
      if (b.bits <= 8) {
        // The leftmost pixel ends in the highest bits. The byte is flushed at exactly 8, so bits
        // must divide 8.
        acc = acc << b.bits | (v & ((1u << b.bits) - 1));
        filled += b.bits;
        if (filled == 8) line += char(acc), acc = 0, filled = 0;
      } else if (b.bits == 16) {
        const uint32_t r = v >> 19 & 31, g = v >> 11 & 31, bl = v >> 3 & 31;
        Put16(line, b.bitFields ? v & 0xFFFF : r << 10 | g << 5 | bl);
      } else {
        PutN(line, v, b.bits / 8);
      }
    }
    // Moves a last partial byte up to the high end: 1-bit pixels 1, 0, 1 become 0xA0.
    if (filled) line += char(acc << (8 - filled));
    line.resize(pitch, '\0');
    out += line;
  }
  return out;
}

// ---------------------------------------------------------------- DXT

// Encodes 32-bit texels into DXT1 (dxt 1), DXT3 (3) or DXT5 (5) blocks: the
// colour endpoints are the darkest and brightest texel of the block, each
// texel takes the nearest of the four colours. Good enough for test data.
inline std::string EncodeDxt(int dxt, const std::vector<uint32_t>& texels, int width, int height) {
  std::string out;
  auto to565 = [](uint32_t c) {
    return (c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31);
  };
  // Channel 0 is blue, matching the byte order of a texel, so the error loop below can use one
  // index for both. Expansion rounds to nearest: a green of 32 gives 130.
  auto from565 = [](uint32_t c, int i) {
    const uint32_t r = c >> 11, g = c >> 5 & 63, b = c & 31;
    const uint32_t v[3] = {(b * 255 + 15) / 31, (g * 255 + 31) / 63, (r * 255 + 15) / 31};
    return v[i];
  };
  for (int by = 0; by < height; by += 4) {
    for (int bx = 0; bx < width; bx += 4) {
      uint32_t block[16];
      for (int i = 0; i < 16; ++i) {
        // Blocks that overhang the image repeat its last column and row, which also lets mip
        // levels smaller than 4x4 be encoded.
        const int x = std::min(bx + i % 4, width - 1), y = std::min(by + i / 4, height - 1);
        block[i] = texels[size_t(y) * size_t(width) + size_t(x)];
      }
      auto brightness = [](uint32_t c) {
        return (c & 0xFF) + (c >> 8 & 0xFF) * 2 + (c >> 16 & 0xFF);
      };
      uint32_t lo = block[0], hi = block[0];
      uint32_t alo = 255, ahi = 0;
      for (uint32_t c : block) {
        if (brightness(c) < brightness(lo)) lo = c;
        if (brightness(c) > brightness(hi)) hi = c;
        alo = std::min(alo, c >> 24);
        ahi = std::max(ahi, c >> 24);
      }
      if (dxt == 3) {
        // Keeps the top four bits of each alpha, the first texel in the low half: 0x80 then 0xFF
        // gives 0xF8.
        for (int i = 0; i < 16; i += 2) out += char((block[i] >> 28) | (block[i + 1] >> 28) << 4);
      } else if (dxt == 5) {
        // The larger alpha goes first, as that order selects the mode with six blended steps. For
        // 255 and 0 the first step is 1530 / 7 = 218.
        out += char(ahi);
        out += char(alo);
        uint32_t alphas[8] = {ahi, alo};
        for (uint32_t i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * ahi + i * alo) / 7;
        uint64_t bits = 0;
        for (int i = 0; i < 16; ++i) {
          int best = 0;
          for (int k = 1; k < 8; ++k)
            if (std::abs(int(alphas[k]) - int(block[i] >> 24)) <
                std::abs(int(alphas[best]) - int(block[i] >> 24)))
              best = k;
          bits |= uint64_t(ahi == alo ? 0 : best) << (3 * i);
        }
        for (int i = 0; i < 6; ++i) out += char(bits >> (8 * i) & 0xFF);
      }
      uint32_t c0 = to565(hi), c1 = to565(lo);
      // Brightness and packed order can disagree: pure green is brighter than pure red, yet packs
      // to 0x07E0 against 0xF800. DXT1 needs c0 > c1 for four colours, and the swap must precede
      // the palette so that the indices match.
      if (c0 < c1) std::swap(c0, c1);
      uint32_t palette[4][3];
      for (int ch = 0; ch < 3; ++ch) {
        palette[0][ch] = from565(c0, ch);
        palette[1][ch] = from565(c1, ch);
        palette[2][ch] = (2 * palette[0][ch] + palette[1][ch]) / 3;
        palette[3][ch] = (palette[0][ch] + 2 * palette[1][ch]) / 3;
      }
      uint32_t indices = 0;
      for (int i = 0; i < 16; ++i) {
        int best = 0, bestError = 1 << 30;
        // Equal endpoints put DXT1 in its three-colour mode, where index 3 means black or
        // transparent, so only index 0 is used.
        for (int k = 0; k < (c0 == c1 ? 1 : 4); ++k) {
          int error = 0;
          for (int ch = 0; ch < 3; ++ch) {
            const int d = int(palette[k][ch]) - int(block[i] >> (8 * ch) & 0xFF);
            error += d * d;
          }
          if (error < bestError) best = k, bestError = error;
        }
        indices |= uint32_t(best) << (2 * i);
      }
      Put16(out, c0);
      Put16(out, c1);
      Put32(out, indices);
    }
  }
  return out;
}

// ---------------------------------------------------------------- DDS

struct Dds {
  int width = 0, height = 0;
  int mips = 0;  // written with the mip-count flag when > 0
  bool cube = false;
  std::string fourCC;          // "DXT1" ... or empty for masks
  uint32_t numericFormat = 0;  // a D3D format code in the four-character field
  uint32_t pixelFlags = 0x41;  // with masks: RGB and alpha mask
  int bits = 32;
  uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  std::string surfaces;  // every face's levels, packed
};

inline std::string DdsFile(const Dds& d) {
  std::string out = "DDS ";
  Put32(out, 124);
  Put32(out, 0x1007 | (d.mips > 0 ? 0x20000 : 0));
  Put32(out, uint32_t(d.height));
  Put32(out, uint32_t(d.width));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, uint32_t(d.mips));
  for (int i = 0; i < 11; ++i) Put32(out, 0);
  Put32(out, 32);
  // Either kind of format code replaces the bit count and masks, which are then written as zero.
  const bool code = !d.fourCC.empty() || d.numericFormat;
  Put32(out, code ? 0x4 : d.pixelFlags);
  if (!d.fourCC.empty())
    out += d.fourCC.substr(0, 4);
  else
    Put32(out, d.numericFormat);
  Put32(out, code ? 0 : uint32_t(d.bits));
  for (uint32_t mask : d.masks) Put32(out, code ? 0 : mask);
  Put32(out, 0x1000 | (d.mips > 1 ? 0x400008 : 0) | (d.cube ? 0x8 : 0));
  // The cube map flag together with the flags of all six faces, so surfaces must hold six.
  Put32(out, d.cube ? 0xFE00 : 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  return out + d.surfaces;
}

// A mip chain of 32-bit texels made by halving with a box filter, as the
// surfaces of one face (levels from the largest down).
inline std::vector<std::vector<uint32_t>> MipChain(std::vector<uint32_t> texels, int width,
                                                   int height, int levels) {
  std::vector<std::vector<uint32_t>> chain{texels};
  for (int level = 1; level < levels; ++level) {
    // Odd sizes round down, so the last column or row of the larger level is left out: 5 wide
    // becomes 2, read from columns 0 to 3.
    const int w2 = std::max(1, width / 2), h2 = std::max(1, height / 2);
    std::vector<uint32_t> next(size_t(w2) * size_t(h2));
    for (int y = 0; y < h2; ++y)
      for (int x = 0; x < w2; ++x) {
        // The clamp matters once a side is 1, where the second sample would lie outside.
        const int x1 = std::min(2 * x + 1, width - 1), y1 = std::min(2 * y + 1, height - 1);
        const uint32_t q[4] = {texels[size_t(2 * y) * width + 2 * x],
                               texels[size_t(2 * y) * width + x1],
                               texels[size_t(y1) * width + 2 * x], texels[size_t(y1) * width + x1]};
        uint32_t v = 0;
        for (int ch = 0; ch < 4; ++ch) {
          // Starting at 2 rounds the average to nearest: 10, 10, 11, 11 gives 44 / 4 = 11.
          uint32_t sum = 2;
          for (uint32_t t : q) sum += t >> (8 * ch) & 0xFF;
          v |= (sum / 4) << (8 * ch);
        }
        next[size_t(y) * w2 + x] = v;
      }
    chain.push_back(next);
    texels = next;
    width = w2;
    height = h2;
  }
  return chain;
}

// A DXT (1, 3, 5) DDS of the texels with a full mip chain of `levels`.
inline std::string DxtDdsFile(int dxt, const std::vector<uint32_t>& texels, int width, int height,
                              int levels) {
  Dds d;
  d.width = width;
  d.height = height;
  d.mips = levels;
  d.fourCC = "DXT" + std::to_string(dxt);
  int w = width, h = height;
  // The halving here must stay in step with MipChain. An 8x4 DXT1 with 4 levels has 2 + 1 + 1 + 1
  // blocks, 40 bytes.
  for (const std::vector<uint32_t>& level : MipChain(texels, width, height, levels)) {
    d.surfaces += EncodeDxt(dxt, level, w, h);
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  return DdsFile(d);
}

}  // namespace testimage
