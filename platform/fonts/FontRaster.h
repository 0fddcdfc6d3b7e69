#pragma once
// The engine's glyph rasteriser over FreeType 2, in words of our own (no
// FreeType type crosses this header).
//
// A Library is one FreeType library instance; a Face is one font file's
// first face at one pixel size, read from a memory block that the caller
// keeps alive and unchanged until CloseFace. RenderGlyph rasterises the
// glyph of a Unicode code point into an 8-bit coverage bitmap owned by the
// face and valid until the next RenderGlyph or CloseFace. Failures are
// values: null, false, and a short text saying why. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace fontraster {

constexpr int kMaxGlyphSide = 2048;

struct Library;
struct Face;

// A new library; null (and why in error, when given) when FreeType cannot
// start.
Library* OpenLibrary(std::string* error = nullptr);
void CloseLibrary(Library* library);

// The first face of the font in bytes[0 .. size), at pixel height
// pixelSize (width chosen to match). Null when FreeType refuses the bytes
// or the size, with FreeType's reason in error.
Face* OpenFace(Library* library, const uint8_t* bytes, long size, int pixelSize,
               std::string* error = nullptr);
void CloseFace(Face* face);

// One rendered glyph: the coverage bitmap (rows x width bytes, rows pitch
// bytes apart, top row first), its placement against the pen (left: from
// the pen to the bitmap's left edge; top: from the baseline up to its top
// row) and the pen advance in whole pixels.
struct Glyph {
  int left = 0;
  int top = 0;
  int rows = 0;
  int width = 0;
  int pitch = 0;
  int advance = 0;
  const uint8_t* coverage = nullptr;
};

// The glyph of the code point (the face's missing-glyph box when it has
// none), loaded with default flags and rendered in 8-bit coverage; with
// sharp, hinted and rendered for one bit a pixel (coverage 0 or 255), which
// keeps the thin stems of small sizes that a threshold of smooth coverage
// would drop. False on a FreeType error, and for an outline wider or taller
// than kMaxGlyphSide pixels, refused before it is rendered: no glyph
// texture holds it (a damaged font whose missing glyph was 18,750 pixels a
// side took minutes and 750 MB to load).
bool RenderGlyph(Face* face, unsigned long codePoint, Glyph* glyph, bool sharp = false);

}  // namespace fontraster
