// Arbitrary bytes as a font file ("fonts/<name>.ttf" in the data folder),
// loaded through the engine's own GFont (read whole through the file
// manager, rasterised by FreeType behind platform/fonts/FontRaster.h) into
// its glyph texture on the null renderer: at a small size (hinted for one
// bit a pixel), and at a large one with a pattern texture.
//
// What the reader promises, checked on every input:
//   - a font it refuses holds no texture;
//   - a font it loads has a texture of the size it says, a power of two of
//     at least 128 and at most 2048 a side, and every glyph's cell lies in
//     it.
// Nothing may crash or leak. The seeds are small TrueType fonts of the
// test-side writer (tests/support/TrueTypeFonts.h, through
// tests/fuzz/seeds/): short and long glyph offsets, with and without
// instructions.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/files/DataPath.h"
#include "core/system/diagnostics/EngineLog.h"
#include "platform/fonts/FontRaster.h"
#include "tests/fuzz/FuzzGraphics.h"
#include "tests/fuzz/FuzzScratch.h"
#include "tests/support/ImageFiles.h"
#include "ui/hud/GFont.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "font: %s\n", what);
  std::abort();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

// The data folder: the process's scratch folder, with a pattern texture.
struct DataFolder {
  DataFolder() {
    fuzzscratch::MakeFolders({"fonts", "textures", "textures/hud"});
    testimage::Tga tga;
    tga.width = 16;
    tga.height = 8;
    tga.texels = testimage::Pattern(tga.width, tga.height);
    WriteFile(fuzzscratch::Path("textures/hud/pattern.tga"), testimage::TgaFile(tga));
    SetDataFolder((fuzzscratch::Folder() + "/").c_str());
  }
  ~DataFolder() { SetDataFolder(nullptr); }
};

fontraster::Library* FreeType() {
  static fontraster::Library* library = fontraster::OpenLibrary();
  return library;
}

bool PowerOfTwoSide(int side) { return side >= 128 && side <= 2048 && (side & (side - 1)) == 0; }

bool CellsInside(const GFont& font) {
  for (const GFont::Cell& cell : font.glyphs)
    if (!(cell.u0 >= 0 && cell.u0 <= cell.u1 && cell.u1 <= 1 && cell.v0 >= 0 &&
          cell.v0 <= cell.v1 && cell.v1 <= 1))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GEngineLog.SetTerminal(false);
  static DataFolder data;
  Require(fuzzgraphics::Graphics() != nullptr, "the null renderer does not load");
  Require(FreeType() != nullptr, "FreeType does not start");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  WriteFile(std::string(GetDataFolder()) + "fonts/fuzz.ttf",
            std::string(reinterpret_cast<const char*>(bytes), size));
  GraphicsDevice* graphics = fuzzgraphics::Graphics();
  struct Load {
    int size;
    const char* pattern;
  };
  for (const Load& load : {Load{9, ""}, Load{30, "hud/pattern"}}) {
    GFont font;
    if (!font.Load(graphics->device, graphics->materials, FreeType(), "fuzz", load.size,
                   load.pattern)) {
      Require(font.texture == nullptr, "a refused font holds a texture");
      continue;
    }
    Require(font.texture != nullptr && PowerOfTwoSide(font.textureWidth) &&
                PowerOfTwoSide(font.textureHeight) &&
                font.texture->surfaceWidth == font.textureWidth &&
                font.texture->surfaceHeight == font.textureHeight,
            "a loaded font's texture is not of the size it says");
    Require(CellsInside(font), "a glyph's cell lies outside the texture");
    // The texture stays in the cache while the font is in use; the next
    // input's font of the same name makes it again.
    graphics->materials->ReleaseTexture(font.texture, true);
  }
  return 0;
}
