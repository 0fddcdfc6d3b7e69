// The card board's rules: buying, selling, refused places, the divine
// card, golden unlimited, the large picture, leaving, opening and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/board/BoardFixture.h"
#include "ui/menu/controls/MenuImageButton.h"

namespace {

using boardtest::BoardTest;
using Sounds = std::vector<std::string>;

// Cards in a collection are not bought, cards on an active row are. A move from a collection to
// its row is therefore a purchase and the way back a sale. PoolCard counts kinds differently from
// groups: 1 is silver, 2 is gold.
constexpr int kSilver = MagicBoard::kSilverCollection;
constexpr int kGold = MagicBoard::kGoldCollection;
constexpr int kSilverRow = MagicBoard::kSilverActive;
constexpr int kGoldRow = MagicBoard::kGoldActive;

TEST_F(BoardTest, OpeningRunsTheScriptsSetupAndTakesThePlayersMoney) {
  // Activated directly, because Open() empties the list of script calls that the next line checks.
  board->Activate(true);
  EXPECT_EQ(Calls(), "Setup");
  EXPECT_EQ(board->GetCash(), 1000u);
  EXPECT_EQ(board->GetShownCash(), 1000u);
  EXPECT_NE(board->GetCrystal(), nullptr);
  EXPECT_EQ(board->GetCrystal()->GetAction(),
            String("MagicBoard_UpdateCardsStatus(); VMENU.SwitchToMap()"));
  // Silver 2 and gold 10 are the last cards Cards() adds; the silver slot after them is empty.
  EXPECT_TRUE(board->IsCardInSlot(kSilver, 2));
  EXPECT_TRUE(board->IsCardInSlot(kGold, 10));
  EXPECT_FALSE(board->IsCardInSlot(kSilver, 3));
  board->Activate(false);
  EXPECT_EQ(Calls(), "SaveStatus 1000");
  EXPECT_FALSE(board->IsCardInSlot(kSilver, 0)) << "closing lets the cards go";
  EXPECT_EQ(board->GetCrystal(), nullptr);
}

TEST_F(BoardTest, BuyingChargesThePriceAndSellingRefundsHalfOfIt) {
  Open();
  Click(kSilver, 0);
  // The card leaves its slot as soon as it is picked up, but money moves only when it is dropped:
  // 1000 - 300 = 700.
  EXPECT_EQ(board->GetHeldCard(), board->PoolCard(1, 0));
  EXPECT_FALSE(board->IsCardInSlot(kSilver, 0));
  Click(kSilverRow, 1);
  EXPECT_EQ(board->GetCash(), 700u);
  EXPECT_EQ(board->GetHeldCard(), nullptr);
  EXPECT_TRUE(board->IsCardInSlot(kSilverRow, 1));
  EXPECT_EQ(Played(), (Sounds{kSoundTake, kSoundSpecialPlace2}));
  Settle();

  // Within the row: nothing moves.
  Drag(kSilverRow, 1, kSilverRow, 0);
  EXPECT_EQ(board->GetCash(), 700u);
  EXPECT_TRUE(board->IsCardInSlot(kSilverRow, 0));

  // Back to the collection: half the price, into its own slot whatever slot
  // it is dropped on.
  Drag(kSilverRow, 0, kSilver, 5);
  EXPECT_EQ(board->GetCash(), 850u);
  EXPECT_TRUE(board->IsCardInSlot(kSilver, 0));
  EXPECT_FALSE(board->IsCardInSlot(kSilver, 5));
  // Both drags since the last Played() are listed: the drop on the row, then the drop on the
  // collection with its own sound. No frame is rendered in this test, so no roll sounds are among
  // them.
  EXPECT_EQ(Played(), (Sounds{kSoundTake, kSoundSpecialPlace2, kSoundTake, kSoundPutOff}));
}

TEST_F(BoardTest, AnOddPriceLosesTheHalfUnitOnSale) {
  Open();
  Drag(kSilver, 1, kSilverRow, 0);
  EXPECT_EQ(board->GetCash(), 699u);
  Drag(kSilverRow, 0, kSilver, 1);
  // Half of 301 is 150.5, and the fraction is dropped: 699 + 150 = 849, so buying and selling the
  // card costs 151.
  EXPECT_EQ(board->GetCash(), 699u + 150u);
}

TEST_F(BoardTest, TransactionsStartFromTheBalance) {
  Open();
  board->SetCash(400);  // the counter still shows 1000
  Drag(kSilver, 2, kSilverRow, 0);
  // 400 - 50; starting from the shown 1000 would have given 950.
  EXPECT_EQ(board->GetCash(), 350u);
}

// A move made while the counter still rolls towards the last balance.
struct Move {
  int fromGroup, fromSlot, toGroup, toSlot;
};

class RollingBoardTest : public BoardTest {
 public:
  // Opens with that money and makes the moves, the counter rolling between
  // them (and still short of the balance after the last).
  void MoveWhileRolling(unsigned int money, const std::vector<Move>& moves) {
    // Set before opening, because that is when the board takes the player's money.
    GScript.DoString("Game.PlayerMoney = %u", money);
    Open();
    for (size_t i = 0; i < moves.size(); ++i) {
      // Before the first move nothing rolls. Between moves the first render starts the roll and
      // the second, 0.3 s later, shows it part of the way.
      if (i > 0) {
        board->Render();
        Advance(0.3);
        board->Render();
      }
      // Two clicks instead of Drag(), which would settle the counter and end the roll.
      Click(moves[i].fromGroup, moves[i].fromSlot);
      Click(moves[i].toGroup, moves[i].toSlot);
    }
  }
};

TEST_F(RollingBoardTest, BuyingAndSellingWhileTheCounterRollsCountTheBalance) {
  // The balances in order: 500 - 300 = 200, less than the 301 asked for; 600 - 300 - 50 = 250; 300
  // - 300 + 150 - 50 = 100; 700 - 300 = 400, less than 500. In the last case the divine card costs
  // 500 and gives back the 100 paid for the gold card; taking it back brings 250 and charges that
  // 100 again, which leaves 650.
  struct Case {
    const char* what;
    unsigned int money;
    std::vector<Move> moves;
    unsigned int balance;
    bool refused;  // the last card stays in the hand, its price asked for
  } const cases[] = {
      {"a second purchase the balance cannot pay", 500,
       {{kSilver, 0, kSilverRow, 0}, {kSilver, 1, kSilverRow, 1}}, 200, true},
      {"a second purchase the balance pays", 600,
       {{kSilver, 0, kSilverRow, 0}, {kSilver, 2, kSilverRow, 1}}, 250, false},
      {"a sale, then a purchase", 300,
       {{kSilver, 0, kSilverRow, 0}, {kSilverRow, 0, kSilver, 0}, {kSilver, 2, kSilverRow, 0}},
       100, false},
      {"the divine card the balance cannot pay", 700,
       {{kSilver, 0, kSilverRow, 0}, {kGold, 10, kGoldRow, 0}}, 400, true},
      {"the divine card bought and taken back", 1000,
       {{kGold, 0, kGoldRow, 0}, {kGold, 10, kGoldRow, 1}, {kGoldRow, 1, kGold, 10}},
       1000 - 100 - 500 + 100 + 250 - 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MoveWhileRolling(c.money, c.moves);
    EXPECT_EQ(board->GetCash(), c.balance);
    EXPECT_NE(board->GetShownCash(), c.balance) << "the counter was still rolling";
    const MagicCard* held = board->GetHeldCard();
    EXPECT_EQ(held != nullptr, c.refused);
    if (c.refused && held) {
      // The message asks for the card's whole price, not for the part that is missing.
      EXPECT_EQ(board->GetGoldRequired(), held->cost);
    }
    // Closing drops the cards, including one still in the hand, so the next case opens a fresh
    // board with its own money.
    board->Activate(false);
  }
}

TEST_F(RollingBoardTest, LeavingWhileTheCounterRollsWritesTheBalance) {
  // From 1000: minus 300 is 700; half of 300 back makes 850; the divine card after a gold card
  // leaves 1000 - 100 - 500 + 100 = 500.
  struct Case {
    const char* what;
    std::vector<Move> moves;
    unsigned int balance;
  } const cases[] = {
      {"a purchase", {{kSilver, 0, kSilverRow, 0}}, 700},
      {"a purchase and its sale", {{kSilver, 0, kSilverRow, 0}, {kSilverRow, 0, kSilver, 0}}, 850},
      {"the divine card over a gold card", {{kGold, 0, kGoldRow, 0}, {kGold, 10, kGoldRow, 1}},
       500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MoveWhileRolling(1000, c.moves);
    board->Render();
    Advance(1.0);  // a second later: the counter has not caught up yet
    board->Render();
    // Needed for the test to mean anything: once the counter had arrived, saving the shown value
    // could not be told from saving the balance.
    ASSERT_NE(board->GetShownCash(), c.balance);
    board->Activate(false);
    // The script reads Game.PlayerMoney when it makes this note, so the balance must be in Lua
    // before the script is called.
    EXPECT_EQ(Calls(), "SaveStatus " + std::to_string(c.balance));
    EXPECT_EQ(GScript.Globals()["Game"]["PlayerMoney"].GetInt(), int(c.balance));
  }
}

TEST_F(BoardTest, AWrongPlaceIsRefusedAndTheCardStaysInTheHand) {
  // Each target slot is empty (gold cards end at slot 10, silver ones at 2), so the refusal can
  // only come from the kind of the group.
  struct Case {
    int group;  // the card picked up from slot 0
    int onto, slot;  // an empty slot of another kind's group
  } const cases[] = {
      {kSilver, kGoldRow, 1},
      {kSilver, kGold, 11},
      {kGold, kSilverRow, 1},
      {kGold, kSilver, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "group " << c.group << " onto " << c.onto);
    Open();
    Click(c.group, 0);
    MagicCard* held = board->GetHeldCard();
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(Click(c.onto, c.slot));
    // A refused drop leaves the card in the hand; it is not sent home, and nothing is charged.
    EXPECT_EQ(board->GetHeldCard(), held);
    EXPECT_FALSE(board->IsCardInSlot(c.onto, c.slot));
    EXPECT_EQ(board->GetCash(), 1000u);
    EXPECT_EQ(Played(), (Sounds{kSoundTake, kSoundWrongPlace}));
    board->Activate(false);
  }
}

TEST_F(BoardTest, AnOccupiedSlotPlaysThePlacingSoundThenRefuses) {
  Open();
  Drag(kSilver, 0, kSilverRow, 0);
  Played();
  Click(kSilver, 2);
  Click(kSilverRow, 0);
  EXPECT_NE(board->GetHeldCard(), nullptr);
  EXPECT_EQ(board->GetCash(), 700u);
  // The group is the right kind, so the placing sound plays before the slot is found taken. A
  // group of the wrong kind gives the refusing sound alone.
  EXPECT_EQ(Played(), (Sounds{kSoundTake, kSoundSpecialPlace2, kSoundWrongPlace}));
}

TEST_F(BoardTest, BuyingBeyondTheBalanceRaisesTheNotEnoughGoldMessage) {
  Open();
  // One unit short of the price of 300, the nearest balance that must be refused.
  board->SetCashCheat(299);
  Click(kSilver, 0);
  Click(kSilverRow, 0);
  EXPECT_NE(board->GetHeldCard(), nullptr);
  EXPECT_EQ(board->GetGoldRequired(), 300u);
  EXPECT_EQ(board->GetCash(), 299u);
  MoveMouse(5, 5);
  board->Render();
  EXPECT_EQ(board->GetGoldRequired(), 300u);
  // Just past the 2 s. The amount is checked after a render on both sides of the wait.
  Advance(2.1);
  board->Render();
  EXPECT_EQ(board->GetGoldRequired(), 0u) << "the message lives 2 s";
}

TEST_F(BoardTest, ACardReleasedOutsideEverySlotGoesHome) {
  struct Case {
    bool allFree, goldenUnlimited;
    // After paying 300 of 1000 the balance is 700. Going home normally refunds 150, while all is
    // free it refunds nothing, and with golden unlimited the 300 was never charged.
    unsigned int cash;
  } const cases[] = {{false, false, 850}, {true, false, 700}, {false, true, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "all free " << c.allFree << ", unlimited "
                                    << c.goldenUnlimited);
    // Closing the previous case wrote its balance into Game.PlayerMoney, so the money is set
    // again; nil switches the unlimited use off.
    GScript.DoString("Game.PlayerMoney = 1000 Game.GoldenCardsUseUnlimited = %s",
                     c.goldenUnlimited ? "true" : "nil");
    Open();
    Drag(kSilver, 0, kSilverRow, 0);
    // Set only after the purchase, so the card was paid for and just its way home is free.
    board->SetAllFree(c.allFree);
    Click(kSilverRow, 0);
    // The slots begin at x 100 and the lowest row ends at y 680, so this point lies outside all of
    // them.
    EXPECT_FALSE(ClickAt(20, 740));
    EXPECT_EQ(board->GetHeldCard(), nullptr);
    EXPECT_TRUE(board->IsCardInSlot(kSilver, 0));
    EXPECT_EQ(board->GetCash(), c.cash);
    board->Activate(false);
    // The same board object serves all cases, so the flag is put back by hand.
    board->SetAllFree(false);
  }
}

TEST_F(BoardTest, TheDivineCardMakesTheOtherActiveCardsFreeWhileItIsActive) {
  Open();
  Drag(kSilver, 0, kSilverRow, 0);  // 1000 - 300
  Drag(kGold, 0, kGoldRow, 0);      // - 100
  ASSERT_EQ(board->GetCash(), 600u);
  // The other active cards are refunded in full, not by half: 600 - 500 + 300 + 100 = 500.
  Drag(kGold, 10, kGoldRow, 1);  // - 500, then + 400 back
  EXPECT_TRUE(board->GetAllFree());
  EXPECT_EQ(board->GetCash(), 500u);

  // Free while it lies there: buying and selling move nothing.
  Drag(kSilver, 2, kSilverRow, 1);
  EXPECT_EQ(board->GetCash(), 500u);
  // The gold card goes home without a refund, which leaves the two silver cards, 300 + 50, to be
  // paid for when the divine card is taken back.
  Drag(kGoldRow, 0, kGold, 0);
  EXPECT_EQ(board->GetCash(), 500u);

  // Taking it back needs the other cards' price (300 + 50): refused below.
  board->SetCashCheat(349);
  Click(kGoldRow, 1);
  Click(kGold, 3);
  EXPECT_EQ(board->GetHeldCard(), board->PoolCard(2, 10));
  EXPECT_TRUE(board->GetAllFree());
  EXPECT_EQ(Played().back(), kSoundWrongPlace);

  board->SetCashCheat(500);
  // The card is still in the hand, so one click drops it. Slot 3 holds another card, but a card
  // dropped on its collection returns to its own slot, here 10.
  Click(kGold, 3);
  EXPECT_EQ(board->GetHeldCard(), nullptr);
  EXPECT_TRUE(board->IsCardInSlot(kGold, 10));
  EXPECT_FALSE(board->GetAllFree());
  // Half of the divine card's 500 comes in and the silver cards are charged at full price: 400
  // remains.
  EXPECT_EQ(board->GetCash(), 500u + 250u - 350u);
}

TEST_F(BoardTest, TheDivineCardReleasedOutsideFollowsTheSameRule) {
  Open();
  Drag(kSilver, 0, kSilverRow, 0);
  Drag(kGold, 10, kGoldRow, 0);
  ASSERT_TRUE(board->GetAllFree());
  // 1000 - 300 - 500 + 300: the silver card's price came back when the divine card was placed.
  ASSERT_EQ(board->GetCash(), 500u);
  // One unit less than the silver card's 300, so the divine card can neither go home nor end the
  // free state.
  board->SetCashCheat(299);
  Click(kGoldRow, 0);
  ClickAt(20, 740);
  EXPECT_NE(board->GetHeldCard(), nullptr) << "it may not leave while the others are unpaid";
  EXPECT_TRUE(board->GetAllFree());
  board->SetCashCheat(500);
  ClickAt(20, 740);
  EXPECT_EQ(board->GetHeldCard(), nullptr);
  EXPECT_FALSE(board->GetAllFree());
  EXPECT_EQ(board->GetCash(), 500u + 250u - 300u);
}

TEST_F(BoardTest, WithGoldenUnlimitedNoMoneyMoves) {
  GScript.DoString("Game.GoldenCardsUseUnlimited = true");
  Open();
  // Far below either price, so both drops succeed only because nothing is charged or tested.
  board->SetCashCheat(10);
  Drag(kSilver, 0, kSilverRow, 0);
  Drag(kGold, 10, kGoldRow, 0);
  // The divine card on the row does not switch on the free state here, so taking it back has no
  // prices to charge again.
  EXPECT_FALSE(board->GetAllFree());
  EXPECT_EQ(board->GetCash(), 10u);
  Drag(kGoldRow, 0, kGold, 0);
  EXPECT_TRUE(board->IsCardInSlot(kGold, 10)) << "taken back without the cash test";
  EXPECT_EQ(board->GetCash(), 10u);
}

TEST_F(BoardTest, ARightClickShowsTheCardLargeAndAnyClickClosesIt) {
  // The last argument of AddCard names the large picture; silver 1 asks for zoom1, so the texture
  // has to exist before the card is zoomed.
  WriteTexture("zoom1", 32, 32);
  Open();
  EXPECT_TRUE(Click(kSilver, 4, 2));
  EXPECT_EQ(board->GetZoomCard(), nullptr) << "an empty slot";
  EXPECT_TRUE(Click(kSilver, 1, 2));
  EXPECT_EQ(board->GetZoomCard(), board->PoolCard(1, 1));
  EXPECT_NE(board->GetZoomTexture(), nullptr);
  // Slot 0 holds a card that a left click would normally pick up; while the picture is open the
  // click is used up by closing it.
  EXPECT_TRUE(Click(kSilver, 0, 1));
  EXPECT_EQ(board->GetZoomCard(), nullptr);
  EXPECT_EQ(board->GetHeldCard(), nullptr) << "the click only closed the picture";
  EXPECT_TRUE(Click(kSilver, 1, 2));
  EXPECT_TRUE(ClickAt(5, 5, 2));
  EXPECT_EQ(board->GetZoomCard(), nullptr);
  EXPECT_EQ(board->GetZoomTexture(), nullptr);
}

TEST_F(BoardTest, EscapeLeavesUnlessACardIsHeldOrZoomed) {
  Open();
  Click(kSilver, 0);
  // Key 27 is Escape. With a card in the hand it is not taken and no script is left to run.
  EXPECT_FALSE(board->SendEvent(kMenuRelease, 27, nullptr));
  EXPECT_EQ(input->GetLuaToDo(), String());
  // A release outside the slots sends the card home and frees the hand, so the next refusal comes
  // from the zoom alone.
  ClickAt(20, 740);
  Click(kSilver, 0, 2);
  EXPECT_FALSE(board->SendEvent(kMenuRelease, 27, nullptr));
  EXPECT_EQ(input->GetLuaToDo(), String());
  ClickAt(20, 740, 2);
  EXPECT_TRUE(board->SendEvent(kMenuRelease, 27, nullptr));
  // Escape leaves the same action to be run as the crystal does.
  EXPECT_EQ(input->GetLuaToDo(), String("MagicBoard_UpdateCardsStatus(); VMENU.SwitchToMap()"));
}

TEST_F(BoardTest, ClickingTheCrystalDefersItsActionAndLeavesNoneWithTheMenu) {
  // The crystal is made on opening, so its textures are written first. At 40 x 40 they make it
  // large enough for a mouse 10 pixels inside its corner.
  WriteTexture("HUD/Board/krysztal_board_czysty", 40, 40);
  WriteTexture("HUD/Board/krysztal_board_swiec", 40, 40);
  WriteTexture("HUD/Board/krysztal_board_wcisniety", 40, 40);
  Open();
  MenuItemImageButton* crystal = board->GetCrystal();
  MoveMouse(crystal->GetPixelX() + 10, crystal->GetPixelY() + 10);
  board->Render();
  ASSERT_TRUE(crystal->UnderMouse());
  // The press alone is not taken; the release puts the action in the input's Lua to do.
  EXPECT_FALSE(board->SendEvent(kMenuPress, 1, nullptr));
  EXPECT_TRUE(board->SendEvent(kMenuRelease, 1, nullptr));
  EXPECT_EQ(input->GetLuaToDo(), String("MagicBoard_UpdateCardsStatus(); VMENU.SwitchToMap()"));
  EXPECT_EQ(menu->GetPendingAction().Len(), 0) << "the main menu runs nothing of the board's";
  EXPECT_EQ(Played().back(), "menu/magicboard/option-accept");
}

TEST_F(BoardTest, ClosingWhileACardIsZoomedEndsTheZoom) {
  WriteTexture("zoom0", 32, 32);
  Open();
  Click(kSilver, 0, 2);
  ASSERT_NE(board->GetZoomCard(), nullptr);
  // Closing lets the cards go, so a zoom kept past it would refer to a card that is no longer
  // there.
  board->Activate(false);
  EXPECT_EQ(board->GetZoomCard(), nullptr);
  EXPECT_EQ(board->GetZoomTexture(), nullptr);
  Open();
  board->Render();  // draws nothing of a card that is gone
  // A zoom left over from before would make this click only close it; instead it opens the picture
  // of the new card.
  EXPECT_TRUE(Click(kSilver, 0, 2));
  EXPECT_EQ(board->GetZoomCard(), board->PoolCard(1, 0));
}

TEST_F(BoardTest, ClosingGivesTheMouseBackAndWritesTheBalanceBack) {
  struct Case {
    bool locked, visible;  // a locked mouse shows no system cursor
  } const cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "locked " << c.locked);
    // The board gives back the mouse state it found on opening, so the state is set before Open().
    input->LockMouse(c.locked);
    input->ShowMouse(c.visible);
    ASSERT_EQ(input->IsMouseLocked() != 0, c.locked);
    ASSERT_EQ(input->IsMouseVisible() != 0, c.visible);
    GScript.DoString("Game.PlayerMoney = 1000");
    Open();
    EXPECT_EQ(input->IsMouseLocked(), 0);
    EXPECT_EQ(input->IsMouseVisible(), 0);
    Drag(kSilver, 0, kSilverRow, 0);
    // The drag settled the counter at 700; changing only the balance makes the two differ, and 200
    // is what must be saved.
    board->SetCash(200);  // the counter still shows 700
    board->Activate(false);
    EXPECT_EQ(input->IsMouseLocked() != 0, c.locked);
    EXPECT_EQ(input->IsMouseVisible() != 0, c.visible);
    EXPECT_EQ(Calls(), "SaveStatus 200");
    EXPECT_FALSE(board->Active());
    EXPECT_FALSE(board->SendEvent(kMenuRelease, 27, nullptr)) << "a closed board takes nothing";
  }
}

TEST_F(BoardTest, WithTheAddOnEvenSlotsAndThoseFromTwelveStandHigher) {
  struct Case {
    bool addOn;
    int slot, y;  // the mouse at the slot's middle, at this height
    int hovered;
  } const cases[] = {
      {false, 0, 240, -1}, {true, 0, 240, 0},   // even: raised by 19
      {true, 1, 240, -1},  {true, 1, 260, 1},   // odd below 12: not raised
      {true, 0, 320, -1},  {false, 0, 320, 0},  // the raised slot's foot moved up too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "add-on " << c.addOn << ", slot " << c.slot << ", y " << c.y);
    GScript.DoString("Game.AddOn = %s", c.addOn ? "true" : "false");
    Open();
    EXPECT_EQ(board->AddOnEnabled(), c.addOn);
    // Only x comes from the slot's centre, which knows nothing of the raising; the height is the
    // case's own.
    MoveMouse(SlotCentre(kGold, c.slot).x, c.y);
    // The hovered slot is read after a render, with the mouse already in place.
    board->Render();
    EXPECT_EQ(board->GetGroup(kGold).hovered, c.hovered);
    board->Activate(false);
  }
}

}  // namespace
