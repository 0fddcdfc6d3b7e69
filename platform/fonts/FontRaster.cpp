// FreeType behind the rasteriser's interface (FontRaster.h).
#include "platform/fonts/FontRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <new>

namespace fontraster {

struct Library {
  FT_Library handle = nullptr;
};

struct Face {
  FT_Face handle = nullptr;
  std::vector<uint8_t> expanded;  // a one-bit bitmap as 0 / 255 bytes
};

namespace {

// FT_Error_String gives null unless FreeType was built with its error texts, so the number stands
// in for them, as in "not a font FreeType reads: FreeType error 2".
void Say(std::string* error, const char* what, FT_Error code) {
  if (!error) return;
  const char* text = FT_Error_String(code);
  *error = std::string(what) + ": " + (text ? text : "FreeType error " + std::to_string(code));
}

}  // namespace

Library* OpenLibrary(std::string* error) {
  FT_Library handle = nullptr;
  if (FT_Error code = FT_Init_FreeType(&handle)) {
    Say(error, "FreeType did not start", code);
    return nullptr;
  }
  // Allocation does not throw, so running out of memory is a null result too, this one without a
  // text in error.
  Library* library = new (std::nothrow) Library;
  if (!library) {
    FT_Done_FreeType(handle);
    return nullptr;
  }
  library->handle = handle;
  return library;
}

void CloseLibrary(Library* library) {
  if (!library) return;
  // This also destroys every face still open on the library, so each CloseFace has to come before
  // it.
  FT_Done_FreeType(library->handle);
  delete library;
}

Face* OpenFace(Library* library, const uint8_t* bytes, long size, int pixelSize,
               std::string* error) {
  if (!library || !bytes || size <= 0 || pixelSize <= 0) {
    if (error) *error = "no font bytes or no size";
    return nullptr;
  }
  FT_Face handle = nullptr;
  if (FT_Error code = FT_New_Memory_Face(library->handle, bytes, FT_Long(size), 0, &handle)) {
    Say(error, "not a font FreeType reads", code);
    return nullptr;
  }
  // Width 0 tells FreeType to use the height for both. From here on each failure must release the
  // FreeType face, as no Face owns it yet.
  if (FT_Error code = FT_Set_Pixel_Sizes(handle, 0, FT_UInt(pixelSize))) {
    Say(error, "the font has no such size", code);
    FT_Done_Face(handle);
    return nullptr;
  }
  Face* face = new (std::nothrow) Face;
  if (!face) {
    FT_Done_Face(handle);
    return nullptr;
  }
  face->handle = handle;
  return face;
}

void CloseFace(Face* face) {
  if (!face) return;
  FT_Done_Face(face->handle);
  delete face;
}

bool RenderGlyph(Face* face, unsigned long codePoint, Glyph* glyph, bool sharp) {
  if (!face || !glyph) return false;
  FT_Face handle = face->handle;
  // A code point the font lacks gives index 0, which loads as the missing-glyph box instead of
  // failing.
  const FT_UInt index = FT_Get_Char_Index(handle, FT_ULong(codePoint));
  if (FT_Load_Glyph(handle, index, sharp ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT)) return false;
  if (handle->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox box;
    // The box is in 1/64 pixel and encloses the curves' control points, so it costs no
    // rasterising. A width of 131,136 units is 2049 pixels and is refused; 131,135 divides down to
    // 2048 and passes.
    FT_Outline_Get_CBox(&handle->glyph->outline, &box);
    if ((box.xMax - box.xMin) / 64 > kMaxGlyphSide || (box.yMax - box.yMin) / 64 > kMaxGlyphSide)
      return false;
  }
  if (FT_Render_Glyph(handle->glyph, sharp ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL))
    return false;
  const FT_GlyphSlot slot = handle->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  glyph->left = slot->bitmap_left;
  glyph->top = slot->bitmap_top;
  glyph->rows = int(bitmap.rows);
  glyph->width = int(bitmap.width);
  glyph->advance = int(slot->advance.x / 64);
  // The bitmap's own mode decides, not sharp: a font's embedded one-bit bitmap can arrive here
  // with default flags as well.
  if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
    face->expanded.assign(size_t(bitmap.rows) * bitmap.width, 0);
    for (unsigned r = 0; r < bitmap.rows; ++r) {
      // The pitch is signed, so the offset is computed in a signed type. Within a row the highest
      // bit is the leftmost pixel: column 10 is byte 1, mask 0x20.
      const uint8_t* row = bitmap.buffer + ptrdiff_t(r) * bitmap.pitch;
      for (unsigned c = 0; c < bitmap.width; ++c)
        if (row[c >> 3] & (0x80 >> (c & 7))) face->expanded[size_t(r) * bitmap.width + c] = 255;
    }
    glyph->pitch = int(bitmap.width);
    glyph->coverage = face->expanded.data();
    return true;
  }
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
  glyph->pitch = bitmap.pitch;
  // Not a copy: this memory belongs to FreeType's glyph slot, which the next load reuses.
  glyph->coverage = bitmap.buffer;
  return true;
}

}  // namespace fontraster
