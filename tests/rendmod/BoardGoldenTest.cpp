// The card board through the OpenGL module: its background, cards in both
// collections and on both active rows, the description panel of the card
// under the mouse (an active one: what selling brings), the crystal
// button, the money counter at 1234 (digits of rising brightness, so their
// order shows) and the cursor, against a golden image (rendered once,
// looked at, checked in; VEX_WRITE_GOLDENS=1 writes it again).
#include <cstdlib>
#include <fstream>

#include "tests/rendmod/GlTestSupport.h"
#include "tests/rendmod/UiGoldenRig.h"
#include "ui/board/MagicBoard.h"

namespace {

constexpr int kBoardTolerance = 8;
constexpr double kBoardAllowedOff = 0.005;

using goldenpictures::Arrow;
using goldenpictures::Framed;

const char kBoardScripts[] =
    "Game = { PlayerMoney = 1234 } "
    "TXT = { Board = { Cost = 'Cost', Withdrawal = 'Selling brings', "
    "  AfterWithdrawal = 'Gold after selling', ExitToTheMap = 'Leave' } } "
    "MagicBoard = {} "
    "local function Layout(group, count, y, x0) "
    "  MBOARD.SetupSlots(group, count, y, 60, 84, 0, y) "
    "  for i = 0, count - 1 do MBOARD.SetSlotPosition(group, i, x0 + 70 * i) end "
    "end "
    "function MagicBoard:Setup() "
    "  Layout(0, 6, 60, 60) Layout(1, 12, 320, 60) Layout(2, 2, 460, 620) "
    "  Layout(3, 3, 600, 620) "
    "  MBOARD.AddCard(1, 'Swiftness', 'HUD/silver', 'You run faster.\\\\nFor one level.', 300, "
    "    true, true, '') "
    "  for i = 1, 3 do MBOARD.AddCard(1, 'Silver', 'HUD/silver', '', 100, true, false, '') end "
    "  for i = 1, 5 do MBOARD.AddCard(2, 'Gold', 'HUD/gold', '', 100, true, i == 2, '') end "
    "end ";

TEST_F(GlDeviceTest, TheCardBoardMatchesTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  goldenpictures::WriteSansAndSerifFonts(folder);
  std::vector<goldenpictures::NamedPicture> textures = goldenpictures::PanelFrame(0xFFB0A080u);
  textures.insert(textures.end(), {
      {"HUD/Board/board", Framed(16, 16, 0xFF302028u, 0xFF504048u)},
      {"HUD/Board/krysztal_board_czysty", Framed(64, 64, 0xFF4070A0u, 0xFFA0C0E0u)},
      {"HUD/Board/krysztal_board_swiec", Framed(64, 64, 0xFF80B0E0u, 0xFFFFFFFFu)},
      {"HUD/Board/krysztal_board_wcisniety", Framed(64, 64, 0xFF203850u, 0xFFFFFFFFu)},
      {"HUD/silver", Framed(40, 56, 0xFFB8B8C8u, 0xFF606070u)},
      {"HUD/gold", Framed(40, 56, 0xFFE0B040u, 0xFF806020u)},
      {"HUD/kursor", Arrow()},
      {"HUD/border/tlo_paski", Framed(8, 8, 0xFF283848u, 0xFF283848u)},
  });
  for (const auto& t : textures)
    folder.Write(std::string("data/textures/") + t.name + ".tga", t.picture);
  for (int digit = 0; digit < 10; ++digit) {
    const uint32_t grey = uint32_t(40 + 20 * digit);
    folder.Write("data/textures/HUD/Board/cyferki/" + std::to_string(digit) + ".tga",
                 Framed(26, 36, 0xFF000000u | grey << 16 | grey << 8 | grey, 0xFFFFD060u));
  }
  {
    UiGoldenRig rig(device, folder.Path() + "/data/", kBoardScripts);
    ASSERT_TRUE(rig.Ready());
    MagicBoard board;
    MagicBoard* previousBoard = SetCardBoard(&board);
    board.Activate(true);
    EXPECT_TRUE(board.IsCardInSlot(MagicBoard::kSilverActive, 0));
    EXPECT_TRUE(board.IsCardInSlot(MagicBoard::kGoldActive, 0));
    // The mouse on the active silver card (layout 650, 500 on a 640 x 480
    // view).
    rig.input->SetMousePosition(650 * 640 / 1024, 500 * 480 / 768);
    Viewport viewport;
    viewport.Resize(640, 480);
    viewport.clearColor = 0xFF000000u;
    board.Render();
    ASSERT_TRUE(device->BeginFrame(&viewport));
    board.Render();
    device->EndFrame();
    EXPECT_EQ(board.GetShownCash(), 1234u);
    board.Activate(false);
    SetCardBoard(previousBoard);
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
  const PngImage picture = Picture();
  ASSERT_EQ(picture.width, 640);

  VEX_EXPECT_GOLDEN(picture, "card_board", kBoardTolerance, kBoardAllowedOff);
}

}  // namespace
