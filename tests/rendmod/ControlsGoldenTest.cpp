// A menu page holding one of each control through the OpenGL module (tab
// group, checkbox, slider, text field with a coloured name being edited,
// number range and text option, list with a header, its scroller and a
// selected row, colour and character pickers, image option and image
// button, key row and single key setting, save-game slots, the player
// model's place), against a golden image (rendered once, looked at, checked
// in; VEX_WRITE_GOLDENS=1 writes it again).
#include <cmath>
#include <cstdlib>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "input/device/DIInputSystem.h"
#include "tests/rendmod/GlTestSupport.h"
#include "tests/rendmod/UiGoldenRig.h"
#include "tests/support/ImageFiles.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/MenuBorder.h"
#include "ui/menu/controls/MenuCheckbox.h"
#include "ui/menu/controls/MenuImageButton.h"
#include "ui/menu/controls/MenuKeyBinding.h"
#include "ui/menu/controls/MenuList.h"
#include "ui/menu/controls/MenuLoadSave.h"
#include "ui/menu/controls/MenuOptions.h"
#include "ui/menu/controls/MenuPickers.h"
#include "ui/menu/controls/MenuPlayerModel.h"
#include "ui/menu/controls/MenuSlider.h"
#include "ui/menu/controls/MenuTextEdit.h"

namespace {

constexpr int kControlsTolerance = 8;
constexpr double kControlsAllowedOff = 0.005;

using goldenpictures::Framed;

// Stripes across: two rows of each colour.
std::string Stripes(uint32_t a, uint32_t b) {
  // The list holds 64 texels, pushed row by row to match the 8 by 8 size set here; a change of
  // either bound has to change both.
  testimage::Tga tga;
  tga.width = tga.height = 8;
  // Halving y pairs the rows: 0 and 1 give 0 and take b, 2 and 3 give 1 and take a, so the second
  // colour is the one on top.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) tga.texels.push_back((y / 2) % 2 ? a : b);
  return testimage::TgaFile(tga);
}

// A triangle pointing down (the scroller turns it for its up arrow) or left
// (the slider mirrors it for its right arrow).
std::string Arrow(int w, int h, bool down) {
  // Both sides must be at least 2, since the slope along the arrow divides by h - 1 or w - 1.
  testimage::Tga tga;
  tga.width = w;
  tga.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Along the arrow a from its base, across it b from its middle.
      const float a = down ? float(y) / float(h - 1) : 1.0f - float(x) / float(w - 1);
      // Base and tip, worked for 12 by 12 pointing down: in row 0 a is 0 and b at most 5.5 / 6, so
      // the whole row is lit; in row 10 only the middle two texels pass (0.083 against 0.091); row
      // 11 stays empty, as b never gets down to 0 with an even width.
      const float b = down ? std::abs(float(x) - float(w - 1) / 2.0f) / (float(w) / 2.0f)
                           : std::abs(float(y) - float(h - 1) / 2.0f) / (float(h) / 2.0f);
      // Outside the triangle the texel is 0, alpha included, so only the arrow itself has any
      // opacity.
      tga.texels.push_back(b <= 1.0f - a ? 0xFFD0D0D0u : 0u);
    }
  return testimage::TgaFile(tga);
}

TEST_F(GlDeviceTest, APageOfEveryControlMatchesTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  // A fatal failure inside Open() only leaves Open(); the wrapper makes it end the test too,
  // before a device that did not open is used.
  ASSERT_NO_FATAL_FAILURE(Open());
  // DejaVu Sans stands under the name "arial", which the style helper below asks for, so the
  // golden image's text depends on this system font.
  folder.Write("data/fonts/arial.ttf",
               TempFolder::Read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  const uint32_t rim = 0xFFB0A080u;
  std::vector<goldenpictures::NamedPicture> textures = goldenpictures::PanelFrame(rim);
  // The controls with several states get a different picture for each (checked and empty box, the
  // play button's three), so a wrong state shows up as a wrong colour.
  textures.insert(textures.end(), {
      {"HUD/back", Framed(8, 8, 0xFF101820u, 0xFF101820u)},
      {"HUD/border/tlo_paski", Stripes(0xFF283848u, 0xFF203040u)},
      {"HUD/border/tlo_paski_ciemne", Stripes(0xFF141C24u, 0xFF10161Cu)},
      {"HUD/border/strzalka_mala", Arrow(12, 12, true)},
      {"HUD/border/dzwigienka_mala", Framed(12, 18, 0xFF8098B0u, 0xFFE0E0E0u)},
      {"HUD/border/kreska_mala", Framed(12, 4, 0xFF405060u, 0xFF405060u)},
      {"HUD/border/strzalka_duza", Arrow(16, 20, false)},
      {"HUD/border/dzwigienka_duza", Framed(18, 28, 0xFF8098B0u, 0xFFE0E0E0u)},
      {"HUD/border/kreska_duza", Framed(8, 6, 0xFF506070u, 0xFF304050u)},
      {"HUD/ikonki/checkbox_zaznaczony", Framed(20, 20, 0xFF60C060u, 0xFFE0E0E0u)},
      {"HUD/ikonki/checkbox_pusty", Framed(20, 20, 0xFF202020u, 0xFFE0E0E0u)},
      {"HUD/cross1", Framed(24, 24, 0x00000000u, 0xFFFFFFFFu)},
      {"HUD/cross2", Framed(24, 24, 0xFFFFFFFFu, 0xFFFFFFFFu)},
      {"HUD/play_normal", Framed(96, 40, 0xFF304060u, 0xFF8090B0u)},
      {"HUD/play_lit", Framed(96, 40, 0xFF5070A0u, 0xFFFFFFFFu)},
      {"HUD/play_down", Framed(96, 40, 0xFF203040u, 0xFFFFFFFFu)},
  });
  for (const auto& t : textures)
    folder.Write(std::string("data/textures/") + t.name + ".tga", t.picture);
  {
    // The scripts are stubs for what the menu may call. RenderPlayerModel draws nothing and counts
    // its calls in the global "models", which starts as nil and so is read as 0 the first time.
    // The rig lives only in this block and is gone before the recorded messages are checked, so
    // those from its teardown count as well.
    UiGoldenRig rig(
        device, folder.Path() + "/data/",
        "Game = {} function Game:ApplySettings() end VexMenu = {} "
        "function VexMenu:ActivateScreen() end function VexMenu:OpenMenu() end "
        "function VexMenu:RenderPlayerModel(name) models = (models or 0) + 1 end "
        "function VexMenu:ReleasePlayerModel(name) end "
        "TXT = {None = '-', Menu = {AutoPrefix = '[auto]', CheckptPrefix = '[checkpoint]', "
        "QuickPrefix = '[quick]'}}");
    ASSERT_TRUE(rig.Ready());
    VexMenu& menu = *rig.menu;
    DIInputSystem& input = *rig.input;
    menu.Activate(true);
    // No cursor picture is among the textures above, so the pointer is hidden; its position still
    // decides which control the click below reaches.
    menu.ShowMouse(false);
    menu.SetMenuWidth(900);
    menu.SetTopPos(560);
    menu.SetBackground("HUD/back", kMenuBGTexture);
    const uint32_t normal = 0xFFE0E0E0u, grey = 0xFF8A8A8Au, lit = 0xFFFFBA7Au,
                   help = 0xFFB0D0FFu;
    // Hands back the item it was given as a plain MenuItem, so calls can be chained. The casts
    // around it are unchecked and must name the type that the Add call really made.
    auto style = [&](MenuItem* item, int size) {
      item->SetBigFont("arial", size);
      item->SetSmallFont("arial", 14);
      item->SetColors(normal, grey, lit, help);
      return item;
    };

    MenuItemTabGroup* tabs = menu.AddTabGroup("tabs");
    tabs->SetSize(460, 300);
    tabs->SetAlign(kAlignLeft);
    // Positions are in the menu's layout, not in pixels of the 640 by 480 picture: some below
    // reach 900 across and 660 down.
    tabs->SetPosition(40, 40);

    auto* box =
        static_cast<MenuItemCheckbox*>(style(menu.AddCheckbox("box", "Invert mouse", ""), 20));
    box->SetChecked(true);
    box->SetPosition(70, 110);
    auto* slider = static_cast<MenuItemSlider*>(
        style(menu.AddSlider("volume", "Volume", "", 0, 100, true, 65, 220, 400), 20));
    slider->SetPosition(70, 150);
    auto* name = static_cast<MenuItemTextEdit*>(
        style(menu.AddTextEdit("PlayerName", "Name", "", 16, "#4Vex#2ador"), 20));
    name->SetPosition(70, 200);
    style(menu.AddNumRange("bots", "Bots", "", 0, 8, 4), 20)->SetPosition(70, 245);
    style(menu.AddTextButtonEx("detail", "Detail", "", "High"), 20)->SetPosition(70, 290);

    auto* list = static_cast<MenuItemList*>(style(menu.AddList("maps", true), 18));
    list->SetBorderWidth(420);
    list->SetPosition(580, 80);
    // Seven rows go in under this cap to bring out the scroller; a higher cap or fewer rows could
    // take it out of the golden image.
    list->SetMaxHeight(130);
    for (const char* row : {"Map", "tworooms", "hall", "store", "yard", "tower", "cellar"})
      list->AddItem(row, nullptr);
    list->SetSelectedIndex(2);

    style(menu.AddColorPicker("ColorPicker", "", ""), 20)->SetPosition(40, 380);
    auto* chars =
        static_cast<MenuItemCharPicker*>(style(menu.AddCharPicker("CharPicker", "", ""), 14));
    chars->SetPosition(40, 440);
    chars->SetTextColour(TextColorTable[2]);

    auto* cross = static_cast<MenuItemImageButtonEx*>(menu.AddImageButtonEx("cross", "", "", 1));
    // One picture has a clear colour and the other is white throughout, so the golden image tells
    // which of the two is shown.
    cross->AddImage("HUD/cross1");
    cross->AddImage("HUD/cross2");
    cross->SetPosition(700, 400);
    auto* play = static_cast<MenuItemImageButton*>(
        style(menu.AddImageButton("play", "Play", "", "HUD/play_normal", "HUD/play_lit",
                                  "HUD/play_down"),
              20));
    play->SetPosition(800, 370);
    // The only control here that is given no position: where it lands is left to the menu.
    auto* key = static_cast<MenuItemKeyControl*>(
        style(menu.AddKeyControl("jump", "Jump", "", "", "Space", "None", "Space", "None"), 18));
    key->SetKeyItemIndex(1);
    style(menu.AddSimpleKeyConf("chat", "T", "T", 1), 18)->SetPosition(720, 470);

    auto* slots = static_cast<MenuItemLoadSave*>(style(menu.AddLoadSave("slots", false), 16));
    slots->SetPosition(60, 660);
    slots->SetMaxHeight(50);
    slots->AddSlot("slot0", "[checkpoint] Hall", "Level 1", "12:00", "1");
    // A slot with no texts beside the filled one, so both looks are in the picture.
    slots->AddSlot("empty", "", "", "", "");
    menu.AddPlayerModel("Model")->SetPosition(900, 300);

    Viewport viewport;
    viewport.Resize(640, 480);
    viewport.clearColor = 0xFF000000u;
    menu.Render();  // the first frame lays the page out
    // The pixel position is asked for only after the layout frame; 3 pixels in from the corner
    // puts the mouse inside the field rather than on its edge.
    input.SetMousePosition(name->GetPixelX() + 3, name->GetPixelY() + 3);
    menu.Render();
    // The qualified name calls MenuScreen's own SendEvent, even if VexMenu overrides it.
    menu.MenuScreen::SendEvent(kMenuRelease, 1, nullptr);  // the name is being edited
    ASSERT_TRUE(name->IsInEditMode());
    // Takes the mouse off the name field again before the frame that is kept.
    input.SetMousePosition(0, 0);
    ASSERT_TRUE(device->BeginFrame(&viewport));
    menu.Render();
    device->EndFrame();
    GScript.DoString("drawnModels = models");
    // One call for each Render: the layout frame, the one with the mouse on the name, and the one
    // between BeginFrame and EndFrame. Another Render above changes this number.
    EXPECT_EQ(GScript.Globals()["drawnModels"].GetInt(), 3) << "the scripts drew the model";
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
  const PngImage picture = Picture();
  ASSERT_EQ(picture.width, 640);

  VEX_EXPECT_GOLDEN(picture, "menu_controls", kControlsTolerance, kControlsAllowedOff);
}

}  // namespace
