// Fonts: the glyph texture and its table, the small-size coverage rule,
// texture names, choosing and loading by screen-scaled size, and fonts that
// cannot be loaded.
#include <set>

#include "core/system/diagnostics/EngineLog.h"
#include "tests/support/TrueTypeFonts.h"
#include "tests/ui/hud/HudFixture.h"

namespace hudtest {
namespace {

// The alpha values the font's texture holds.
std::set<int> Coverage(const HudTest& test, const GFont& font) {
  std::set<int> values;
  const NullTexture* texels = test.null.TextureOf(font.texture->handle);
  for (size_t i = 3; texels && i < texels->pixels.size(); i += 4) values.insert(texels->pixels[i]);
  return values;
}

TEST_F(HudTest, GlyphTableMatchesFreeTypesAdvancesAndTheTextureName) {
  const GFont& font = *hud.GetCurrentFont();
  ASSERT_NE(font.texture, nullptr);
  EXPECT_EQ(materials.FindTexture("arial_10"), font.texture);
  EXPECT_TRUE(font.textureWidth == font.textureHeight || font.textureWidth == 2 * font.textureHeight);
  EXPECT_GE(font.textureWidth, 128);
  EXPECT_GE(font.lineHeight, font.asciiLineHeight);
  EXPECT_EQ(font.VertShift(), font.lineHeight - font.asciiLineHeight);
  for (unsigned c : {'A', 'i', 'W', ' ', '~'})
    EXPECT_EQ(font.Advance(uint8_t(c)), FreeTypeAdvance(kSansFont, 10, c)) << char(c);
  // Every cell is a line high; the first starts at the left edge.
  EXPECT_EQ(font.CellOf(' ').u0, 0.0f);
  for (int b = 32; b < 255; ++b) {
    const GFont::Cell& cell = font.CellOf(uint8_t(b));
    EXPECT_FLOAT_EQ((cell.v1 - cell.v0) * float(font.textureHeight), float(font.lineHeight)) << b;
  }
  // Bytes 127..159 (no character in ISO-8859-1) take the space's glyph.
  EXPECT_EQ(font.Advance(130), font.Advance(' '));
  EXPECT_EQ(font.Advance(0xE9), FreeTypeAdvance(kSansFont, 10, 0xE9)) << "e acute";
}

TEST_F(HudTest, SmallSizesKeepNoSmoothing) {
  const int sharp = hud.LoadFont("arial", 12);
  const int smooth = hud.LoadFont("arial", 13);
  ASSERT_GE(sharp, 0);
  ASSERT_GE(smooth, 0);
  const std::set<int> twelve = Coverage(*this, hud.GetFont(sharp));
  EXPECT_EQ(twelve, (std::set<int>{0, 255}));
  EXPECT_GT(Coverage(*this, hud.GetFont(smooth)).size(), 2u);
  EXPECT_NE(materials.FindTexture("arial_13"), nullptr);
}

TEST_F(HudTest, PatternFontsNameTheirTexture) {
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = 4;
  tga[14] = 4;
  tga[16] = 32;
  tga[17] = 8;
  scratch.Write("data/textures/hud/gold.tga", tga + std::string(4 * 4 * 4, '\x80'));
  const int index = hud.LoadFont("arial", 14, "HUD/gold");
  ASSERT_GE(index, 0);
  EXPECT_NE(materials.FindTexture("arial_14_gold"), nullptr);
  EXPECT_STREQ(hud.GetFont(index).pattern.AsChar(), "HUD/gold");
  // A pattern that is missing draws the font plain.
  const int plain = hud.LoadFont("arial", 15, "HUD/none");
  ASSERT_GE(plain, 0);
  EXPECT_EQ(hud.GetFont(plain).pattern.Len(), 0);
}

TEST_F(HudTest, SetFontScalesToTheViewAndLoadsOnce) {
  ScreenVertex::FX = 800.0f;
  ScreenVertex::FY = 600.0f;
  hud.SetFont("courbd", 10);
  ASSERT_EQ(hud.GetFontCount(), 2);
  EXPECT_EQ(hud.GetCurrentFont()->size, 7);
  EXPECT_STREQ(hud.GetCurrentFont()->name.AsChar(), "courbd");
  hud.SetFont("courbd", 10);
  EXPECT_EQ(hud.GetFontCount(), 2) << "found, not loaded again";
  ScreenVertex::FX = 1024.0f;
  ScreenVertex::FY = 768.0f;
  hud.SetFont("courbd", 10);
  EXPECT_EQ(hud.GetCurrentFont()->size, 10);
  hud.SetFont("arial", 0);
  EXPECT_STREQ(hud.GetCurrentFont()->name.AsChar(), "arial") << "size 0: by name alone";
  hud.SetFont(99);
  EXPECT_STREQ(hud.GetCurrentFont()->name.AsChar(), "arial") << "an index out of range";
  EXPECT_EQ(hud.LoadFont("arial", 0), -1);
  EXPECT_EQ(hud.LoadFont(nullptr, 10), -1);
}

// A glyph wider than the texture tried takes a wider one, and one wider
// than the largest (2048) has its font refused: no glyph's cell runs past
// the texture's edge (one did, drawing what lay beyond it).
TEST_F(HudTest, AGlyphWiderThanTheTextureTakesAWiderOneOrItsFontIsRefused) {
  truetype::FontSpec spec;
  spec.oAdvance = 60000;  // 60 em
  scratch.Write("data/fonts/wide.ttf", truetype::WriteFont(spec));
  struct Case {
    int size;
    bool loads;
  } cases[] = {{9, true}, {30, true}, {40, false}};
  for (const Case& c : cases) {
    const int index = hud.LoadFont("wide", c.size);
    ASSERT_EQ(index >= 0, c.loads) << c.size;
    if (!c.loads) continue;
    const GFont& font = hud.GetFont(index);
    EXPECT_EQ(font.Advance('o'), 60 * c.size) << c.size;
    for (int b = 32; b < 255; ++b) EXPECT_LE(font.CellOf(uint8_t(b)).u1, 1.0f) << c.size << " " << b;
  }
}

// A glyph larger than a glyph texture can hold is refused before it is
// rendered: a font of 16 units an em whose missing glyph (drawn for every
// character it lacks) is 2,000 units a side is 2,000 pixels at 16 and is
// rendered, 2,125 at 17 and is not, and the font is refused at once at 17
// (rendering glyphs of 18,750 pixels a side took minutes and 750 MB for one
// font).
TEST_F(HudTest, AGlyphLargerThanATextureHoldsIsRefusedBeforeItIsRendered) {
  truetype::FontSpec spec;
  spec.unitsPerEm = 16;
  spec.missingWidth = spec.missingHeight = 2000;
  const std::string bytes = truetype::WriteFont(spec);
  fontraster::Library* library = fontraster::OpenLibrary();
  for (const int size : {16, 17}) {
    fontraster::Face* face = fontraster::OpenFace(
        library, reinterpret_cast<const uint8_t*>(bytes.data()), long(bytes.size()), size);
    ASSERT_NE(face, nullptr) << size;
    fontraster::Glyph glyph;
    EXPECT_EQ(fontraster::RenderGlyph(face, 'B', &glyph), size == 16) << size;
    EXPECT_TRUE(fontraster::RenderGlyph(face, 'A', &glyph)) << size;
    fontraster::CloseFace(face);
  }
  fontraster::CloseLibrary(library);
  scratch.Write("data/fonts/huge.ttf", bytes);
  EXPECT_EQ(hud.LoadFont("huge", 17), -1);
}

TEST_F(HudTest, AFontFreeTypeRefusesIsLoggedAndTextFallsBackToTheDefault) {
  scratch.Write("data/fonts/broken.ttf", std::string(600, 'x'));
  std::vector<std::string> lines;
  GEngineLog.SetCapture(&lines);
  GEngineLog.SetTerminal(false);
  hud.SetFont("courbd", 20);
  hud.SetFont("broken", 20);
  hud.SetFont("broken", 20);
  hud.SetFont("../fonts/arial", 20);
  GEngineLog.SetCapture(nullptr);
  GEngineLog.SetTerminal(true);
  EXPECT_STREQ(hud.GetCurrentFont()->name.AsChar(), "arial");
  EXPECT_EQ(hud.GetCurrentFont()->size, 10);
  int refused = 0;
  int fallbacks = 0;
  for (const std::string& line : lines) {
    refused += line.find("Font broken refused") != std::string::npos;
    fallbacks += line.find("default font") != std::string::npos;
  }
  EXPECT_EQ(refused, 1) << "said once, not read again at every call";
  EXPECT_EQ(fallbacks, 2);
  EXPECT_EQ(hud.LoadFont("../fonts/arial", 10), -1) << "names stay in the fonts folder";
  EXPECT_EQ(hud.LoadFont("missing", 10), -1);
}

}  // namespace
}  // namespace hudtest
