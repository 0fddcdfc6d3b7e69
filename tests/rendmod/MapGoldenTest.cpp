// The level map through the OpenGL module, with the wheel turned to the
// third level: the chosen level's picture through the background's clear
// window, the background, the information box (chapter, level and title),
// the card, pentagram and crystal buttons, the five chapter keys (the
// first chosen, the second holding levels, the rest empty), the ring of
// level buttons with a question mark for the level not yet open, the
// wheel's window turned by two steps round its pivot onto the third
// level's button, and the cursor, against a golden image
// (rendered once, looked at, checked in; VEX_WRITE_GOLDENS=1 writes it
// again).
#include <string>

#include "tests/rendmod/GlTestSupport.h"
#include "tests/rendmod/UiGoldenRig.h"
#include "ui/map/MapSelectScreen.h"

namespace {

constexpr int kMapTolerance = 8;
constexpr double kMapAllowedOff = 0.005;

using goldenpictures::Arrow;
using goldenpictures::Framed;

const char kMapScripts[] =
    "Game = { Difficulty = 1 } "
    "TXT = { Menu = { Chapter = 'Chapter', Level = 'Level', SelectLevel = 'Choose a level', "
    "  SelectChapter = 'Choose a chapter', LevelNotAvailable = 'Not yet', "
    "  GoToBlackBoard = 'Cards', GoToMainMenu = 'Menu', PlayLevel = 'Sign' } } "
    "function Levels_FillMap() "
    "  VMENU.AddLevelToMap(0, 'one', 'The First', 'HUD/pic1', '', 1, 2) "
    "  VMENU.AddLevelToMap(0, 'two', 'The Second', 'HUD/pic2', '', 2, 2) "
    "  VMENU.AddLevelToMap(0, 'three', 'The Third', 'HUD/pic3', '', 3, 1) "
    "  VMENU.AddLevelToMap(0, 'four', 'The Fourth', 'HUD/pic1', '', 4, 0) "
    "  VMENU.AddLevelToMap(1, 'five', 'The Fifth', 'HUD/pic2', '', 5, 0) "
    "end ";

// The map's background: a 64 x 48 parchment with the window the level's
// picture shows through (layout 370, 140, 256 x 192) clear.
std::string Background() {
  testimage::Tga tga;
  tga.width = 64;
  tga.height = 48;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool window = x >= 370 * 64 / 1024 && x < 626 * 64 / 1024 && y >= 140 * 48 / 768 &&
                          y < 332 * 48 / 768;
      tga.texels.push_back(window ? 0u : (x + y) % 8 == 0 ? 0xFF6A5238u : 0xFF7A6248u);
    }
  return testimage::TgaFile(tga);
}

// The wheel's window: a w x w frame, 6 texels wide, clear inside.
std::string Window(int w, uint32_t edge) {
  testimage::Tga tga;
  tga.width = tga.height = w;
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < w; ++x)
      tga.texels.push_back(x < 6 || y < 6 || x >= w - 6 || y >= w - 6 ? edge : 0u);
  return testimage::TgaFile(tga);
}

// A button's three pictures: plain, lit and pressed.
void Button(TempFolder& folder, const std::string& normal, const std::string& lit,
            const std::string& pressed, uint32_t fill) {
  for (const std::string& name : {normal, lit, pressed})
    folder.Write("data/textures/HUD/Map/" + name + ".tga",
                 Framed(56, 56, name == lit ? 0xFFFFFFFFu : fill, 0xFF000000u));
}

TEST_F(GlDeviceTest, TheLevelMapWithItsWheelTurnedMatchesTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  goldenpictures::WriteSansAndSerifFonts(folder);
  std::vector<goldenpictures::NamedPicture> textures = goldenpictures::PanelFrame(0xFFB0A080u);
  textures.insert(textures.end(), {
      {"HUD/Map/Map", Background()},
      {"HUD/Map/okienko", Window(72, 0xFFE0C070u)},
      {"HUD/Map/question", Framed(54, 54, 0xFF707070u, 0xFF303030u)},
      {"HUD/pic1", Framed(256, 192, 0xFF905040u, 0xFFFFFFFFu)},
      {"HUD/pic2", Framed(256, 192, 0xFF406090u, 0xFFFFFFFFu)},
      {"HUD/pic3", Framed(256, 192, 0xFF408050u, 0xFFFFFFFFu)},
      {"HUD/kursor", Arrow()},
  });
  for (const auto& t : textures)
    folder.Write(std::string("data/textures/") + t.name + ".tga", t.picture);
  Button(folder, "karta_czysta", "karta_swiec", "karta_wcisnieta", 0xFFC0A880u);
  Button(folder, "pentagra_czysty", "pentagra_swiec", "pentagra_wcisniety", 0xFF902828u);
  Button(folder, "krysztal_zgaszony", "krysztal_swiecacy", "krysztal_wcisniety", 0xFF4070A0u);
  // Level buttons: plain ones of rising brightness (so their order shows),
  // open ones yellow; chapter keys: plain grey, red, pressed dark.
  for (int n = 1; n <= MapSelectScreen::kButtons; ++n) {
    const uint32_t grey = uint32_t(60 + 25 * n);
    const std::string name = "data/textures/HUD/Map/cyferka" + std::to_string(n);
    folder.Write(name + "_normalna.tga",
                 Framed(54, 54, 0xFF000000u | grey << 16 | grey << 8 | grey, 0xFF000000u));
    folder.Write(name + "_czysta.tga", Framed(54, 54, 0xFFE0D040u, 0xFF000000u));
  }
  for (int k = 1; k <= MapSelectScreen::kChapters; ++k) {
    const std::string name = "data/textures/HUD/Map/klawisz" + std::to_string(k);
    folder.Write(name + "_czysty.tga", Framed(40, 40, 0xFF909090u, 0xFF000000u));
    folder.Write(name + "_czysty_czerwony.tga", Framed(40, 40, 0xFFC03020u, 0xFF000000u));
    folder.Write(name + "_wcisniety.tga", Framed(40, 40, 0xFF505050u, 0xFF000000u));
    folder.Write(name + "_wcisniety_czerwony.tga", Framed(40, 40, 0xFF802010u, 0xFF000000u));
  }
  {
    UiGoldenRig rig(device, folder.Path() + "/data/", kMapScripts);
    ASSERT_TRUE(rig.Ready());
    MapSelectScreen map;
    MapSelectScreen* previousMap = SetMapScreen(&map);
    map.Activate(true);
    ASSERT_EQ(map.GetLevelCount(0), 4);
    ASSERT_NE(map.GetBackground(), nullptr);
    ASSERT_TRUE(map.SetCurrLevel(2, 0));
    EXPECT_FLOAT_EQ(map.GetAngle(), 2 * MapSelectScreen::kStep);
    // The mouse below the buttons, away from the information box (layout
    // 600, 700 on a 640 x 480 view).
    rig.input->SetMousePosition(600 * 640 / 1024, 700 * 480 / 768);
    Viewport viewport;
    viewport.Resize(640, 480);
    viewport.clearColor = 0xFF000000u;
    map.Render();
    ASSERT_TRUE(device->BeginFrame(&viewport));
    map.Render();
    device->EndFrame();
    EXPECT_EQ(map.GetCurrLevel(), 2);
    map.Activate(false);
    SetMapScreen(previousMap);
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
  const PngImage picture = Picture();
  ASSERT_EQ(picture.width, 640);

  VEX_EXPECT_GOLDEN(picture, "level_map", kMapTolerance, kMapAllowedOff);
}

}  // namespace
