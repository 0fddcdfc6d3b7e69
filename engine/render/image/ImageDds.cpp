// DirectDraw surface files (integers little-endian):
//
//   offset  size  field
//   0       4     "DDS "
//   4       4     header size: 124
//   8       4     flags: 0x20000 the mip count is valid
//   12      4     height
//   16      4     width
//   20      4     pitch or linear size (not trusted; surfaces are packed)
//   24      4     depth (volume textures; refused)
//   28      4     mip count
//   32      44    reserved
//   76      4     pixel format size: 32
//   80      4     pixel format flags: 0x1 alpha mask valid, 0x2 alpha only,
//                 0x4 four-character code, 0x40 RGB masks, 0x20000 luminance
//   84      4     four-character code: "DXT1" ... "DXT5", "DX10" (refused), or
//                 a numeric D3D format (20 R8G8B8 ... 51 A8L8)
//   88      4     bits per texel (uncompressed)
//   92      16    red, green, blue, alpha masks
//   108     4     caps
//   112     4     caps 2: 0x200 cube map, 0x400 .. 0x8000 its six faces,
//                 0x200000 volume
//   116     12    caps 3, caps 4, reserved
//   128           the surfaces: each face (+x, -x, +y, -y, +z, -z) with its
//                 mip chain from the largest level down; a DXT level is
//                 max(1, (w + 3) / 4) x max(1, (h + 3) / 4) blocks of 8 (DXT1)
//                 or 16 bytes, an uncompressed level w x h texels of bits / 8
//                 bytes, rows packed.
#include <algorithm>

#include "render/image/ImageReaders.h"

namespace image::detail {
namespace {

constexpr size_t kHeaderEnd = 128;
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfAlpha = 0x2;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kPfLuminance = 0x20000;
constexpr uint32_t kCaps2Cube = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xFC00;
constexpr uint32_t kCaps2Volume = 0x200000;

constexpr uint32_t FourCC(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
         uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

// An uncompressed layout named by a numeric D3D format code.
struct NumericFormat {
  uint32_t code;
  int bits;
  uint32_t r, g, b, a;
  bool luminance;
};

constexpr NumericFormat kNumericFormats[] = {
    {20, 24, 0xFF0000, 0xFF00, 0xFF, 0, false},           // R8G8B8
    {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false},  // A8R8G8B8
    {22, 32, 0xFF0000, 0xFF00, 0xFF, 0, false},           // X8R8G8B8
    {23, 16, 0xF800, 0x7E0, 0x1F, 0, false},              // R5G6B5
    {24, 16, 0x7C00, 0x3E0, 0x1F, 0, false},              // X1R5G5B5
    {25, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, false},         // A1R5G5B5
    {26, 16, 0xF00, 0xF0, 0xF, 0xF000, false},            // A4R4G4B4
    {28, 8, 0, 0, 0, 0xFF, false},                        // A8
    {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, false},  // A8B8G8R8
    {33, 32, 0xFF, 0xFF00, 0xFF0000, 0, false},           // X8B8G8R8
    {50, 8, 0xFF, 0, 0, 0, true},                         // L8
    {51, 16, 0xFF, 0, 0, 0xFF00, true},                   // A8L8
};

// How the surfaces of a file are stored.
struct Layout {
  bool compressed = false;
  Format blocks = Format::kBGRA8;  // the DXT format when compressed
  MaskLayout masks;                // when not
  int bits = 32;

  size_t LevelSize(int width, int height) const {
    return compressed ? SurfaceSize(blocks, width, height)
                      : size_t(width) * size_t(height) * size_t(bits / 8);
  }
};

Result ReadLayout(const uint8_t* pf, Layout& layout) {
  const uint32_t flags = U32(pf + 4), fourCC = U32(pf + 8);
  if (flags & kPfFourCC) {
    switch (fourCC) {
      case FourCC("DXT1"):
        layout.compressed = true, layout.blocks = Format::kDXT1;
        return Result::kOk;
      case FourCC("DXT2"):
      case FourCC("DXT3"):
        layout.compressed = true, layout.blocks = Format::kDXT3;
        return Result::kOk;
      case FourCC("DXT4"):
      case FourCC("DXT5"):
        layout.compressed = true, layout.blocks = Format::kDXT5;
        return Result::kOk;
    }
    for (const NumericFormat& format : kNumericFormats) {
      if (format.code != fourCC) continue;
      layout.bits = format.bits;
      layout.masks.Set(format.bits, format.r, format.g, format.b, format.a, format.luminance);
      return Result::kOk;
    }
    return Result::kUnsupported;  // "DX10" and every other code
  }
  const uint32_t bits = U32(pf + 12);
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return Result::kBadHeader;
  const uint32_t a = flags & (kPfAlphaPixels | kPfAlpha) ? U32(pf + 28) : 0;
  uint32_t r = 0, g = 0, b = 0;
  bool luminance = false;
  if (flags & kPfRgb) {
    r = U32(pf + 16), g = U32(pf + 20), b = U32(pf + 24);
    if (!r && !g && !b) return Result::kBadHeader;
  } else if (flags & kPfLuminance) {
    r = U32(pf + 16), luminance = true;
    if (!r) return Result::kBadHeader;
  } else if (!(flags & kPfAlpha) || !a) {
    return Result::kUnsupported;  // YUV, bump maps and the like
  }
  layout.bits = int(bits);
  return layout.masks.Set(int(bits), r, g, b, a, luminance) ? Result::kOk : Result::kBadHeader;
}

int FullChain(int width, int height) {
  int levels = 1;
  while ((width | height) >> levels) ++levels;
  return levels;
}

}  // namespace

Result ReadDds(std::span<const uint8_t> file, ImageInfo& info, Image* out,
               const DecodeOptions& options) {
  if (file.size() < kHeaderEnd) return Result::kTruncated;
  const uint8_t* h = file.data();
  if (U32(h + 4) != 124) return Result::kBadHeader;
  const uint32_t height = U32(h + 12), width = U32(h + 16);
  if (const Result sides = CheckSides(width, height); sides != Result::kOk) return sides;
  const uint32_t caps2 = U32(h + 112);
  if (caps2 & kCaps2Volume) return Result::kUnsupported;
  int faces = 1;
  if (caps2 & kCaps2Cube) {
    if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces) return Result::kUnsupported;
    if (width != height) return Result::kBadHeader;
    faces = 6;
  }
  Layout layout;
  if (const Result pixels = ReadLayout(h + 76, layout); pixels != Result::kOk) return pixels;

  // A count past the full chain names levels of size 1 x 1 that cannot exist.
  const uint32_t mips = U32(h + 8) & kFlagMipCount ? U32(h + 28) : 1;
  const int levels =
      std::clamp(int(std::min<uint32_t>(mips, 64)), 1, FullChain(int(width), int(height)));
  size_t faceBytes = 0;
  for (int level = 0; level < levels; ++level)
    faceBytes +=
        layout.LevelSize(Image::LevelSide(int(width), level), Image::LevelSide(int(height), level));
  if ((file.size() - kHeaderEnd) / size_t(faces) < faceBytes) return Result::kTruncated;

  info.type = FileType::kDds;
  info.storedFormat = layout.compressed ? layout.blocks : Format::kBGRA8;
  info.width = int(width);
  info.height = int(height);
  info.faces = faces;
  info.levels = levels;
  if (!out) return Result::kOk;

  const int skip = std::clamp(options.skipLevels, 0, levels - 1);
  int keep = levels - skip;
  if (options.maxLevels > 0) keep = std::min(keep, options.maxLevels);
  Image& image = *out;
  image.format = layout.compressed && options.keepCompressed ? layout.blocks : Format::kBGRA8;
  image.width = Image::LevelSide(int(width), skip);
  image.height = Image::LevelSide(int(height), skip);
  image.faces = faces;
  image.levels = keep;
  image.bytes.resize(image.FaceSize() * size_t(faces));

  for (int face = 0; face < faces; ++face) {
    const uint8_t* src = h + kHeaderEnd + faceBytes * size_t(face);
    for (int level = 0; level < levels; ++level) {
      const int w = Image::LevelSide(int(width), level), hh = Image::LevelSide(int(height), level);
      const size_t size = layout.LevelSize(w, hh);
      if (level >= skip && level < skip + keep) {
        uint8_t* dst = image.Surface(face, level - skip);
        if (image.format != Format::kBGRA8)
          std::memcpy(dst, src, size);
        else if (layout.compressed)
          DecompressDxt(layout.blocks, src, w, hh, dst, size_t(w) * 4);
        else
          layout.masks.Unpack(src, w * hh, dst);
      }
      src += size;
    }
  }
  return Result::kOk;
}

}  // namespace image::detail
