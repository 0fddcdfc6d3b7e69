// The sample game's own pages through the OpenGL module, drawn from what
// the build writes into Data/ beside Bin/ (the sample's textures, fonts and
// scripts): the card board with the description panel of the card under
// the mouse, and the level map with its information box, each panel in the
// sample's own frame (the scoreboard's: ScoreboardGoldenTest.cpp), against
// golden images (rendered once, looked at, checked in; VEX_WRITE_GOLDENS=1
// writes them again).
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/rendmod/GlTestSupport.h"
#include "tests/rendmod/UiGoldenRig.h"
#include "ui/board/MagicBoard.h"
#include "ui/map/MapSelectScreen.h"

namespace {

constexpr int kPageTolerance = 8;
constexpr double kPageAllowedOff = 0.005;

// The sample's scripts the two screens call, as the host loads them.
bool LoadSampleScripts() {
  GScript.DoString("Game = {}");
  for (const char* file : {"text.lua", "board.lua", "campaign.lua"})
    if (!GScript.DoFile((std::string(VEX_SOURCE_DIR) + "/data/lscripts/" + file).c_str()))
      return false;
  return true;
}

// Draws one frame of a screen on a 640 x 480 view, after one frame that
// lets it take the mouse's place.
template <class Screen>
void DrawFrame(RenderDevice* device, Screen& screen) {
  Viewport viewport;
  viewport.Resize(640, 480);
  viewport.clearColor = 0xFF000000u;
  screen.Render();
  ASSERT_TRUE(device->BeginFrame(&viewport));
  screen.Render();
  device->EndFrame();
}

TEST_F(GlDeviceTest, TheSampleCardBoardDrawsItsPanelMatchingTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  {
    UiGoldenRig rig(device, VEX_BIN_DIR "/../Data/", "");
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(LoadSampleScripts());
    MagicBoard board;
    MagicBoard* previousBoard = SetCardBoard(&board);
    board.Activate(true);
    ASSERT_TRUE(board.IsCardInSlot(MagicBoard::kSilverCollection, 0));
    // The mouse on the first silver card (layout 90, 100).
    rig.input->SetMousePosition(90 * 640 / 1024, 100 * 480 / 768);
    DrawFrame(device, board);
    board.Activate(false);
    SetCardBoard(previousBoard);
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
  const PngImage picture = Picture();
  ASSERT_EQ(picture.width, 640);
  VEX_EXPECT_GOLDEN(picture, "sample_card_board", kPageTolerance, kPageAllowedOff);
}

TEST_F(GlDeviceTest, TheSampleLevelMapDrawsItsInformationBoxMatchingTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  {
    UiGoldenRig rig(device, VEX_BIN_DIR "/../Data/", "");
    ASSERT_TRUE(rig.Ready());
    ASSERT_TRUE(LoadSampleScripts());
    MapSelectScreen map;
    MapSelectScreen* previousMap = SetMapScreen(&map);
    map.Activate(true);
    ASSERT_EQ(map.GetLevelCount(0), 2);
    // The mouse below the buttons, away from the information box.
    rig.input->SetMousePosition(600 * 640 / 1024, 700 * 480 / 768);
    DrawFrame(device, map);
    map.Activate(false);
    SetMapScreen(previousMap);
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
  const PngImage picture = Picture();
  ASSERT_EQ(picture.width, 640);
  VEX_EXPECT_GOLDEN(picture, "sample_level_map", kPageTolerance, kPageAllowedOff);
}

}  // namespace
