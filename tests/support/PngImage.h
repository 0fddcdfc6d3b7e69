/*
 * Turns a picture in memory into the bytes of a PNG file and back, working on strings, so file
 * access is left to the caller. Encode packs the unfiltered rows into one compressed stream and
 * wraps it in chunks; Decode walks the chunks, inflates the joined data, undoes each row's filter
 * and drops alpha. A picture that goes through both keeps its pixels, though a decoded file
 * encoded again can have different bytes.
 */
#pragma once
// A small PNG reader and writer for test pictures (golden images): 8-bit RGB
// or RGBA, not interlaced, every row filter. Pixels are kept as RGB, three
// bytes a pixel, top row first.
//
// The file: the 8-byte signature, then chunks of {length (4, big-endian),
// type (4), data, CRC-32 of type and data}: IHDR {width, height (4 each),
// bit depth 8, colour type 2 or 6, compression 0, filter 0, interlace 0},
// one or more IDAT holding the zlib stream of the rows (each row one filter
// byte and its pixels), IEND.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  // Needs x and y inside the picture. With width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 3 =
  // 27.
  const uint8_t* At(int x, int y) const {
    return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
  }

  // Expects at least one pixel and width * height * 3 bytes in rgb, since rows are read through
  // At.
  static std::string Encode(const PngImage& image) {
    std::string raw;
    for (int y = 0; y < image.height; ++y) {
      raw.push_back('\0');
      raw.append(reinterpret_cast<const char*>(image.At(0, y)), size_t(image.width) * 3);
    }
    // compressBound gives the worst case; compress2 then lowers packedSize to the bytes it used,
    // and the resize cuts the rest.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9);
    packed.resize(packedSize);
    std::string header;
    Put32(header, uint32_t(image.width));
    Put32(header, uint32_t(image.height));
    // The length is given because the literal holds zero bytes, at the first of which a plain C
    // string would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string out = "\x89PNG\r\n\x1a\n";
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", "");
    return out;
  }

  static bool Decode(const std::string& file, PngImage& out) {
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    size_t at = 8;
    std::string header, packed;
    while (at + 12 <= file.size()) {
      const uint32_t length = Get32(file, at);
      // The loop condition keeps this subtraction from wrapping, and a huge length is refused
      // before it can be added to at.
      if (length > file.size() - at - 12) return false;
      const std::string type = file.substr(at + 4, 4);
      const std::string data = file.substr(at + 8, length);
      at += 12 + size_t(length);
      if (type == "IHDR") header = data;
      // One zlib stream may be split over several IDAT chunks at any byte, so the parts are joined
      // before inflating.
      if (type == "IDAT") packed += data;
      if (type == "IEND") break;
    }
    if (header.size() != 13 || header[8] != 8 || (header[9] != 2 && header[9] != 6) ||
        header[12] != 0)
      return false;
    const int width = int(Get32(header, 0)), height = int(Get32(header, 4));
    const size_t channels = header[9] == 6 ? 4 : 3;
    // A size above the int range turns negative and fails here too. The upper limit keeps the
    // largest raw size, 65537 * 16384 bytes, within 32 bits.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    const size_t stride = size_t(width) * channels;
    uLongf rawSize = uLongf((stride + 1) * size_t(height));
    std::vector<uint8_t> raw(rawSize);
    // Too much data fails in uncompress; too little shows in the size it reports.
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
                   uLong(packed.size())) != Z_OK ||
        rawSize != raw.size())
      return false;
    std::vector<uint8_t> pixels(stride * size_t(height));
    for (int y = 0; y < height; ++y) {
      const uint8_t filter = raw[size_t(y) * (stride + 1)];
      const uint8_t* in = &raw[size_t(y) * (stride + 1) + 1];
      uint8_t* row = &pixels[size_t(y) * stride];
      const uint8_t* above = y > 0 ? row - stride : nullptr;
      for (size_t i = 0; i < stride; ++i) {
        // Left, above and above-left bytes, already decoded, with 0 beyond the edges; hence rows
        // go top down and bytes left to right.
        const int a = i >= channels ? row[i - channels] : 0;
        const int b = above ? above[i] : 0;
        const int c = above && i >= channels ? above[i - channels] : 0;
        int predicted = 0;
        switch (filter) {
          case 0:
            predicted = 0;
            break;
          case 1:
            predicted = a;
            break;
          case 2:
            predicted = b;
            break;
          case 3:
            predicted = (a + b) / 2;
            break;
          case 4: {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                      pc = std::abs(p - c);
            // Ties go to a, then b. For a = 10, b = 20, c = 15, p is 15, the distances are 5, 5
            // and 0, and c wins.
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            break;
          }
          default:
            return false;
        }
        // The sum wraps at 256: 250 + 10 gives 4.
        row[i] = uint8_t(in[i] + predicted);
      }
    }
    // Written after the last check, so a refused file leaves out as it was.
    out.width = width;
    out.height = height;
    out.rgb.resize(size_t(width) * size_t(height) * 3);
    for (size_t p = 0; p < size_t(width) * size_t(height); ++p)
      for (size_t k = 0; k < 3; ++k) out.rgb[p * 3 + k] = pixels[p * channels + k];
    return true;
  }

 private:
  static void Put32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(value >> shift));
  }
  static uint32_t Get32(const std::string& in, size_t at) {
    return uint32_t(uint8_t(in[at])) << 24 | uint32_t(uint8_t(in[at + 1])) << 16 |
           uint32_t(uint8_t(in[at + 2])) << 8 | uint32_t(uint8_t(in[at + 3]));
  }
  // The CRC covers type and data but not the length, so those two are joined first.
  static void Chunk(std::string& out, const char* type, const std::string& data) {
    Put32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    Put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  }
};
