// The HUD's side of the view's frame: the frame seam every view uses by
// default, over a graphics device on the null renderer module whose HUD
// started (the fonts in its data folder) or did not (no fonts).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/files/DataPath.h"
#include "core/system/window/MessageHandler.h"
#include "input/system/InputLinks.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "rendmod/null/NullRenderDevice.h"
#include "scene/view/FrameSeams.h"
#include "system/seams/EngineSeams.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/NullDeviceLogging.h"
#include "tests/support/NullModulePath.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/hud/HudFixture.h"
#include "ui/board/MagicBoard.h"
#include "ui/hud/HudLink.h"
#include "ui/scoreboard/MPStatsBoard.h"

namespace {

// Runs the frame seam and the interface seam over a real graphics device on the null module and
// judges them by the draw calls the module logs. SetUp only picks the module and looks up its
// record function; each test then calls Start, because the fonts must be in the data folder before
// the device starts for it to have a HUD. Start leaves a frame open and the log empty, so a test
// counts its own calls alone. The tests reach the HUD, the card board and the scoreboard through
// the device and compare what they hold with what the seams answer.
class HudFrameSeam : public ::testing::Test {
 protected:
  // The null device logs its calls for the test to read.
  NullDeviceLogging logging;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("VEX_REGISTRY_INI", (folder / "registry.ini").c_str(), 1);
    SetDataFolder((folder.Path() + "/data/").c_str());
    ClearWindowMessages();
    SetRenderModule(kNullModule);
    // The test needs a handle of its own for dlsym. Opening a library that is already loaded gives
    // the same copy, so the lookup sees the records of the devices made from this path.
    module = dlopen(kNullModule, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    recordOf = reinterpret_cast<NullDeviceRecordOfFunc>(dlsym(module, kNullDeviceRecordOfExport));
  }
  void TearDown() override {
    // The device goes before the module is closed, since its code lives in there. The pointer is
    // null when a test has deleted the device itself, and deleting null does nothing.
    delete graphics;
    dlclose(module);
    SetRenderModule(nullptr);
    SetDataFolder(nullptr);
    unsetenv("VEX_REGISTRY_INI");
    ClearWindowMessages();
  }

  // A graphics device, with the HUD's fonts in the data folder or not, in
  // a frame.
  void Start(bool fonts) {
    // Written before Init below, which is when the HUD looks for its default font. Without these
    // files Init still answers 1, but the device has no HUD.
    if (fonts) {
      folder.Write("data/fonts/arial.ttf", hudtest::ReadWhole(hudtest::kSansFont));
      folder.Write("data/fonts/courbd.ttf", hudtest::ReadWhole(hudtest::kMonoFont));
    }
    graphics = new GraphicsDevice;
    ASSERT_EQ(graphics->Init(1, 0, 0, 0), 1) << RenderModuleError();
    record = recordOf(graphics->device);
    Viewport viewport;
    viewport.Resize(640, 480);
    ASSERT_TRUE(graphics->device->BeginFrame(&viewport));
    // Drops the calls made by starting the device and opening the frame, so that Draws() begins at
    // 0 in each test.
    record->ClearLog();
  }
  int Draws() const {
    int draws = 0;
    // The comparison adds 1 for a draw and 0 for another call, so the sum is the number of draws
    // since the last ClearLog.
    for (const NullCall& call : record->log) draws += call.op == NullOp::Draw;
    return draws;
  }

  // Bound when the fixture is built, before SetUp runs, so it is whatever seam is in place with
  // nothing installed by the test.
  FrameUiSeam& seam = *GetFrameSeams().ui;
  TempFolder folder;
  void* module = nullptr;
  NullDeviceRecordOfFunc recordOf = nullptr;
  GraphicsDevice* graphics = nullptr;
  NullDeviceRecord* record = nullptr;
};

TEST_F(HudFrameSeam, TheFramesTextsAndTheOpenConsoleAreDrawnThroughTheHud) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  EXPECT_EQ(&seam, HudFrameUiSeam()) << "the HUD's seam is every frame's default";
  HUD* hud = HudOf(graphics);
  ASSERT_NE(hud, nullptr);
  EXPECT_TRUE(seam.HasHud(*graphics));

  // A text in a named font leaves the font the scripts chose in place.
  hud->SetFont(0);
  // Compared by address further down, so those checks also need the loaded fonts to stay where
  // they are when courbd is added.
  const GFont* chosen = hud->GetCurrentFont();
  seam.Print(*graphics, "courbd", 20, 3.0f, 30.0f, 0xFFFFFFFFu, "AB\nC");
  // One draw for the whole text, although the line break spreads it over two lines.
  EXPECT_EQ(Draws(), 1);
  EXPECT_EQ(hud->GetCurrentFont(), chosen);
  EXPECT_EQ(hud->GetFontCount(), 2) << "courbd at its screen-scaled size was loaded";
  record->ClearLog();
  // An empty name with size 0 names no font; the text is still drawn and the chosen font still
  // stays.
  seam.Print(*graphics, "", 0, 2.0f, 2.0f, 0xFFFFFFFFu, "statistics");
  EXPECT_EQ(Draws(), 1);
  EXPECT_EQ(hud->GetCurrentFont(), chosen);

  // The console: nothing while closed without messages; its prompt and
  // input line when open.
  record->ClearLog();
  seam.DrawConsole(*graphics);
  EXPECT_EQ(Draws(), 0);
  hud->Console().Activate(true, 0);
  seam.DrawConsole(*graphics);
  EXPECT_GT(Draws(), 0);
}

TEST_F(HudFrameSeam, WithoutAHudTheFrameDrawsNoTextAndNoConsole) {
  ASSERT_NO_FATAL_FAILURE(Start(false));
  EXPECT_EQ(HudOf(graphics), nullptr);
  EXPECT_FALSE(seam.HasHud(*graphics));
  seam.Print(*graphics, "", 0, 2.0f, 2.0f, 0xFFFFFFFFu, "statistics");
  // A null text has to pass through without harm as well; the single count at the end covers all
  // three calls.
  seam.Print(*graphics, "", 0, 2.0f, 2.0f, 0xFFFFFFFFu, nullptr);
  seam.DrawConsole(*graphics);
  EXPECT_EQ(Draws(), 0);
}

TEST_F(HudFrameSeam, TheCardBoardIsTheFramesScreenWhileItIsOpen) {
  testimage::Tga background;
  background.width = background.height = 4;
  background.texels = testimage::Pattern(4, 4);
  // The picture is in place before Start makes the device, so the board can find it whenever it
  // loads its background.
  folder.Write("data/textures/HUD/Board/board.tga", testimage::TgaFile(background));
  ASSERT_NO_FATAL_FAILURE(Start(true));
  MagicBoard* board = BoardOf(graphics);
  ASSERT_NE(board, nullptr);
  InterfaceSeam* ui = UserInterfaceSeam();
  EXPECT_FALSE(ui->IsScreenActive(graphics, GameScreen::MagicBoard));
  EXPECT_EQ(seam.ActiveScreen(*graphics), FrameScreen::None);
  InputReceiver* receiver = GetInputReceiver(kReceiverCardBoard);
  ASSERT_NE(receiver, nullptr) << "the board takes its input slot";

  ui->ActivateScreen(graphics, GameScreen::MagicBoard, true);
  EXPECT_TRUE(board->Active());
  EXPECT_TRUE(ui->IsScreenActive(graphics, GameScreen::MagicBoard));
  EXPECT_FALSE(ui->IsScreenActive(graphics, GameScreen::Menu));
  EXPECT_TRUE(receiver->IsActive());
  EXPECT_EQ(seam.ActiveScreen(*graphics), FrameScreen::MagicBoard);
  // The device's HUD is the scripts' HUD for this one draw. The earlier one is put back before the
  // device is deleted below, so no pointer to a deleted HUD stays behind.
  HUD* previous = SetScriptHud(HudOf(graphics));
  seam.DrawScreen(*graphics, FrameScreen::MagicBoard);
  EXPECT_GT(Draws(), 0) << "its background at least";
  SetScriptHud(previous);

  ui->ActivateScreen(graphics, GameScreen::MagicBoard, false);
  EXPECT_FALSE(receiver->IsActive());
  EXPECT_EQ(seam.ActiveScreen(*graphics), FrameScreen::None);
  delete graphics;
  // Keeps TearDown from deleting the device a second time.
  graphics = nullptr;
  EXPECT_EQ(GetInputReceiver(kReceiverCardBoard), nullptr) << "the slot is given back";
}

TEST_F(HudFrameSeam, TheScoreboardShowsThroughTheSeamsAndTradesItsDemoBlock) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  MPStatsBoard* board = ScoreboardOf(graphics);
  ASSERT_NE(board, nullptr) << "the graphics device holds the board";
  InterfaceSeam* ui = UserInterfaceSeam();
  EXPECT_FALSE(seam.ScoreboardShown(*graphics));
  ui->ActivateScoreboard(graphics, true);
  EXPECT_TRUE(board->IsShown());
  EXPECT_TRUE(seam.ScoreboardShown(*graphics)) << "the frame then runs the scripts' drawing";
  EXPECT_TRUE(ui->IsScoreboardShown(graphics));

  MPStatsPlayer row;
  row.clientNumber = 4;
  row.name = "Anna";
  board->UpdatePlayer(row);
  std::vector<uint8_t> block;
  ASSERT_TRUE(ui->WriteScoreboardBlock(graphics, block));
  EXPECT_EQ(block, board->WriteDemoBlock());
  board->ClearAll();
  // A round trip: the block holds the one row, the board is emptied, and reading the block brings
  // the row back. The answer is the number of bytes used, here the whole block.
  EXPECT_EQ(ui->ReadScoreboardBlock(graphics, block), block.size());
  EXPECT_EQ(board->PlayerCount(), 1);
  // One byte short is enough for the reader to answer 0 instead of a partial count.
  block.pop_back();
  EXPECT_EQ(ui->ReadScoreboardBlock(graphics, block), 0u) << "a cut block";

  ui->ActivateScoreboard(graphics, false);
  EXPECT_FALSE(seam.ScoreboardShown(*graphics));
  std::vector<uint8_t> none;
  // Without a device the seam writes nothing, reads 0 bytes and shows no board.
  EXPECT_FALSE(ui->WriteScoreboardBlock(nullptr, none));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(ui->ReadScoreboardBlock(nullptr, block), 0u);
  EXPECT_FALSE(ui->IsScoreboardShown(nullptr));
}

}  // namespace
