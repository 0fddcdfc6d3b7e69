// MBOARD through Lua on an installed board: the set-up, the slot test and
// the money, and what the scripts hand in out of range.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/ui/board/BoardFixture.h"

namespace {

using BoardLibraryTest = boardtest::BoardTest;

// Evaluates the expression in Lua and reads it back through the global answer. The tostring makes
// booleans readable as "true" and "false"; where no string comes back the result is "?", which
// matches neither.
std::string Answer(const std::string& expression) {
  GScript.DoString("answer = tostring(%s)", expression.c_str());
  const char* text = GScript.Globals()["answer"].GetString();
  return text ? text : "?";
}

// Everything the scripts can set of the board, as text.
std::string Snapshot(const MagicBoard& board) {
  // Two snapshots are equal only if nothing written here has changed, so a call that should do
  // nothing can be checked with one comparison.
  std::ostringstream out;
  for (int g = 0; g < MagicBoard::kGroupCount; ++g) {
    const CardSlotGroup& group = board.GetGroup(g);
    out << g << ": " << group.slotCount << ' ' << group.row1Y << ' ' << group.row2Y << ' '
        << group.slotWidth << ' ' << group.slotHeight << ' ' << group.cards.size() << " x";
    // Writes each entry of slotX, not just the first slotCount, so a position stored beyond the
    // slots in use is noticed too.
    for (int x : group.slotX) out << ' ' << x;
    out << '\n';
  }
  // One mark for each place of the silver (1) and gold (2) pools, so a card that was added shows
  // even if it reached no group.
  for (int kind : {1, 2})
    for (int i = 0; i < MagicBoard::kPoolSize; ++i) out << (board.PoolCard(kind, i) ? '#' : '.');
  out << ' ' << board.GetCash() << ' ' << board.GetAllFree();
  return out.str();
}

TEST_F(BoardLibraryTest, GroupsSlotsAndKindsOutOfRangeChangeNothing) {
  Open();
  // Besides groups, slots and kinds just outside their range, there are numbers too large for a
  // 32-bit int (2147483648 is 2^31) and values of the wrong type. The last slot test asks for a
  // slot that exists but holds no card.
  const char* const chunks[] = {
      "MBOARD.SetupSlots(5, 3, 10, 10, 10, 0, 10)",
      "MBOARD.SetupSlots(-1, 3, 10, 10, 10, 0, 10)",
      "MBOARD.SetupSlots(2147483648, 3, 10, 10, 10, 0, 10)",
      "MBOARD.SetSlotPosition(0, 24, 5)",
      "MBOARD.SetSlotPosition(0, -1, 5)",
      "MBOARD.SetSlotPosition(0, 1e12, 5)",
      "MBOARD.SetSlotPosition(5, 0, 5)",
      "MBOARD.SetSlotPosition(-3, 0, 5)",
      "MBOARD.AddCard(0, 'none', '', '', 5, true, false, '')",
      "MBOARD.AddCard(3, 'none', '', '', 5, true, true, '')",
      "MBOARD.AddCard(-1, 'none', '', '', 5, true, false, '')",
      "MBOARD.AddCard(2, {}, '', '', 5, true, false, '')",
      "MBOARD.SetupSlots('six')",
      "result = MBOARD.IsCardInSlot(-1, 0)",
      "result = MBOARD.IsCardInSlot(5, 0)",
      "result = MBOARD.IsCardInSlot(0, -5)",
      "result = MBOARD.IsCardInSlot(0, 99)",
      "result = MBOARD.IsCardInSlot(4, 0)",
      "result = MBOARD.IsCardInSlot(0, 3)",
  };
  const std::string before = Snapshot(*board);
  for (const char* chunk : chunks) {
    SCOPED_TRACE(chunk);
    // Presetting result lets the chunks that only set something pass the same check as the slot
    // tests. The pcall allows a chunk to raise a Lua error or to be ignored; either way the board
    // must stay as it was.
    GScript.DoString("result = false pcall(function() %s end)", chunk);
    EXPECT_EQ(Snapshot(*board), before);
    EXPECT_EQ(Answer("result"), "false");
  }
}

TEST_F(BoardLibraryTest, SlotCountsAndPositionsStayWithinTheTwentyFourSlots) {
  Open();
  GScript.DoString("MBOARD.SetupSlots(0, 99, 100, 20, 30, 7, 300)");
  // A reference into the board, so the checks below see what the later script calls change.
  const CardSlotGroup& group = board->GetGroup(0);
  EXPECT_EQ(group.slotCount, 24);
  EXPECT_EQ(group.row2Y, 300);
  EXPECT_EQ(group.extra, 7);
  GScript.DoString("MBOARD.SetSlotPosition(0, 23, 900)");
  EXPECT_EQ(group.slotX[23], 900);
  // Silver cards past the collection's 24 slots are not added; active ones
  // past the row's two slots stay in their collection.
  GScript.DoString("for i = 1, 30 do MBOARD.AddCard(1, 'S', '', '', 1, true, true, '') end");
  // Three silver cards came from Cards() at opening, so only 21 of the 30 find a place: 3 + 21 =
  // 24.
  int pooled = 0;
  for (int i = 0; i < MagicBoard::kPoolSize; ++i) pooled += board->PoolCard(1, i) != nullptr;
  EXPECT_EQ(pooled, 24);
  EXPECT_EQ(board->GetGroup(MagicBoard::kSilverActive).cards.size(), 2u);
  // The last slot is filled although its card was added as active: the row was full after the
  // first two, so the card stayed in the collection.
  EXPECT_TRUE(board->IsCardInSlot(0, 23));
  GScript.DoString("MBOARD.SetupSlots(0, -4)");
  EXPECT_EQ(group.slotCount, 0);
  board->Render();  // nothing is drawn or hovered past the table
}

TEST_F(BoardLibraryTest, IsCardInSlotAnswersForPresentCardsOnly) {
  // The sixth argument tells whether the card is present, the seventh whether it starts on the
  // active row.
  GScript.DoString(
      "function Cards() "
      "  MBOARD.AddCard(1, 'Seen', '', '', 10, true, false, '') "
      "  MBOARD.AddCard(1, 'Hidden', '', '', 10, false, false, '') "
      "  MBOARD.AddCard(2, 'Active', '', '', 10, true, true, '') "
      "end");
  Open();
  EXPECT_EQ(Answer("MBOARD.IsCardInSlot(0, 0)"), "true");
  EXPECT_EQ(Answer("MBOARD.IsCardInSlot(0, 1)"), "false") << "an absent card";
  EXPECT_EQ(Answer("MBOARD.IsCardInSlot(0, 2)"), "false") << "beyond the list";
  EXPECT_EQ(Answer("MBOARD.IsCardInSlot(3, 0)"), "true");
  // The active gold card lies in group 3 and is therefore not found in its collection, group 1.
  EXPECT_EQ(Answer("MBOARD.IsCardInSlot(1, 0)"), "false");
  EXPECT_EQ(Answer("MBOARD.IsCardInSlot()"), "true") << "group 0, slot 0 by default";
}

TEST_F(BoardLibraryTest, SetCashCheatSetsTheMoneyWithoutARoll) {
  Open();
  GScript.DoString("MBOARD.SetCashCheat(250)");
  EXPECT_EQ(board->GetCash(), 250u);
  // The counter is right without a render in between, so there is nothing left to roll.
  EXPECT_EQ(board->GetShownCash(), 250u);
  // The balance is unsigned; a negative amount becomes 0 rather than wrapping round to a huge sum.
  GScript.DoString("MBOARD.SetCashCheat(-5)");
  EXPECT_EQ(board->GetCash(), 0u);
}

TEST_F(BoardLibraryTest, WithoutABoardNothingHappensAndTheSlotTestIsFalse) {
  // Takes the installed board away, so each MBOARD call has to cope with having none.
  SetCardBoard(nullptr);
  GScript.DoString(
      "MBOARD.SetupSlots(0, 3) MBOARD.SetSlotPosition(0, 0, 4) "
      "MBOARD.AddCard(1, 'a', 'b', 'c', 1, true, true, 'd') MBOARD.SetCashCheat(4)");
  EXPECT_EQ(Answer("MBOARD.IsCardInSlot(0, 0)"), "false");
  // Puts the fixture's board back, so that TearDown starts from the state SetUp left.
  SetCardBoard(board.get());
}

}  // namespace
