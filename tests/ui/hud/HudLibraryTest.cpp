// The HUD library through Lua, on a HUD of the test's own.
#include <string>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "tests/ui/hud/HudFixture.h"
#include "ui/hud/HudLink.h"

namespace hudtest {
namespace {

// Calls the HUD functions scripts use and checks them against the same HUD from the C++ side.
// SetUp starts the script system, then the fixture's HUD, and makes that HUD the scripts' own;
// TearDown undoes this in reverse. Lua() runs a chunk and hands back its global `result` as text,
// while drawing is checked in the null module's record.
class HudLibraryTest : public HudTest {
 public:
  void SetUp() override {
    ASSERT_TRUE(GScript.Init());
    HudTest::SetUp();
    previous = SetScriptHud(&hud);
  }
  void TearDown() override {
    SetScriptHud(previous);
    HudTest::TearDown();
    GScript.Release();
  }
  // Runs the chunk and answers the value of `result` as text.
  std::string Lua(const std::string& chunk) {
    // Cleared first so that a chunk which sets nothing, or fails, answers "nil" and not the value
    // of the chunk before.
    GScript.DoString("result = nil");
    EXPECT_TRUE(GScript.DoBuffer(chunk.c_str(), "=test")) << chunk;
    GScript.DoString("result = tostring(result)");
    const char* text = GScript.Globals()["result"].GetString();
    return text ? text : "";
  }
  HUD* previous = nullptr;
};

TEST_F(HudLibraryTest, PrintXYDrawsGreenByDefaultAndCentresForNegativePositions) {
  Lua("HUD.PrintXY(0, 10, 'Hello')");
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].state.states.color, 0xFF00FF00u);
  // Vertex 1 of a quad is its top-left corner, so this is the left edge of the first letter, half
  // a pixel left of 0.
  EXPECT_FLOAT_EQ(PixelX(Vertices(Draws()[0].first)[1].x), -0.5f);
  null.record->ClearLog();
  Lua("HUD.PrintXY(-1, 10, 'Hello', nil, 255, 0, 0)");
  // The shift halves and drops the remainder: a text 31 pixels wide would start at 993 >> 1 = 496.
  const int centred = (1024 - hud.GetTextWidth("Hello")) >> 1;
  EXPECT_EQ(Draws()[0].state.states.color, 0xFFFF0000u);
  EXPECT_FLOAT_EQ(PixelX(Vertices(Draws()[0].first)[1].x), float(centred) - 0.5f);
  null.record->ClearLog();
  Lua("HUD.PrintXY(0, 0)");
  EXPECT_TRUE(Draws().empty()) << "nothing without a text";
  Lua("HUD.PrintXY(0, 0, 'x', 'courbd', 0, 0, 0, 20)");
  EXPECT_STREQ(hud.GetCurrentFont()->name.AsChar(), "courbd");
  // The view is 1024 x 768, where a requested size is used unscaled, so 20 stays 20.
  EXPECT_EQ(hud.GetCurrentFont()->size, 20);
}

TEST_F(HudLibraryTest, QuadsTakePackedOrPartColoursAndTheirDefaults) {
  Lua("HUD.DrawQuad(nil, 1, 2, 3, 4)");
  Lua("HUD.DrawQuad(nil, 1, 2, 3, 4, 0x80FF8000)");
  Lua("HUD.DrawQuadRGBA(nil, 1, 2, 3, 4, 1, 2, 3, 4)");
  // The decimal number is 0xFF0000FF, opaque blue, as the check on the fourth draw expects.
  Lua("HUD.DrawRect(0, 0, 5, 5, 4278190335)");
  Lua("HUD.DrawQuadRotated(nil, 0, 10, 20, 20, 0, 50, 10, 9, 8, 7)");
  ASSERT_EQ(Draws().size(), 5u);
  EXPECT_EQ(Draws()[0].state.states.color, 0xFFFFFFFFu);
  EXPECT_EQ(Draws()[1].state.states.color, 0x80FF8000u);
  // Red 1, green 2, blue 3 and alpha 4 are packed with alpha in the top byte. DrawQuadRotated
  // below gets no alpha and comes out opaque.
  EXPECT_EQ(Draws()[2].state.states.color, 0x04010203u);
  EXPECT_EQ(Draws()[3].state.states.color, 0xFF0000FFu);
  EXPECT_EQ(Draws()[3].kind, 5);
  EXPECT_EQ(Draws()[4].state.states.color, 0xFF090807u);
  EXPECT_EQ(Draws()[4].kind, 3);
  // Texture coordinates 0.01 to 0.99 by default for DrawQuadRGBA.
  EXPECT_FLOAT_EQ(Vertices(Draws()[2].first)[1].u, 0.01f);
  EXPECT_FLOAT_EQ(Vertices(Draws()[2].first)[0].v, 0.99f);
  // Something that is no texture the material system made is no texture.
  null.record->ClearLog();
  // The HUD table itself is passed where a texture belongs; the quad is still drawn, in plain
  // colour.
  Lua("HUD.DrawQuad(HUD, 1, 2, 3, 4)");
  EXPECT_EQ(Draws().at(0).state.stages[0].colorOp, kStageOpSelectColor);
}

TEST_F(HudLibraryTest, TransparencyMeasuringFontsAndStrings) {
  // The scripts give a percentage: 100 becomes 254 and 50 becomes 127. Leaving it out counts as
  // 100.
  EXPECT_EQ(Lua("HUD.SetTransparency(100) result = HUD.GetTransparency()"), "254");
  EXPECT_EQ(Lua("HUD.SetTransparency(50) result = HUD.GetTransparency()"), "127");
  EXPECT_EQ(Lua("HUD.SetTransparency() result = HUD.GetTransparency()"), "254");
  EXPECT_EQ(Lua("result = HUD.GetTextWidth('abc')"), std::to_string(hud.GetTextWidth("abc")));
  EXPECT_EQ(Lua("result = HUD.GetTextWidth()"), "0");
  EXPECT_EQ(Lua("result = HUD.GetTextHeight()"), std::to_string(hud.GetTextHeight()));
  // Lua turns this escape into a real line break, so two lines are measured.
  EXPECT_EQ(Lua("result = HUD.GetTextHeight('a\\nb')"), std::to_string(2 * hud.GetTextHeight()));
  Lua("HUD.SetFont('courbd', 10)");
  EXPECT_STREQ(hud.GetCurrentFont()->name.AsChar(), "courbd");
  // Here the doubled escapes leave Lua with a backslash and an n, two plain characters, which
  // PrepareString turns into a space and a line break.
  EXPECT_EQ(Lua("result = HUD.PrepareString('a\\\\nb')"), "a \nb");
  EXPECT_EQ(Lua("result = HUD.StripColorInfo('#1Hello #2World#')"), "Hello World");
  EXPECT_EQ(Lua("result = HUD.ColorSubstr('abc')"), "abc");
  // Colour codes do not count towards the limit: with 2, the three letters a, b and c come back
  // with both codes in place.
  EXPECT_EQ(Lua("result = HUD.ColorSubstr('#1ab#2cd', 2)"), "#1ab#2c");
  // The text is long enough to show that a result of 3,000 characters is not cut short.
  EXPECT_EQ(Lua("result = HUD.StripColorInfo(string.rep('x', 3000) .. '#1') == string.rep('x', 3000)"),
            "true");
  Lua("HUD.DrawBorder() HUD.DrawBossHealth(50)");  // no border or gauge textures: nothing
}

TEST_F(HudLibraryTest, WithoutAHudTheDrawingAndMeasuringFunctionsAnswerNothing) {
  SetScriptHud(nullptr);
  // select('#') counts the values returned, so "0" means none at all, which tostring alone could
  // not tell from a nil.
  EXPECT_EQ(Lua("result = select('#', HUD.GetTextWidth('abc'))"), "0");
  EXPECT_EQ(Lua("result = select('#', HUD.GetTransparency())"), "0");
  EXPECT_EQ(Lua("result = select('#', HUD.PrepareString('a'))"), "0");
  // Stripping colour codes works on the text alone, so it still answers without a HUD, and the two
  // drawing calls before it raise no error.
  EXPECT_EQ(Lua("HUD.PrintXY(0, 0, 'x') HUD.DrawQuad() result = HUD.StripColorInfo('#1a')"), "a");
}

}  // namespace
}  // namespace hudtest
