// The sample game's card board (data/lscripts/board.lua with its texts in
// text.lua) on the board fixture: the scripts lay out the slots and add
// the cards, a purchase is read back as the card's status when the player
// leaves, the money is written back, and the next opening puts the bought
// card on its row again.
#include <gtest/gtest.h>

#include "tests/ui/board/BoardFixture.h"

namespace {

class SampleBoardTest : public boardtest::BoardTest {
 public:
  void SetUp() override {
    BoardTest::SetUp();
    GScript.DoString("MagicBoard = nil Game.PlayerMoney = nil");
    ASSERT_TRUE(GScript.DoFile(VEX_SOURCE_DIR "/data/lscripts/text.lua"));
    ASSERT_TRUE(GScript.DoFile(VEX_SOURCE_DIR "/data/lscripts/board.lua"));
  }
};

TEST_F(SampleBoardTest, APurchaseStaysOnItsRowFromOneOpeningToTheNext) {
  Open();
  for (int slot = 0; slot < 4; ++slot) EXPECT_TRUE(board->IsCardInSlot(0, slot)) << slot;
  EXPECT_FALSE(board->IsCardInSlot(0, 4));
  for (int slot = 0; slot < 11; ++slot) EXPECT_TRUE(board->IsCardInSlot(1, slot)) << slot;
  ASSERT_NE(board->PoolCard(2, 10), nullptr);
  EXPECT_TRUE(board->PoolCard(2, 10)->IsDivine());
  EXPECT_EQ(board->PoolCard(1, 0)->name, String("Swiftness"));
  EXPECT_EQ(board->GetCash(), 1000u);

  Drag(0, 0, 2, 0);
  EXPECT_EQ(board->GetCash(), 700u);
  ASSERT_TRUE(board->SendEvent(kMenuRelease, 27, nullptr));
  const String leave = input->GetLuaToDo();
  EXPECT_EQ(leave, String("MagicBoard_UpdateCardsStatus(); VMENU.SwitchToMap()"));
  GScript.DoString("ok, failure = pcall(function() %s end)", MenuText(leave));
  EXPECT_TRUE(GScript.Globals()["ok"].GetBool()) << GScript.Globals()["failure"].GetString();
  board->Activate(false);
  EXPECT_EQ(GScript.Globals()["Game"]["PlayerMoney"].GetInt(), 700);
  GScript.DoString("first = MagicBoard.Cards[1].active second = MagicBoard.Cards[2].active");
  EXPECT_TRUE(GScript.Globals()["first"].GetBool());
  EXPECT_FALSE(GScript.Globals()["second"].GetBool());

  Open();
  EXPECT_TRUE(board->IsCardInSlot(2, 0));
  EXPECT_FALSE(board->IsCardInSlot(0, 0));
  EXPECT_EQ(board->GetCash(), 700u);
}

// The board as the README says it is played: a press on a card, a move
// and a release on a row buys nothing (the card is taken and put down as
// the button comes up); a click on the card, then a click on the row, buys
// it, and a click on it there, then on its collection, sells it for half.
TEST_F(SampleBoardTest, TheBoardIsPlayedClickThenClickNotByDragging) {
  Open();
  const POINT card = SlotCentre(0, 0), row = SlotCentre(2, 0);
  MoveMouse(card.x, card.y);
  board->SendEvent(kMenuPress, 1, nullptr);
  MoveMouse(row.x, row.y);
  board->SendEvent(kMenuRelease, 1, nullptr);
  EXPECT_EQ(board->GetHeldCard(), nullptr);
  EXPECT_TRUE(board->IsCardInSlot(0, 0));
  EXPECT_FALSE(board->IsCardInSlot(2, 0));
  EXPECT_EQ(board->GetCash(), 1000u);

  for (const POINT at : {card, row}) {
    MoveMouse(at.x, at.y);
    board->SendEvent(kMenuPress, 1, nullptr);
    board->SendEvent(kMenuRelease, 1, nullptr);
  }
  Settle();
  EXPECT_TRUE(board->IsCardInSlot(2, 0));
  EXPECT_EQ(board->GetCash(), 700u);
  Drag(2, 0, 0, 3);
  EXPECT_TRUE(board->IsCardInSlot(0, 0)) << "home to its own slot";
  EXPECT_EQ(board->GetCash(), 850u);
}

}  // namespace
