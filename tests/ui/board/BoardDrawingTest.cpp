// The card board's frame: the money counter's roll and its sounds, the
// usage hints after a second of hovering, and the not-enough-gold message.
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/board/BoardFixture.h"

namespace {

using boardtest::BoardTest;
using Sounds = std::vector<std::string>;
// Seconds the clock moves between two renders of the roll; the loop below allows 119 such steps,
// just under 2 s.
constexpr double kFrame = 1.0 / 60.0;

// What appears on the board is judged by the number of draw calls: a hint or a description shows
// up as more draws than the same board took without it.
class BoardDrawingTest : public BoardTest {
 public:
  // The draws of one frame of the board.
  int FrameDraws() {
    // Clearing the log first leaves only this render's calls to count. It is a real render, so the
    // board's hover state and counter go on from it as in play.
    null.record->ClearLog();
    board->Render();
    int draws = 0;
    for (const NullCall& call : null.record->log) draws += call.op == NullOp::Draw;
    return draws;
  }
};

TEST_F(BoardDrawingTest, TheCounterRollsToAPurchaseInAboutASecondWithItsSounds) {
  Open();
  board->SetCash(700);
  std::vector<unsigned int> shown;
  // No time has passed since SetCash, so this render starts the roll and its looping sound while
  // the counter still shows 1000.
  board->Render();
  EXPECT_EQ(board->GetShownCash(), 1000u) << "the first step is 0";
  EXPECT_EQ(Played(), (Sounds{kSoundRollLoop}));
  EXPECT_NE(menu->GetLoopingSound(), -1);
  shown.push_back(board->GetShownCash());
  // The frame limit makes a counter that never arrives fail the assertion below instead of looping
  // forever.
  for (int frame = 1; frame < 120 && board->GetShownCash() != 700u; ++frame) {
    Advance(kFrame);
    board->Render();
    shown.push_back(board->GetShownCash());
  }
  ASSERT_EQ(shown.back(), 700u);
  // The first entry was taken before the clock moved, so 61 entries mean 60 frames, or 1 s. The
  // step comparison below leaves out the last step, the one that ends on the target.
  const double seconds = double(shown.size() - 1) * kFrame;
  EXPECT_GT(seconds, 0.9);
  EXPECT_LT(seconds, 1.2);
  // Each step at least as long as the one before (10 units a second more).
  for (size_t i = 2; i < shown.size() - 1; ++i)
    EXPECT_GE(shown[i - 1] - shown[i], shown[i - 2] - shown[i - 1]) << "frame " << i;
  // The loop's start was already taken by the earlier Played(), which empties the log, so only the
  // end sound is left.
  EXPECT_EQ(Played(), (Sounds{kSoundRollEnd}));
  EXPECT_EQ(menu->GetLoopingSound(), -1) << "the loop stopped";
  Advance(kFrame);
  board->Render();
  EXPECT_EQ(Played(), Sounds{}) << "nothing more while it stands";
}

TEST_F(BoardDrawingTest, TheCounterRollsUpToARefundAndStopsAtACheatedValue) {
  Open();
  board->SetCash(1100);
  board->Render();
  Advance(0.5);
  board->Render();
  const unsigned int halfway = board->GetShownCash();
  EXPECT_GT(halfway, 1000u);
  EXPECT_LT(halfway, 1100u);
  // Called only to empty the log, so that the roll's start is not among the sounds checked at the
  // end.
  Played();
  // The cheat moves the balance and the counter together: the roll towards 1100 is dropped, and
  // the loop must still be ended with its sound.
  board->SetCashCheat(5000);
  Advance(kFrame);
  board->Render();
  EXPECT_EQ(board->GetShownCash(), 5000u);
  EXPECT_EQ(Played(), (Sounds{kSoundRollEnd}));
}

TEST_F(BoardDrawingTest, TheUsageHintShowsAfterASecondOfHoveringARow) {
  Open();
  struct Case {
    int group;
    bool hint;  // groups of 2 or 3 slots have one
  } const cases[] = {{MagicBoard::kSilverActive, true},
                     {MagicBoard::kGoldActive, true},
                     {MagicBoard::kSilverCollection, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    // Rendering with the mouse off every slot ends the hover of the case before, so each case
    // times its own second.
    MoveMouse(5, 5);
    board->Render();
    // Cards() fills silver slots 0 to 2 and leaves the active rows empty, so slot 5 and slot 1
    // hold no card.
    const POINT at = SlotCentre(c.group, c.group == MagicBoard::kSilverCollection ? 5 : 1);
    MoveMouse(at.x, at.y);  // an empty slot: no description
    const int first = FrameDraws();
    Advance(0.9);
    EXPECT_EQ(FrameDraws(), first);
    // 0.9 s and 0.2 s make 1.1 s of hovering: the first count falls short of the second, this one
    // lies past it.
    Advance(0.2);
    const int later = FrameDraws();
    if (c.hint)
      EXPECT_GT(later, first);
    else
      EXPECT_EQ(later, first);
  }
}

TEST_F(BoardDrawingTest, DescriptionsOfAnyLengthAreDrawn) {
  std::string text;
  // The backslashes are halved twice, by C++ and by Lua, so the card's text holds a backslash and
  // an n, not a line break. 300 lines of 13 characters make 3900.
  for (int i = 0; i < 300; ++i) text += "A long line\\\\n";
  // Cards() has to be replaced before Open(), because opening runs the Setup that calls it.
  GScript.DoString(
      "function Cards() MBOARD.AddCard(1, string.rep('N', 2000), '', '%s', 7, true, false, '') "
      "end",
      text.c_str());
  Open();
  const POINT at = SlotCentre(MagicBoard::kSilverCollection, 0);
  MoveMouse(at.x, at.y);
  MoveMouse(5, 5);
  const int without = FrameDraws();
  MoveMouse(at.x, at.y);
  EXPECT_GT(FrameDraws(), without);
}

TEST_F(BoardDrawingTest, DescriptionsShowThePriceOrWhatSellingBrings) {
  GScript.DoString(
      "function Cards() "
      "  MBOARD.AddCard(1, 'Kept', '', 'One\\\\ntwo', 301, true, false, '') "
      "  MBOARD.AddCard(1, 'Sold', '', '', 301, true, true, '') "
      "  MBOARD.AddCard(2, 'Free', '', 'Nothing', 0, true, false, '') "
      "end");
  Open();
  const CardSlotGroup& collection = board->GetGroup(MagicBoard::kSilverCollection);
  const CardSlotGroup& row = board->GetGroup(MagicBoard::kSilverActive);
  MagicBoard::Description kept = board->Describe(collection, *board->PoolCard(1, 0));
  // The backslash and n written by the script become a space and a line break.
  EXPECT_EQ(kept.text, String("One \ntwo"));
  EXPECT_TRUE(kept.priced);
  EXPECT_EQ(kept.label, String("Cost"));
  EXPECT_EQ(kept.amount, 301u);
  EXPECT_EQ(kept.after, String());

  // The second card was added as active, so it lies on the row and is described by its sale: half
  // of 301 is 150, and 1000 + 150 gives the balance afterwards.
  MagicBoard::Description sold = board->Describe(row, *board->PoolCard(1, 1));
  EXPECT_EQ(sold.label, String("Withdrawal"));
  EXPECT_EQ(sold.amount, 150u);
  EXPECT_EQ(sold.after, String("After: 1150"));

  Click(MagicBoard::kSilverActive, 0, 2);  // the large picture shows the price
  ASSERT_EQ(board->GetZoomCard(), board->PoolCard(1, 1));
  EXPECT_EQ(board->Describe(row, *board->PoolCard(1, 1)).label, String("Cost"));

  const MagicBoard::Description free =
      board->Describe(board->GetGroup(MagicBoard::kGoldCollection), *board->PoolCard(2, 0));
  EXPECT_EQ(free.name, String("Free"));
  EXPECT_FALSE(free.priced) << "a card that costs nothing shows only its name and text";
}

TEST_F(BoardDrawingTest, TheGoldUsageCountsTwoCardsWhileTheEighthLiesOnTheRow) {
  Open();
  EXPECT_EQ(board->GoldenUsageText(), String("Up to 1 gold cards"));
  // Slots count from 0, so this is the card named Gold 8. Its lying on the row raises the number,
  // not how many cards lie there: Gold 7 beside it changes nothing, and taking Gold 8 back lowers
  // it again.
  Drag(MagicBoard::kGoldCollection, 8, MagicBoard::kGoldActive, 2);
  EXPECT_EQ(board->GoldenUsageText(), String("Up to 2 gold cards"));
  Drag(MagicBoard::kGoldCollection, 7, MagicBoard::kGoldActive, 0);
  EXPECT_EQ(board->GoldenUsageText(), String("Up to 2 gold cards"));
  Drag(MagicBoard::kGoldActive, 2, MagicBoard::kGoldCollection, 0);
  EXPECT_EQ(board->GoldenUsageText(), String("Up to 1 gold cards"));
}

}  // namespace
