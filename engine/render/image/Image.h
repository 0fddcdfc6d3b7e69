#pragma once
// The engine's one image decoder: turns the bytes of a texture file (".dds",
// ".tga", ".bmp") into surfaces a render device can upload. Every renderer
// module uses it (the null device for the image sizes, the OpenGL device for
// the pixels), so a file reads the same headless and on screen. It lives in
// the engine library and is exported with it; modules link the engine.
//
// What it reads (the file kind is told by its content, not its name):
//   DDS  DXT1, DXT2/DXT3, DXT4/DXT5 blocks; uncompressed RGB(A) of 8, 16, 24
//        or 32 bits described by channel masks (A8R8G8B8, X8R8G8B8, R5G6B5,
//        A1R5G5B5, A4R4G4B4, R8G8B8, ...), luminance (L8, A8L8) and alpha
//        (A8), also when given as a numeric D3D format code; mip levels; cube
//        maps with all six faces. Files with the "DX10" extension header and
//        volume textures are refused.
//   TGA  colour-mapped (types 1, 9), true-colour (2, 10) and grey (3, 11),
//        run-length encoded or not, 8 to 32 bits; the origin bits of the
//        descriptor (bottom-up rows unless bit 5 is set, right-to-left when
//        bit 4 is).
//   BMP  Windows bitmaps with a 12- to 124-byte info header: 1, 4 and 8 bits
//        with a palette, 16 and 32 bits plain or with bit fields, 24 bits;
//        bottom-up or top-down. Run-length compressed bitmaps are refused.
//
// What comes out: an Image of one or six faces, each with its mip chain,
// either as 32-bit texels (blue, green, red, alpha in memory; top row first,
// rows tightly packed) or, on request, DXT surfaces kept as their blocks.
//
// Trust: the bytes come from outside. Every size, count, offset, run and
// palette index is checked against the file before anything is allocated or
// copied; a damaged or unsupported file fails with a Result that says why and
// leaves the output Image empty. Sides are at most kMaxSide texels, and an
// output is never larger than the file could describe (a run-length file of
// n bytes describes at most n / 2 * 128 texels).
//
// Plain functions over values: no global state, safe on any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace image {

// The largest side accepted, in texels.
constexpr int kMaxSide = 16384;

enum class FileType : uint8_t { kUnknown, kDds, kTga, kBmp };

// Layout of the surfaces of an Image.
enum class Format : uint8_t {
  kBGRA8,  // 4 bytes a texel: blue, green, red, alpha
  kDXT1,   // 8 bytes per 4 x 4 block
  kDXT3,   // 16 bytes per block, explicit alpha
  kDXT5,   // 16 bytes per block, interpolated alpha
};

enum class Result : uint8_t {
  kOk,
  kUnknownType,  // neither a DDS, a bitmap nor a plausible TGA
  kTruncated,    // the file ends before what its header promises
  kBadHeader,    // sizes, counts or fields that cannot be right
  kUnsupported,  // a valid file of a variant this decoder does not read
  kTooLarge,     // a side above kMaxSide
};

// A short English text for a result ("truncated file", ...).
const char* ResultText(Result result);

struct ImageInfo {
  FileType type = FileType::kUnknown;
  Format storedFormat = Format::kBGRA8;  // DXT for block-compressed DDS
  int width = 0;
  int height = 0;
  int faces = 0;   // 1, or 6 for a cube map
  int levels = 0;  // mip levels per face, at least 1
};

// The faces one after another (+x, -x, +y, -y, +z, -z for a cube map), each
// as its levels from the largest down, all packed without gaps.
struct Image {
  Format format = Format::kBGRA8;
  int width = 0;  // of level 0
  int height = 0;
  int faces = 0;
  int levels = 0;
  std::vector<uint8_t> bytes;

  static int LevelSide(int side, int level) { return side >> level > 0 ? side >> level : 1; }
  int LevelWidth(int level) const { return LevelSide(width, level); }
  int LevelHeight(int level) const { return LevelSide(height, level); }
  // Bytes of one level of one face in this image's format.
  size_t LevelSize(int level) const;
  size_t FaceSize() const;
  size_t SurfaceOffset(int face, int level) const {
    return FaceSize() * size_t(face) + LevelOffset(level);
  }
  const uint8_t* Surface(int face, int level) const {
    return bytes.data() + SurfaceOffset(face, level);
  }
  uint8_t* Surface(int face, int level) { return bytes.data() + SurfaceOffset(face, level); }
  bool Empty() const { return faces == 0; }
  // Empties the image; the byte storage is kept for the next decode.
  void Clear() {
    format = Format::kBGRA8;
    width = height = faces = levels = 0;
    bytes.clear();
  }

 private:
  size_t LevelOffset(int level) const;
};

// Bytes of a surface of that format and size.
size_t SurfaceSize(Format format, int width, int height);

struct DecodeOptions {
  // Leave DXT surfaces as blocks (for devices that upload them as they are);
  // otherwise everything comes out as kBGRA8.
  bool keepCompressed = false;
  // Drop this many of the largest levels of a file that has them (texture
  // quality); limited so the last level of the file stays.
  int skipLevels = 0;
  // Keep at most this many levels (0: all the file has).
  int maxLevels = 0;
};

// What kind of file the bytes look like: "DDS " and "BM" by their magic,
// anything else whose TGA header is plausible as TGA.
FileType DetectType(std::span<const uint8_t> file);

// Reads and checks the header only (no pixel is decoded, but the file must be
// long enough for everything the header promises).
Result ReadInfo(std::span<const uint8_t> file, ImageInfo& info);

// Decodes the whole file into out (emptied first; left empty on failure).
Result Decode(std::span<const uint8_t> file, Image& out, const DecodeOptions& options = {});

// Decompresses one DXT surface of width x height texels into 32-bit texels,
// dst rows pitch bytes apart. src holds SurfaceSize(format, width, height)
// bytes.
void DecompressDxt(Format format, const uint8_t* src, int width, int height, uint8_t* dst,
                   size_t pitch);

// What a render device makes of a texture's file bytes: the decoded image
// (cube: the file must be a cube map; otherwise the first face of a cube map
// is taken), made `quality` times smaller in each direction: by dropping mip
// levels where the file has them, then by halving. The shorter side never
// drops below 1 texel. natural, when given, receives the file's own sizes.
// A DXT image asked to stay compressed is decoded to kBGRA8 when it has to be
// halved.
Result DecodeTexture(std::span<const uint8_t> file, bool cube, int quality, Image& out,
                     const DecodeOptions& options = {}, ImageInfo* natural = nullptr);

// Halves a kBGRA8 image's level 0 by a 2 x 2 box filter (a side of 1 stays 1)
// and keeps that single level; used to scale images that have no mip levels
// of their own.
void HalveImage(Image& image);

}  // namespace image
