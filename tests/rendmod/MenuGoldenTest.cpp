// A page of the main menu through the OpenGL module: a background, a title,
// text buttons (one on a plate, one disabled, one under the mouse with its
// help line), a static text wrapped in its rectangle and the menu's cursor,
// against a golden image (rendered once, looked at, checked in;
// VEX_WRITE_GOLDENS=1 writes it again).
#include <cstdlib>
#include <fstream>

#include "core/system/driver/SystemDriver.h"
#include "input/device/DIInputSystem.h"
#include "tests/rendmod/GlTestSupport.h"
#include "tests/rendmod/UiGoldenRig.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ImageFiles.h"
#include "ui/menu/VexMenu.h"

namespace {

// Passed to Near for each pixel below, so small differences in rasterising do not count as a
// mismatch.
constexpr int kMenuTolerance = 8;
// The share of pixels that may still differ: 0.005 of 640 x 480 is 1536 pixels, so 1536 pass and
// 1537 fail.
constexpr double kMenuAllowedOff = 0.005;

// An image file in two flat colours: with h = 8, rows 0 to 3 take top and rows 4 to 7 take bottom.
// An odd height gives the extra row to bottom.
std::string Solid(int w, int h, uint32_t top, uint32_t bottom) {
  testimage::Tga tga;
  tga.width = w;
  tga.height = h;
  for (int y = 0; y < h; ++y) {
    const uint32_t c = y < h / 2 ? top : bottom;
    for (int x = 0; x < w; ++x) tga.texels.push_back(c);
  }
  return testimage::TgaFile(tga);
}

using goldenpictures::Arrow;

TEST_F(GlDeviceTest, AMenuPageMatchesTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  // The items below ask for "arial"; the machine's DejaVu Sans is stored under that name, so the
  // golden image depends on that font being installed.
  folder.Write("data/fonts/arial.ttf",
               TempFolder::Read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  folder.Write("data/textures/HUD/back.tga", Solid(8, 8, 0xFF182838u, 0xFF102010u));
  // The three steel pieces serve the plate that items[0] takes with SetBackground("steel"). The
  // outer two share one size and colours, the middle one is wider and darker.
  folder.Write("data/textures/HUD/blachy_menu/steel_lewa.tga", Solid(8, 32, 0xFF8090A0u, 0xFF506070u));
  folder.Write("data/textures/HUD/blachy_menu/steel_centrum.tga",
               Solid(16, 32, 0xFF607080u, 0xFF405060u));
  folder.Write("data/textures/HUD/blachy_menu/steel_prawa.tga", Solid(8, 32, 0xFF8090A0u, 0xFF506070u));
  folder.Write("data/textures/HUD/kursor.tga", Arrow());
  {
    // The rig lives in this inner block, so it is gone before the recorded messages are read, and
    // a message logged while it closes fails the test too.
    UiGoldenRig rig(device, folder.Path() + "/data/",
                    "Game = {} function Game:ApplySettings() end VexMenu = {} "
                    "function VexMenu:ActivateScreen() end function VexMenu:OpenMenu() end");
    ASSERT_TRUE(rig.Ready());
    VexMenu& menu = *rig.menu;
    DIInputSystem& input = *rig.input;
    menu.Activate(true);
    menu.SetMenuWidth(500);
    menu.SetBackground("HUD/back", kMenuBGTexture);
    const uint32_t normal = 0xFFE0E0E0u, grey = 0xFF707070u, lit = 0xFFFFBA7Au,
                   help = 0xFFB0D0FFu;
    MenuItem* title = menu.AddStaticText("Title", "Vexador");
    title->SetBigFont("arial", 44);
    title->SetColors(0xFFFFD060u, grey, lit, help);
    title->SetPosition(-1, 60);
    // The help text of Options holds a backslash followed by the letter n, two characters and not
    // a line break.
    MenuItem* items[3] = {menu.AddTextButton("New", "New game", "Start from the beginning"),
                          menu.AddTextButton("Options", "Options", "Sound, video\\nand keys"),
                          menu.AddTextButton("Quit", "Quit", "")};
    for (int i = 0; i < 3; ++i) {
      items[i]->SetBigFont("arial", 30);
      items[i]->SetSmallFont("arial", 18);
      items[i]->SetColors(normal, grey, lit, help);
      // The rows stand at 170, 240 and 310.
      items[i]->SetPosition(-1, 170 + 70 * i);
      items[i]->DrawShadow(true);
    }
    items[0]->SetBackground("steel");
    items[2]->Disable();
    MenuItem* note = menu.AddStaticText("Note", "A page made by the engine's own calls, "
                                                "wrapped in its rectangle.");
    note->SetBigFont("arial", 16);
    note->SetColors(0xFFC0C0C0u, grey, lit, help);
    // The bottom edge, 700, lies beyond the 480 rows of the viewport: these are the menu's layout
    // units, not window pixels.
    RECT box{60, 560, 360, 700};
    // The cast is unchecked and holds because note came from AddStaticText.
    static_cast<MenuItemStaticText*>(note)->SetRect(&box);

    Viewport viewport;
    viewport.Resize(640, 480);
    viewport.clearColor = 0xFF000000u;
    menu.Render();  // the first frame lays the page out
    // The pixel position is asked for only after the first render has laid the items out; the
    // offset puts the mouse inside the button and not on its corner.
    input.SetMousePosition(items[1]->GetPixelX() + 12, items[1]->GetPixelY() + 8);
    ASSERT_TRUE(device->BeginFrame(&viewport));
    menu.Render();
    device->EndFrame();
    // Checked apart from the picture, so a missed hover is reported by name and not just as
    // differing pixels.
    EXPECT_TRUE(items[1]->UnderMouse());
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
  const PngImage picture = Picture();
  ASSERT_EQ(picture.width, 640);

  const std::string golden = std::string(VEX_SOURCE_DIR) + "/tests/rendmod/golden/menu_page.png";
  // Only the variable's presence counts, so even VEX_WRITE_GOLDENS=0 writes the image. The skip
  // then leaves the test before any comparison.
  if (std::getenv("VEX_WRITE_GOLDENS")) {
    std::ofstream(golden, std::ios::binary) << PngImage::Encode(picture);
    GTEST_SKIP() << "wrote " << golden;
  }
  PngImage expected;
  ASSERT_TRUE(PngImage::Decode(TempFolder::Read(golden), expected)) << "no golden " << golden;
  // Both sizes must agree before the loop, which reads the two pictures at the same coordinates.
  ASSERT_EQ(expected.width, picture.width);
  ASSERT_EQ(expected.height, picture.height);
  int off = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      off += !Near(Rgb(picture, x, y), Rgb(expected, x, y), kMenuTolerance);
  if (off > int(kMenuAllowedOff * picture.width * picture.height)) {
    // The picture goes to the working directory, so a failing run leaves the checked-in golden
    // untouched.
    std::ofstream("menu_page.got.png", std::ios::binary) << PngImage::Encode(picture);
    ADD_FAILURE() << off << " pixels differ from " << golden << "; the picture is menu_page.got.png";
  }
}

}  // namespace
