// HUD text: markup split into draws with their colours, measuring against
// FreeType's own advances, the rectangle print, and the string operations
// on marked-up text.
#include <string>

#include "core/system/diagnostics/EngineLog.h"
#include "tests/ui/hud/HudFixture.h"

namespace hudtest {
namespace {

// The default font's advance of each byte, summed, from FreeType.
int Advances(const std::string& text, int size = 10) {
  // Adds plain advances with no knowledge of markup or line breaks, so callers pass just the
  // characters expected to show.
  int sum = 0;
  // The cast keeps bytes above 127 from turning into negative character codes where char is
  // signed.
  for (const char c : text) sum += FreeTypeAdvance(kSansFont, size, (unsigned char)c);
  return sum;
}

TEST_F(HudTest, WidthsAndHeightsComeFromTheFontsMetrics) {
  EXPECT_EQ(hud.GetTextWidth("Score"), Advances("Score"));
  // The leading "#1" is hidden and adds no width, which leaves 'a', 'b' and the last '#'.
  EXPECT_EQ(hud.GetTextWidth("#1ab#"), Advances("ab#")) << "a final '#' counts as a glyph";
  EXPECT_EQ(hud.GetTextWidth("abc\nx"), Advances("abc")) << "the widest line";
  EXPECT_EQ(hud.GetTextWidth("#"), Advances("#"));
  EXPECT_EQ(hud.GetTextWidth(""), 0);
  EXPECT_EQ(hud.GetTextWidth(nullptr), 0);
  const int line = hud.GetTextHeight();
  EXPECT_GT(line, 0);
  EXPECT_EQ(hud.GetTextHeight("one"), line);
  // Two breaks make three lines: the empty line after a trailing break counts towards the height.
  EXPECT_EQ(hud.GetTextHeight("one\ntwo\n"), 3 * line);
}

// One draw of a printed text, reduced to what the markup tests compare.
struct PrintedPart {
  uint32_t colour;
  int glyphs;
  float x;  // left edge of the first glyph, pixels
};

// Turns each logged draw into a part. The member pointer is called on `test` with the draw's first
// vertex index and gives that draw's vertices.
std::vector<PrintedPart> Parts(const HudTest& test, const std::vector<NullDraw>& draws,
                               const Vertex* (HudTest::*vertices)(int) const) {
  std::vector<PrintedPart> parts;
  for (const NullDraw& draw : draws) {
    const Vertex* v = (test.*vertices)(draw.first);
    // A glyph is a quad of two triangles, hence primitives / 2. Vertex 1 lies on its left edge,
    // and x from -1 to 1 is scaled to 0 to 1024 pixels: -1 gives 0, 0 gives 512.
    parts.push_back({draw.state.states.color, draw.primitives / 2, (v[1].x + 1.0f) * 512.0f});
  }
  return parts;
}

class TextTest : public HudTest {
 protected:
  std::vector<PrintedPart> Print(const char* text, uint32_t colour, int x = 100) {
    // Without clearing, Draws() would also return the draws of earlier prints in the same test.
    null.record->ClearLog();
    hud.Print(x, 200, text, colour);
    return Parts(*this, Draws(), &HudTest::Vertices);
  }
};

TEST_F(TextTest, MarkupSplitsTheTextIntoDrawsWithTheirColours) {
  const uint32_t caller = 0xFF20C040u;
  // "#4" is hidden, "Score:" makes six glyphs in the code's colour, and the space ends that
  // colour, so "10" goes into a second draw.
  const auto score = Print("#4Score: 10", caller);
  ASSERT_EQ(score.size(), 2u);
  EXPECT_EQ(score[0].colour, 0xFFD1D1D1u);
  EXPECT_EQ(score[0].glyphs, 6);
  EXPECT_EQ(score[1].colour, caller) << "a code's colour lasts to the next space";
  EXPECT_EQ(score[1].glyphs, 2);

  const auto ab = Print("A#9B", caller);
  ASSERT_EQ(ab.size(), 2u);
  EXPECT_EQ(ab[0].colour, caller);
  EXPECT_EQ(ab[1].colour, 0xFFBD0000u);
  // Quads sit half a pixel left of the pen, here and in the other position checks.
  EXPECT_FLOAT_EQ(ab[1].x, 100.0f + float(Advances("A")) - 0.5f) << "no gap after 'A'";

  EXPECT_TRUE(Print("#G", caller).empty()) << "an unknown code draws nothing";
  const auto upper = Print("#Fx", caller);
  ASSERT_EQ(upper.size(), 1u);
  EXPECT_EQ(upper[0].colour, caller) << "upper case is hidden but changes nothing";
}

TEST_F(TextTest, ShadowsAndSingleColourTextKeepTheirColour) {
  // Black text ignores the code's colour, yet the run still ends at the space, so "red" and "word"
  // stay separate draws. This has to run before multicolour is switched off, which would hide the
  // difference.
  const auto shadow = Print("#8red word", 0xFF000000u);
  ASSERT_EQ(shadow.size(), 2u);
  EXPECT_EQ(shadow[0].colour, 0xFF000000u);
  EXPECT_EQ(shadow[0].glyphs, 3) << "the pair is still hidden";
  hud.UseMultiColor(false);
  const auto plain = Print("#8red", 0xFF00FF00u);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].colour, 0xFF00FF00u);
  EXPECT_EQ(plain[0].glyphs, 3);
}

TEST_F(TextTest, MarkupAtTheEndOrMalformedReadsNothingPastTheText) {
  // Each text is a block of its own, so a read past its end is caught by
  // the address checker.
  for (const char* text : {"#", "abc#", "#1", "a#", "##", "# ", "ab# cd", "#\n"}) {
    const std::string copy(text);
    // Sized to the characters plus the terminator, so the first byte past the text is already
    // outside the block.
    std::vector<char> exact(copy.begin(), copy.end());
    exact.push_back('\0');
    null.record->ClearLog();
    hud.Print(0, 0, exact.data(), 0xFFFFFFFFu);
    EXPECT_GE(hud.GetTextWidth(exact.data()), 0);
    // Stripping may remove characters but never add one, so the input's length is the upper bound.
    EXPECT_EQ(HUD::StripColorInfo(String(exact.data())).Len() <= int(copy.size()), true);
  }
  // Printing differs here from GetTextWidth, which counts a final '#'. at() throws if nothing was
  // drawn instead of reading an empty vector.
  EXPECT_EQ(Print("abc#", 0xFFFFFFFFu).at(0).glyphs, 3) << "a final '#' ends the drawing";
}

TEST_F(TextTest, LongTextIsDrawnInChunksOf128GlyphsWithoutALimit) {
  const std::string text(3000, 'x');
  const auto parts = Print(text.c_str(), 0xFFFFFFFFu, 0);
  ASSERT_EQ(parts.size(), 24u);  // 23 chunks of 128 and one of 56
  EXPECT_EQ(parts[0].glyphs, 128);
  EXPECT_EQ(parts.back().glyphs, 3000 - 23 * 128);
  // Markup beyond any former buffer size still works.
  const std::string marked = std::string(2000, 'y') + "#9z";
  // The 2000 'y' glyphs fill several chunks before the code is reached; 'z' then needs a draw of
  // its own in the colour of code 9, and that draw is the last.
  const auto colored = Print(marked.c_str(), 0xFFFFFFFFu, 0);
  EXPECT_EQ(colored.back().colour, 0xFFBD0000u);
}

TEST_F(TextTest, SpaceAndLineBreakMoveThePenWithoutAGlyph) {
  const auto parts = Print("a b\nc", 0xFFFFFFFFu, 10);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].glyphs, 3);
  // With no colour change the text is a single draw of six vertices a glyph: 'a' starts at 0, 'b'
  // at 6, 'c' at 12. Vertex 1 of each is its top-left corner.
  const Vertex* v = Vertices(Draws()[0].first);
  EXPECT_FLOAT_EQ(PixelX(v[6 + 1].x), 10.0f + float(Advances("a ")) - 0.5f);
  EXPECT_FLOAT_EQ(PixelX(v[12 + 1].x), 10.0f - 0.5f) << "the line break goes back to x";
  EXPECT_FLOAT_EQ(PixelY(v[12 + 1].y) - PixelY(v[1].y), float(hud.GetTextHeight()));
}

TEST_F(TextTest, RectanglePrintCentresWhatFitsAndWrapsWhatDoesNot) {
  RECT rect{100, 100, 300, 200};
  null.record->ClearLog();
  hud.Print(rect, "Hi", 0xFFFFFFFFu);
  ASSERT_EQ(Draws().size(), 1u);
  const int width = hud.GetTextWidth("Hi");
  // The rectangle is 200 wide and 100 high. Halves are integer divisions, so a width of 21, say,
  // would give a left edge of 100 + 89 = 189 before the half pixel.
  const int top = 100 + (100 - hud.GetTextHeight()) / 2 - hud.GetCurrentFont()->VertShift();
  const Vertex* v = Vertices(Draws()[0].first);
  EXPECT_FLOAT_EQ(PixelX(v[1].x), float(100 + (200 - width) / 2) - 0.5f);
  EXPECT_FLOAT_EQ(PixelY(v[1].y), float(top) - 0.5f);

  // Too wide: words from the top-left corner, a word that does not fit on
  // to the next line, the line break of PrepareString honoured.
  RECT narrow{0, 0, 60, 300};
  null.record->ClearLog();
  // The doubled backslash reaches PrepareString as the two characters '\' and 'n'. Its temporary
  // result lives until the end of this statement, so the pointer stays valid during Print.
  hud.Print(narrow, PrepareString("aaaa bbbb cccc dddd\\neeee").AsChar(), 0xFFFFFFFFu);
  std::vector<float> lefts;
  std::vector<float> tops;
  for (const NullDraw& draw : Draws()) {
    lefts.push_back(PixelX(Vertices(draw.first)[1].x));
    tops.push_back(PixelY(Vertices(draw.first)[1].y));
  }
  // Wrapped text is drawn a word at a time, so five words give five draws.
  ASSERT_EQ(lefts.size(), 5u);
  EXPECT_FLOAT_EQ(lefts[0], -0.5f);
  // Equal tops are allowed, since neighbouring words may share a line.
  for (size_t i = 1; i < tops.size(); ++i) EXPECT_GE(tops[i], tops[i - 1]);
  EXPECT_GT(tops.back(), tops[0]) << "wrapped below the first line";
  EXPECT_FLOAT_EQ(lefts.back(), -0.5f) << "after the line break, the left edge";
}

TEST_F(TextTest, TextBeforeALineBreakInsideAWordIsNotLost) {
  RECT narrow{0, 0, 30, 300};
  null.record->ClearLog();
  // The first two words are joined by a real line break with no space between them, so splitting
  // at spaces alone would see one long word.
  hud.Print(narrow, "abcdef\nghijkl mnopqr", 0xFFFFFFFFu);
  int glyphs = 0;
  for (const NullDraw& draw : Draws()) glyphs += draw.primitives / 2;
  // Three words of six letters; the break and the space have no quad.
  EXPECT_EQ(glyphs, 18);
}

struct StringCase {
  const char* text;
  // Index of the last visible character kept, not a length: 0 keeps "a" of "abc", and 2 keeps a, b
  // and c of "#1ab#2cd" together with their codes.
  int count;
  const char* stripped;
  const char* substring;
};

TEST(HudStrings, StripSubstringAndPrepare) {
  const StringCase cases[] = {
      {"#1Hello #2World", 100, "Hello World", "#1Hello #2World"},
      {"ends in #", 100, "ends in ", "ends in #"},
      {"#1ab#2cd", 2, "abcd", "#1ab#2c"},
      {"abc", 0, "abc", "a"},
      {"abc", 100, "abc", "abc"},
      {"", 3, "", ""},
      {"##x", 0, "x", "##x"},
  };
  for (const StringCase& c : cases) {
    // EXPECT_STREQ treats null and "" as different, so a null from AsChar is compared as an empty
    // text.
    EXPECT_STREQ(HUD::StripColorInfo(String(c.text)).AsChar() ? HUD::StripColorInfo(String(c.text)).AsChar() : "",
                 c.stripped)
        << c.text;
    const String sub = HUD::ColorSubstr(String(c.text), c.count);
    EXPECT_STREQ(sub.AsChar() ? sub.AsChar() : "", c.substring) << c.text;
  }
  const std::string longText(5000, 'q');
  EXPECT_EQ(HUD::StripColorInfo(String((longText + "#1").c_str())).Len(), 5000);
  EXPECT_EQ(HUD::ColorSubstr(String(longText.c_str()), 4000).Len(), 4001);
  // The two characters become a space and a line break, so the length does not change: 5000 + 2
  // stays 5002 below. A lone backslash at the end is kept.
  EXPECT_STREQ(PrepareString(String("one\\ntwo")).AsChar(), "one \ntwo");
  EXPECT_STREQ(PrepareString(String("tail\\")).AsChar(), "tail\\");
  EXPECT_EQ(PrepareString(String((longText + "\\n").c_str())).Len(), 5002);
}

}  // namespace
}  // namespace hudtest
