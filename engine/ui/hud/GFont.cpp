// Fonts: reading a TrueType file, sizing and filling its glyph texture.
#include "ui/hud/GFont.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/diagnostics/EngineLog.h"
#include "platform/fonts/FontRaster.h"
#include "render/device/RenderDevice.h"
#include "render/materials/MaterialSystem.h"

namespace {

constexpr int kLastByte = 254;
constexpr int kAsciiLastByte = 126;
constexpr int kCellGap = 4;
// Glyphs at or below this size are drawn without smoothing.
constexpr int kSharpSizeLimit = 12;

// The code point of one byte through the converter; 0 when it does not
// convert or lands in 127..159.
unsigned long CharToUnicode(iconv_t converter, unsigned char c) {
  char in[1] = {char(c)};
  unsigned char out[4] = {};
  char* inPointer = in;
  char* outPointer = reinterpret_cast<char*>(out);
  size_t inLeft = 1;
  size_t outLeft = sizeof(out);
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == size_t(-1) || outLeft != 0)
    return 0;
  const unsigned long code = (unsigned long)out[0] << 24 | (unsigned long)out[1] << 16 |
                             (unsigned long)out[2] << 8 | out[3];
  if (code >= 127 && code <= 159) return 0;
  return code;
}

// The converter from the scripts' encoding to big-endian UCS-4, else from
// ISO-8859-1; (iconv_t)-1 when iconv has neither.
iconv_t OpenConverter() {
  const iconv_t probe = iconv_open("UCS-4BE", "UCS-4BE");
  if (probe == iconv_t(-1)) return probe;
  iconv_close(probe);
  iconv_t converter = iconv_t(-1);
  if (GScript.Initialized()) {
    // script reads Languages.Encoding: the texts' character set (an iconv name), when the fonts
    //   start.
    const ScriptObject encoding = GScript.Globals()["Languages"]["Encoding"];
    if (encoding.IsString()) converter = iconv_open("UCS-4BE", encoding.GetString());
  }
  if (converter == iconv_t(-1)) converter = iconv_open("UCS-4BE", "ISO-8859-1");
  return converter;
}

// The whole font file, or empty.
std::vector<uint8_t> ReadFontFile(const char* name) {
  std::vector<uint8_t> bytes;
  const String path = String(GetDataFolder()) + "fonts/" + name + ".ttf";
  GFile* file = GFileMan.CreateFileReader(path.AsChar(), "rb");
  if (!file) return bytes;
  const int32_t size = file->GetSize();
  if (size > 0) {
    bytes.resize(size_t(size));
    if (file->Read(bytes.data(), size) != size) bytes.clear();
  }
  GFileMan.Close(file);
  return bytes;
}

String BaseNameAfterSlash(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return String(slash ? slash + 1 : path);
}

}  // namespace

int GFont::Load(RenderDevice* device, MaterialSystem* materials, fontraster::Library* library,
                const char* fontName, int pixelSize, const char* patternName) {
  size = 0;
  if (!device || !materials || !library || !fontName || pixelSize <= 0) return 0;
  const iconv_t converter = OpenConverter();
  if (converter == iconv_t(-1)) return 0;
  unsigned long codes[kCells] = {};
  for (int b = kFirstByte; b <= kLastByte; ++b) {
    codes[b - kFirstByte] = CharToUnicode(converter, (unsigned char)b);
    if (codes[b - kFirstByte] == 0) codes[b - kFirstByte] = ' ';
  }
  iconv_close(converter);

  const std::vector<uint8_t> bytes = ReadFontFile(fontName);
  if (bytes.empty()) return 0;
  // Plain fonts of small sizes keep no smoothing.
  sharp = !(patternName && *patternName) && pixelSize <= kSharpSizeLimit;
  std::string why;
  fontraster::Face* face =
      fontraster::OpenFace(library, bytes.data(), long(bytes.size()), pixelSize, &why);
  if (!face) {
    GEngineLog.Print("Font %s refused: %s", PrintableText(fontName).c_str(), why.c_str());
    return 0;
  }
  int width = 0;
  int height = 0;
  if (!CalcTextureSize(face, codes, &width, &height)) {
    fontraster::CloseFace(face);
    return 0;
  }
  String textureName = String::Sprintf("%s_%d.tga", String::StripExtension(fontName).AsChar(),
                                       pixelSize);
  if (patternName && *patternName)
    textureName = String::Sprintf("%s_%d_%s.tga", String::StripExtension(fontName).AsChar(),
                                  pixelSize, BaseNameAfterSlash(patternName).AsChar());
  texture = materials->CreateEmptyTexture(textureName.AsChar(), width, height, 32, 0x8002);
  if (!texture || texture == materials->GetBuiltIn(MaterialSystem::kNoTex)) {
    texture = nullptr;
    fontraster::CloseFace(face);
    return 0;
  }
  textureWidth = width;
  textureHeight = height;
  name = String(fontName);
  pattern = String(patternName ? patternName : "");
  size = pixelSize;
  RenderGlyphs(device, materials, face, codes);
  fontraster::CloseFace(face);
  return 1;
}

bool GFont::CalcTextureSize(fontraster::Face* face, const unsigned long* codes, int* width,
                            int* height) {
  ascent = 0;
  int depth = 0;
  // Each glyph is rendered once for its measures here and once more into
  // the texture: the sizes tried need only the advances (a font whose
  // glyphs are hundreds of pixels was rendered a dozen times over).
  int advances[kCells];
  for (int b = kFirstByte; b <= kLastByte; ++b) {
    fontraster::Glyph glyph;
    if (!fontraster::RenderGlyph(face, codes[b - kFirstByte], &glyph, sharp)) return false;
    ascent = std::max(ascent, glyph.top);
    depth = std::max(depth, glyph.rows - glyph.top);
    advances[b - kFirstByte] = glyph.advance;
    if (b == kAsciiLastByte) asciiLineHeight = ascent + depth;
  }
  lineHeight = ascent + depth;
  int w = 128;
  int h = 128;
  for (int attempt = 0; attempt < 9; ++attempt) {
    if (CheckTexSize(advances, w, h)) {
      *width = w;
      *height = h;
      return true;
    }
    if (w == h)
      w *= 2;
    else
      h *= 2;
  }
  return false;
}

bool GFont::CheckTexSize(const int* advances, int width, int height) const {
  int x = 0;
  int bottom = ascent + lineHeight;
  for (int b = kFirstByte; b <= kLastByte; ++b) {
    const int advance = advances[b - kFirstByte];
    if (width < advance + kCellGap + x) {
      x = 0;
      bottom += lineHeight;
    }
    // A glyph wider than the texture does not fit a row of its own either
    // (its cell ran past the texture's edge).
    if (height < bottom || width < advance) return false;
    x += advance + kCellGap;
  }
  return true;
}

void GFont::RenderGlyphs(RenderDevice* device, MaterialSystem* materials, fontraster::Face* face,
                         const unsigned long* codes) {
  int pitch = 0;
  uint8_t* texels = device->LockTexture(texture, &pitch);
  if (!texels) return;
  // Cells are drawn afresh: a texture taken again from the cache holds the
  // glyphs drawn before.
  for (int row = 0; row < textureHeight; ++row)
    std::memset(texels + size_t(row) * size_t(pitch), 0, size_t(textureWidth) * 4);

  Texture* patternTexture = nullptr;
  uint8_t* patternTexels = nullptr;
  int patternPitch = 0;
  int patternWidth = 0;
  int patternHeight = 0;
  if (pattern.Len() > 0) {
    patternTexture = materials->CreateTexture(pattern.AsChar(), 0x800A, 0);
    if (patternTexture && patternTexture != materials->GetBuiltIn(MaterialSystem::kNoTex))
      patternTexels = device->LockTexture(patternTexture, &patternPitch);
    patternWidth = patternTexture ? patternTexture->imageWidth : 0;
    patternHeight = patternTexture ? patternTexture->imageHeight : 0;
    if (!patternTexels || patternWidth <= 0 || patternHeight <= 0) {
      if (patternTexels) device->UnlockTexture(patternTexture);
      patternTexels = nullptr;
      if (patternTexture && patternTexture != materials->GetBuiltIn(MaterialSystem::kNoTex))
        materials->ReleaseTexture(patternTexture, false);
      patternTexture = nullptr;
      pattern = String("");
    }
  }

  int x = 0;
  int baseline = ascent;
  for (int b = kFirstByte; b <= kLastByte; ++b) {
    fontraster::Glyph glyph;
    if (!fontraster::RenderGlyph(face, codes[b - kFirstByte], &glyph, sharp)) break;
    const int advance = glyph.advance;
    if (textureWidth < advance + kCellGap + x) {
      x = 0;
      baseline += lineHeight;
    }
    if (textureHeight < baseline) break;
    const int left = x + glyph.left;
    const int top = baseline - glyph.top;
    // The pattern texel of the glyph's top-left pixel; the rest follow it,
    // wrapping at the pattern's edges.
    int patternX = left;
    int patternY = top;
    if (patternTexels && (patternWidth < textureWidth || patternHeight < textureHeight)) {
      patternX = left * (patternWidth / textureWidth);
      patternY = top * (patternHeight / textureHeight);
    }
    for (int r = 0; r < glyph.rows; ++r) {
      const int ty = top + r;
      if (ty < 0 || ty >= textureHeight) continue;
      for (int c = 0; c < glyph.width; ++c) {
        const int tx = left + c;
        if (tx < 0 || tx >= textureWidth) continue;
        uint8_t v = glyph.coverage[size_t(r) * size_t(glyph.pitch) + size_t(c)];
        uint8_t* texel = texels + size_t(ty) * size_t(pitch) + size_t(tx) * 4;
        if (!patternTexels) {
          texel[0] = texel[1] = texel[2] = texel[3] = v;
          continue;
        }
        const int px = ((patternX + c) % patternWidth + patternWidth) % patternWidth;
        const int py = ((patternY + r) % patternHeight + patternHeight) % patternHeight;
        const uint8_t* source =
            patternTexels + size_t(py) * size_t(patternPitch) + size_t(px) * 4;
        texel[0] = source[0];
        texel[1] = source[1];
        texel[2] = source[2];
        // A pattern without alpha reads opaque, so this keeps the coverage.
        texel[3] = uint8_t(float(source[3]) / 255.0f * float(v));
      }
    }
    Cell& cell = glyphs[b - kFirstByte];
    cell.u0 = x == 0 ? 0.0f : float(x) / float(textureWidth);
    cell.v0 = float(baseline - ascent) / float(textureHeight);
    cell.u1 = float(x + advance) / float(textureWidth);
    cell.v1 = float(baseline - ascent + lineHeight) / float(textureHeight);
    x += advance + kCellGap;
  }
  device->UnlockTexture(texture);
  if (patternTexels) {
    device->UnlockTexture(patternTexture);
    materials->ReleaseTexture(patternTexture, false);
  }
}
