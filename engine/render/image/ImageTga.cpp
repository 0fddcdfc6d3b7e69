// Truevision TGA files (integers little-endian):
//
//   offset  size  field
//   0       1     length of the image id that follows the header
//   1       1     colour map present: 0 or 1
//   2       1     image type: 1 colour-mapped, 2 true-colour, 3 grey;
//                 9, 10, 11 the same run-length encoded
//   3       2     first colour map index
//   5       2     colour map entries
//   7       1     bits per colour map entry: 15, 16, 24, 32
//   8       4     x, y origin (ignored)
//   12      2     width
//   14      2     height
//   16      1     bits per texel: 8 or 16 (index, grey), 15, 16, 24, 32
//   17      1     descriptor: bits 0-3 alpha bits, bit 4 right-to-left,
//                 bit 5 top row first (else bottom row first), bits 6-7 0
//   18            image id, then the colour map, then the texels
//
// Texels are stored blue, green, red (, alpha); 15- and 16-bit ones as
// ARRRRRGG GGGBBBBB, the A bit used only when the descriptor names one alpha
// bit. A run-length packet starts with a byte h: h & 0x80 one texel repeated
// (h & 0x7F) + 1 times, else (h & 0x7F) + 1 raw texels; packets may run on
// into the next row but never past the last texel.
#include <algorithm>

#include "render/image/ImageReaders.h"

namespace image::detail {
namespace {

constexpr size_t kHeaderSize = 18;

struct Header {
  int type;  // 1, 2 or 3 (run-length flag taken out)
  bool runLength;
  int width, height;
  int bytesPerTexel;
  int texelBits;
  int mapFirst, mapEntries, mapBytes, mapBits;
  bool topFirst, rightToLeft;
  bool alphaBit;  // 16-bit texels carry alpha in their top bit
  size_t mapOffset, dataOffset;
};

Result ReadHeader(std::span<const uint8_t> file, Header& h) {
  if (file.size() < kHeaderSize) return Result::kTruncated;
  const uint8_t* p = file.data();
  const int mapType = p[1], rawType = p[2];
  h.runLength = rawType >= 9;
  h.type = h.runLength ? rawType - 8 : rawType;
  if (mapType > 1 || h.type < 1 || h.type > 3 || (rawType > 3 && rawType < 9))
    return Result::kBadHeader;
  if (h.type == 1 && mapType != 1) return Result::kBadHeader;
  h.mapFirst = U16(p + 3);
  h.mapEntries = mapType ? U16(p + 5) : 0;
  h.mapBits = mapType ? p[7] : 0;
  h.width = U16(p + 12);
  h.height = U16(p + 14);
  h.texelBits = p[16];
  const int descriptor = p[17];
  if (descriptor & 0xC0) return Result::kBadHeader;  // interleaved rows: never written
  h.topFirst = descriptor & 0x20;
  h.rightToLeft = descriptor & 0x10;
  h.alphaBit = (descriptor & 0x0F) == 1;

  const int bits = h.texelBits;
  switch (h.type) {
    case 1:
      if (bits != 8 && bits != 16) return Result::kBadHeader;
      break;
    case 2:
      if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return Result::kBadHeader;
      break;
    case 3:
      if (bits != 8 && bits != 16) return Result::kBadHeader;
      break;
  }
  if (mapType && h.mapBits != 15 && h.mapBits != 16 && h.mapBits != 24 && h.mapBits != 32)
    return Result::kBadHeader;
  if (const Result sides = CheckSides(h.width, h.height); sides != Result::kOk) return sides;
  h.bytesPerTexel = (bits + 7) / 8;
  h.mapBytes = (h.mapBits + 7) / 8;
  h.mapOffset = kHeaderSize + p[0];
  h.dataOffset = h.mapOffset + size_t(h.mapEntries) * size_t(h.mapBytes);
  if (h.type == 1 && h.mapEntries == 0) return Result::kBadHeader;
  if (file.size() < h.dataOffset) return Result::kTruncated;

  // The least the texels can take: every texel raw, or one 128-texel run per
  // packet.
  const size_t texels = size_t(h.width) * size_t(h.height);
  const size_t least = h.runLength ? (texels + 127) / 128 * size_t(1 + h.bytesPerTexel)
                                   : texels * size_t(h.bytesPerTexel);
  if (file.size() - h.dataOffset < least) return Result::kTruncated;
  return Result::kOk;
}

// Raw texel bytes to our texels.
class Converter {
 public:
  Converter(const Header& h, const uint8_t* map) : header(h) {
    if (h.type != 1) return;
    palette.resize(size_t(h.mapEntries));
    for (int i = 0; i < h.mapEntries; ++i)
      palette[size_t(i)] = Direct(map + size_t(i) * size_t(h.mapBytes), h.mapBits, h.alphaBit);
  }

  // False for a colour-map index outside the map.
  bool Convert(const uint8_t* src, uint32_t& texel) const {
    switch (header.type) {
      case 1: {
        const int index = (header.bytesPerTexel == 2 ? U16(src) : src[0]) - header.mapFirst;
        if (index < 0 || index >= header.mapEntries) return false;
        texel = palette[size_t(index)];
        return true;
      }
      case 3: {
        const uint32_t grey = src[0];
        const uint32_t alpha = header.bytesPerTexel == 2 ? src[1] : 255;
        texel = grey | grey << 8 | grey << 16 | alpha << 24;
        return true;
      }
      default:
        texel = Direct(src, header.texelBits, header.alphaBit);
        return true;
    }
  }

 private:
  static uint32_t Direct(const uint8_t* src, int bits, bool alphaBit) {
    if (bits == 32) return U32(src);
    if (bits == 24)
      return uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16 | 0xFF000000u;
    const uint32_t v = U16(src);
    const uint32_t r = v >> 10 & 31, g = v >> 5 & 31, b = v & 31;
    const uint32_t alpha = bits == 16 && alphaBit && !(v & 0x8000) ? 0 : 255;
    return Widen5(b) | Widen5(g) << 8 | Widen5(r) << 16 | alpha << 24;
  }

  const Header& header;
  std::vector<uint32_t> palette;
};

// Writes texels in file order into their rows (bottom row first unless the
// header says otherwise), a run at a time.
class RowWriter {
 public:
  RowWriter(const Header& h, uint8_t* pixels)
      : width(h.width), left(size_t(h.width) * size_t(h.height)) {
    const ptrdiff_t pitch = ptrdiff_t(h.width) * 4;
    rowStep = h.topFirst ? pitch : -pitch;
    row = reinterpret_cast<uint32_t*>(pixels + (h.topFirst ? 0 : pitch * (h.height - 1)));
  }
  size_t Left() const { return left; }
  void Fill(uint32_t texel, size_t count) {
    while (count) {
      const size_t n = std::min(count, size_t(width - x));
      std::fill_n(row + x, n, texel);
      Advance(n);
      count -= n;
    }
  }
  void Put(uint32_t texel) {
    row[x] = texel;
    Advance(1);
  }

 private:
  void Advance(size_t n) {
    x += int(n);
    left -= n;
    if (x == width && left) {
      x = 0;
      row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(row) + rowStep);
    }
  }
  int width;
  int x = 0;
  size_t left;
  ptrdiff_t rowStep;
  uint32_t* row;
};

Result DecodeTexels(std::span<const uint8_t> file, const Header& h, uint8_t* pixels) {
  const Converter convert(h, file.data() + h.mapOffset);
  const uint8_t* src = file.data() + h.dataOffset;
  const uint8_t* end = file.data() + file.size();
  const size_t bpp = size_t(h.bytesPerTexel);
  RowWriter out(h, pixels);
  uint32_t texel;
  if (!h.runLength) {
    // ReadHeader made sure every texel is there.
    if (h.type == 2 && h.texelBits == 32) {
      const size_t pitch = size_t(h.width) * 4;
      for (int y = 0; y < h.height; ++y, src += pitch)
        std::memcpy(pixels + pitch * size_t(h.topFirst ? y : h.height - 1 - y), src, pitch);
      return Result::kOk;
    }
    for (; out.Left(); src += bpp) {
      if (!convert.Convert(src, texel)) return Result::kBadHeader;
      out.Put(texel);
    }
    return Result::kOk;
  }
  while (out.Left()) {
    if (src >= end) return Result::kTruncated;
    const uint8_t packet = *src++;
    const size_t count = size_t(packet & 0x7F) + 1;
    if (count > out.Left()) return Result::kBadHeader;  // a run past the last texel
    if (packet & 0x80) {
      if (size_t(end - src) < bpp) return Result::kTruncated;
      if (!convert.Convert(src, texel)) return Result::kBadHeader;
      src += bpp;
      out.Fill(texel, count);
    } else {
      if (size_t(end - src) < bpp * count) return Result::kTruncated;
      for (size_t i = 0; i < count; ++i, src += bpp) {
        if (!convert.Convert(src, texel)) return Result::kBadHeader;
        out.Put(texel);
      }
    }
  }
  return Result::kOk;
}

void MirrorRows(Image& image) {
  auto* texels = reinterpret_cast<uint32_t*>(image.bytes.data());
  for (int y = 0; y < image.height; ++y)
    std::reverse(texels + size_t(y) * size_t(image.width),
                 texels + size_t(y + 1) * size_t(image.width));
}

}  // namespace

Result ReadTga(std::span<const uint8_t> file, ImageInfo& info, Image* out) {
  Header h;
  if (const Result header = ReadHeader(file, h); header != Result::kOk) return header;
  info.type = FileType::kTga;
  info.storedFormat = Format::kBGRA8;
  info.width = h.width;
  info.height = h.height;
  info.faces = 1;
  info.levels = 1;
  if (!out) return Result::kOk;
  Image& image = *out;
  image.format = Format::kBGRA8;
  image.width = h.width;
  image.height = h.height;
  image.faces = 1;
  image.levels = 1;
  image.bytes.resize(image.LevelSize(0));
  if (const Result texels = DecodeTexels(file, h, image.bytes.data()); texels != Result::kOk)
    return texels;
  if (h.rightToLeft) MirrorRows(image);
  return Result::kOk;
}

}  // namespace image::detail
