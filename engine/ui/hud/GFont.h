#pragma once
// GFont: one TrueType font at one pixel size, rasterised once into one
// 32-bit texture holding the glyphs of bytes 32..254, with each glyph's cell
// in that texture. Drawing only maps bytes to cells.
//
// Bytes are read in the code page the scripts name in Languages.Encoding
// (ISO-8859-1 when it names none iconv knows) and converted to Unicode with
// iconv; a byte that does not convert, and bytes 127..159, take the space's
// glyph.
//
// The file is "fonts/<name>.ttf" in the data folder, read whole through the
// file manager. The texture is registered as "<name>_<size>.tga" (with a
// pattern, "<name>_<size>_<pattern base name>.tga"), 32 bits, and stays in
// the material system's cache; the font never releases it.
//
// Texture layout: glyphs in byte order, left to right in rows; a cell is
// the glyph's advance wide plus 4 pixels of gap; rows are a line height
// apart; the first baseline lies ascent pixels below the top. Texels are
// blue, green, red, alpha; alpha is the coverage. Plain fonts of 12 pixels
// or less keep no smoothing: their glyphs are hinted and rasterised for one
// bit a pixel (coverage 0 or 255). A pattern font takes its
// colour from the pattern texture and, when the pattern has an alpha
// channel, modulates the coverage with it.
//
// Load fails (0) when iconv is missing, the file cannot be read, FreeType
// refuses it (said in the engine log with FreeType's reason), a glyph does
// not render, the glyphs do not fit 2048 x 2048 or the texture cannot be
// made. Main thread only.

#include <cstdint>

#include "core/base/String.h"

class MaterialSystem;
class RenderDevice;
class Texture;

namespace fontraster {
struct Library;
struct Face;
}  // namespace fontraster

class GFont {
 public:
  struct Cell {
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
  };
  static constexpr int kFirstByte = 32;
  static constexpr int kCells = 224;

  int Load(RenderDevice* device, MaterialSystem* materials, fontraster::Library* library,
           const char* name, int size, const char* pattern);

  int VertShift() const { return lineHeight - asciiLineHeight; }
  // The cell of a byte >= 32.
  const Cell& CellOf(uint8_t byte) const { return glyphs[byte - kFirstByte]; }
  // The pen advance of a byte >= 32: the cell's width in whole pixels.
  int Advance(uint8_t byte) const {
    const Cell& cell = CellOf(byte);
    return int((cell.u1 - cell.u0) * float(textureWidth));
  }

  int asciiLineHeight = 0;
  int lineHeight = 0;
  Cell glyphs[kCells];
  int textureHeight = 0;
  int textureWidth = 0;
  Texture* texture = nullptr;
  String name;
  String pattern;
  int size = 0;
  int ascent = 0;

 private:
  bool sharp = false;
  bool CalcTextureSize(fontraster::Face* face, const unsigned long* codes, int* width,
                       int* height);
  // Whether glyphs of these advances (one a cell) fit a texture of that size.
  bool CheckTexSize(const int* advances, int width, int height) const;
  void RenderGlyphs(RenderDevice* device, MaterialSystem* materials, fontraster::Face* face,
                    const unsigned long* codes);
};
