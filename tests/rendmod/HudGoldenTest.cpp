// The HUD through the OpenGL module: text in the default and the console
// font with colour codes, quads, an outline and a turned quad over a
// cleared frame, against a golden image (rendered once, looked at, checked
// in; VEX_WRITE_GOLDENS=1 writes it again). The fonts are Debian's DejaVu
// package under the names the HUD asks for.
#include <cstdlib>
#include <fstream>

#include "render/materials/MaterialSystem.h"
#include "tests/rendmod/GlTestSupport.h"
#include "ui/hud/HUD.h"

namespace {

constexpr int kHudTolerance = 8;
constexpr double kHudAllowedOff = 0.005;

TEST_F(GlDeviceTest, HudTextAndPrimitivesMatchTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  folder.Write("data/fonts/arial.ttf",
               TempFolder::Read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  folder.Write("data/fonts/courbd.ttf",
               TempFolder::Read("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"));
  SetDataFolder((folder.Path() + "/data/").c_str());
  ScreenVertex::FX = 640.0f;
  ScreenVertex::FY = 480.0f;
  {
    MaterialSystem materials(device);
    materials.Init();
    HUD hud;
    ASSERT_EQ(hud.Init(device, &materials), 1);
    Viewport viewport;
    viewport.Resize(640, 480);
    viewport.clearColor = 0xFF203040u;
    ASSERT_TRUE(device->BeginFrame(&viewport));

    hud.DrawQuad(nullptr, 20, 20, 600, 120, 0xC0102030u);
    hud.DrawRect(20, 20, 620, 140, 0xFFFFE080u);
    POINT pivot;
    pivot.x = 540;
    pivot.y = 360;
    hud.DrawQuadRotated(nullptr, 0, 360, 120, 30, 0.5f, pivot, 0xFF40C0FFu);
    hud.DrawQuad(nullptr, 40, 300, 160, 120, 0x8000FF00u);
    hud.DrawQuad(nullptr, 120, 340, 160, 120, 0x80FF0000u);

    hud.Print(40, 40, "Tick 1234", 0xFFFFFFFFu);
    hud.Print(41, 61, "#0Vexador #8sample #4game #bon #dthe #9HUD", 0xFF000000u);
    hud.Print(40, 60, "#0Vexador #8sample #4game #bon #dthe #9HUD", 0xFFFFFFFFu);
    hud.SetFont("courbd", 20);
    hud.Print(40, 90, "> console_", 0xFFFFBA7Au);
    hud.SetFont("arial", 30);
    hud.Print(40, 180, "Large #9red#0 and gold", 0xFFE0E0E0u);
    RECT box{350, 300, 600, 440};
    hud.SetFont(0);
    hud.Print(box, "centred", 0xFFFFFFFFu);
    device->EndFrame();
  }
  ScreenVertex::FX = 0.0f;
  ScreenVertex::FY = 0.0f;
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
  const PngImage picture = Picture();
  ASSERT_EQ(picture.width, 640);

  VEX_EXPECT_GOLDEN(picture, "hud_text", kHudTolerance, kHudAllowedOff);
}

}  // namespace
