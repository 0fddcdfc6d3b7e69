// The list: adding (duplicates refused), removing, moving, clicks and double
// clicks (never row 0), the scroller made and dropped on overflow, rows
// drawn from the scroller's value, a text height of 0; the weapon list's
// separator.
#include <string>
#include <type_traits>

#include "tests/ui/menu/controls/ControlFixture.h"
#include "ui/menu/controls/MenuBorder.h"
#include "ui/menu/controls/MenuList.h"
#include "ui/menu/controls/MenuScroller.h"

namespace {

using controltest::ControlTest;
using controltest::Quad;

// Places a list at a known spot with a height counted in rows, so that the tests can aim clicks at
// a row and work out scroller ranges without knowing the font's real height.
class ListTest : public ControlTest {
 public:
  // A list at (200, 100) of `fit` rows' height (and a half).
  template <class List = MenuItemList>
  List* Make(int fit, bool header = false) {
    List* list;
    // Chosen at compile time: in a plain if both branches would have to compile, and AddList's
    // result need not convert to a weapon list pointer.
    if constexpr (std::is_same_v<List, MenuItemWeaponList>)
      list = menu->AddWeaponList("list", header);
    else
      list = menu->AddList("list", header);
    // Four different values, so that a drawn row's colour tells which one was used: the first for
    // ordinary rows, the second for the selected one.
    list->SetColors(0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u);
    list->SetPosition(200, 100);
    // The extra half row keeps the count clear of a rounding edge. With a text height of 40 and a
    // fit of 3, 140 / 40 still gives 3 whole rows.
    list->SetMaxHeight(fit * TextHeight() + TextHeight() / 2);
    return list;
  }
  // The number makes each text different; equal ones would be refused as duplicates and leave the
  // list short.
  void Fill(MenuItemList* list, int n) {
    for (int i = 0; i < n; ++i)
      list->AddItem(String("row ") + String(std::to_string(i).c_str()), nullptr);
  }
  // The middle of hit row k.
  int RowY(int k) { return 100 + 14 + k * TextHeight() + TextHeight() / 2; }
  static std::string Texts(const MenuItemList& list) {
    std::string out;
    for (int i = 0; i < list.GetNumItems(); ++i)
      out += std::string(list.GetItem(i)->text.AsChar()) + ";";
    return out;
  }
};

TEST_F(ListTest, AddingRefusesDuplicatesAndOverflowMakesTheScroller) {
  MenuItemList* list = Make(3);
  EXPECT_TRUE(list->AddItem("A", nullptr));
  EXPECT_TRUE(list->AddItem("B", nullptr));
  EXPECT_FALSE(list->AddItem("A", nullptr));
  EXPECT_EQ(Texts(*list), "A;B;");
  list->AddItem("C", nullptr);
  EXPECT_EQ(list->GetVisibleRows(), 3);
  EXPECT_EQ(list->GetScroller(), nullptr) << "three rows fit";
  list->AddItem("D", nullptr);
  ASSERT_NE(list->GetScroller(), nullptr);
  // The range is the rows that do not fit: 4 items less 3 visible gives 1.
  EXPECT_EQ(list->GetScroller()->GetMax(), 1);
  EXPECT_EQ(list->GetScroller()->GetName(), String("listScroller"));
  EXPECT_EQ(list->GetBorder()->GetScroller(), list->GetScroller()) << "the border carries it";
  // Back to three rows, which fit, so the scroller goes and the border must let go of it too. A
  // scroller pointer fetched earlier must not be used after such a change.
  EXPECT_TRUE(list->RemoveItem(0));
  EXPECT_EQ(list->GetScroller(), nullptr);
  EXPECT_EQ(list->GetBorder()->GetScroller(), nullptr);
  // Three rows remain, so 3 is the first index past the end.
  EXPECT_FALSE(list->RemoveItem(3));
  EXPECT_FALSE(list->RemoveItem(-1));
  EXPECT_EQ(Texts(*list), "B;C;D;");
  EXPECT_EQ(list->GetItem(3), nullptr);
  EXPECT_EQ(list->GetItem(-1), nullptr);
}

TEST_F(ListTest, OneRowWithNoRoomGetsNoScroller) {
  MenuItemList* list = Make(0);
  // Overrides the half row that Make leaves even for a fit of 0.
  list->SetMaxHeight(0);
  list->AddItem("only", nullptr);
  EXPECT_EQ(list->GetVisibleRows(), 0);
  EXPECT_EQ(list->GetScroller(), nullptr);
  list->AddItem("second", nullptr);
  ASSERT_NE(list->GetScroller(), nullptr);
  // With no visible rows the range is the whole count, 2 - 0 = 2.
  EXPECT_EQ(list->GetScroller()->GetMax(), 2);
}

TEST_F(ListTest, TheScrollerValueIsTheFirstRowShownAndClicked) {
  MenuItemList* list = Make(4);
  Fill(list, 10);
  ASSERT_NE(list->GetScroller(), nullptr);
  EXPECT_EQ(list->GetScroller()->GetMin(), 0);
  EXPECT_EQ(list->GetScroller()->GetMax(), 6);
  list->GetScroller()->SetValue(2);
  // The scroller's value is added to the row that was hit: 2 + 1 selects row 3.
  Release(250, RowY(1));
  EXPECT_EQ(list->GetSelectedIndex(), 3);
  // Drawn: four rows from row 2, the selected one (3) in the second colour.
  MoveMouse(900, 700);
  // Drops the draws of earlier frames, so that the colours collected below belong to a single one.
  Frame();
  menu->Render();
  std::vector<uint32_t> colours;
  for (const Quad& q : Quads())
    if (q.primitives > 2) colours.push_back(q.colour);
  EXPECT_EQ(colours, (std::vector<uint32_t>{0xFF000001u, 0xFF000002u, 0xFF000001u, 0xFF000001u}));
}

TEST_F(ListTest, ClicksSelectAndASecondClickDoubleClicksExceptRowZero) {
  MenuItemList* list = Make(4);
  Fill(list, 4);
  struct Step {
    int y;
    int selected;
    int doubleClicked;
  };
  const Step steps[] = {
      {RowY(2), 2, -1}, {RowY(2), 2, 2},   {RowY(1), 1, -1}, {RowY(0), 0, -1},
      {RowY(0), 0, -1}, {100 + 5, -1, -1},  // inside the list above the first hit row
      {RowY(3), 3, -1}, {700, 3, -1},       // outside the list: the selection stays
  };
  // The steps share one list, so their order matters. The second release on row 2 reports a double
  // click, and the release on row 1 clears it again. Row 0 clicked twice still gives -1. A release
  // at 105 is above the first hit row, which starts at 114, and drops the selection, while one at
  // 700 leaves it at 3.
  for (const Step& s : steps) {
    Release(250, s.y);
    EXPECT_EQ(list->GetSelectedIndex(), s.selected) << "release at " << s.y;
    EXPECT_EQ(list->GetDoubleClickedIndex(), s.doubleClicked) << "release at " << s.y;
  }
  // Presses and other buttons change nothing; a disabled list takes no click.
  MoveMouse(250, RowY(1));
  Frame();
  // A press of button 1 and a release of button 2 both land on row 1. Selection needs the release
  // of button 1, so row 3 stays selected.
  menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr);
  menu->MenuScreen::SendEvent(kMenuRelease, 2, nullptr);
  EXPECT_EQ(list->GetSelectedIndex(), 3);
  list->Disable();
  Release(250, RowY(1));
  EXPECT_EQ(list->GetSelectedIndex(), 3);
}

TEST_F(ListTest, MovingKeepsTheHeaderAndTheSelectionFollowsTheRow) {
  MenuItemList* list = Make(6, true);
  for (const char* text : {"H", "a", "b", "c"}) list->AddItem(text, nullptr);
  struct Move {
    bool up;
    int index;
    bool moved;
    const char* order;
  };
  const Move moves[] = {
      {true, 1, false, "H;a;b;c;"},  {false, 0, false, "H;a;b;c;"}, {true, 0, false, "H;a;b;c;"},
      {false, 3, false, "H;a;b;c;"}, {true, 9, false, "H;a;b;c;"},  {false, -2, false, "H;a;b;c;"},
      {true, 3, true, "H;a;c;b;"},   {false, 1, true, "H;c;a;b;"},
  };
  // Row 1 cannot go up past the header, the header itself cannot move, the last row cannot go
  // down, and 9 and -2 are out of range. The last two moves succeed one after the other: c goes
  // above b, then a goes below c.
  for (const Move& m : moves) {
    const bool moved = m.up ? list->MoveItemUp(m.index) : list->MoveItemDown(m.index);
    EXPECT_EQ(moved, m.moved) << (m.up ? "up " : "down ") << m.index;
    EXPECT_EQ(Texts(*list), m.order) << (m.up ? "up " : "down ") << m.index;
    // A refused move says nothing about the selection, so it is checked after successful ones.
    // Both end at row 2: 3 - 1 and 1 + 1.
    if (m.moved) {
      EXPECT_EQ(list->GetSelectedIndex(), m.up ? m.index - 1 : m.index + 1);
    }
  }
  list->RemoveAll();
  EXPECT_EQ(Texts(*list), "H;");
  // The header survives RemoveAll but does not count as a first row.
  EXPECT_EQ(list->GetFirst(), nullptr);
}

TEST_F(ListTest, MovingPastTheShownRowsScrolls) {
  MenuItemList* list = Make(3);
  Fill(list, 6);
  ASSERT_NE(list->GetScroller(), nullptr);
  // Rows 0 to 2 are shown. The moved row lands at 3, just below them, so the list scrolls by one
  // to show rows 1 to 3.
  list->MoveItemDown(2);
  EXPECT_EQ(list->GetScroller()->GetValue(), 1);
  // This takes row 1 to row 0, above the first one shown, so the value falls back to 0; the next
  // move has no further to scroll.
  list->MoveItemUp(1);
  list->MoveItemUp(1);
  EXPECT_EQ(list->GetScroller()->GetValue(), 0);
}

TEST_F(ListTest, NoTextHeightMeansNoVisibleRowsAndNoDivision) {
  // Without a HUD the text height is 0, and dividing the list's height by it must be avoided.
  SetScriptHud(nullptr);
  MenuItemList* list = menu->AddList("list", false);
  list->SetPosition(200, 100);
  list->SetMaxHeight(200);
  Fill(list, 3);
  EXPECT_EQ(list->GetVisibleRows(), 0);
  ASSERT_NE(list->GetScroller(), nullptr);
  // No row is visible, so the range is the full count of 3.
  EXPECT_EQ(list->GetScroller()->GetMax(), 3);
  Release(250, 150);
  EXPECT_EQ(list->GetSelectedIndex(), -1);
  menu->Render();
  // Put back before the fixture is torn down, so nothing afterwards meets the missing HUD.
  SetScriptHud(&hud);
}

TEST_F(ListTest, TheWeaponListMovesItsSeparatorAndGreysTheRowsPastIt) {
  auto* list = Make<MenuItemWeaponList>(6);
  for (const char* text : {"W0", "W1", "W2", "W3", "W4"}) list->AddItem(text, nullptr);
  list->SetSeparatorPos(1);
  // The separator stands after the row of its position. Row 2 is the first one past it, so moving
  // that row up shifts the separator from 1 to 2 instead of swapping texts.
  EXPECT_TRUE(list->MoveItemUp(2));
  EXPECT_EQ(list->GetSeparatorPos(), 2);
  EXPECT_EQ(Texts(*list), "W0;W1;W2;W3;W4;") << "the rows stay";
  list->SetSeparatorPos(1);
  // The mirror case: row 1 is the last before the separator, so moving it down takes the separator
  // back to 0.
  EXPECT_TRUE(list->MoveItemDown(1));
  EXPECT_EQ(list->GetSeparatorPos(), 0);
  EXPECT_FALSE(list->MoveItemUp(0));
  EXPECT_EQ(list->GetSeparatorPos(), 1) << "at the top the separator takes the first row";
  list->SetSeparatorPos(4);
  // The result is false because the last row has nowhere to go, yet the separator still moves from
  // 4 to 3. The return value alone does not tell whether the list changed.
  EXPECT_FALSE(list->MoveItemDown(4));
  EXPECT_EQ(list->GetSeparatorPos(), 3);
  list->SetSeparatorPos(1);
  // Row 4 is not next to the separator, so this is an ordinary swap with row 3, and the selection
  // follows to 3.
  EXPECT_TRUE(list->MoveItemUp(4));
  EXPECT_EQ(Texts(*list), "W0;W1;W2;W4;W3;");

  Frame();
  menu->Render();
  std::vector<uint32_t> rows;
  const Quad* line = nullptr;
  // Kept in a local because line points into it; a pointer into a temporary would dangle after the
  // loop.
  std::vector<Quad> quads = Quads();
  for (const Quad& q : quads) {
    if (q.primitives > 2) rows.push_back(q.colour);
    // A plain quad without a texture is taken to be the separator line; its colour and place are
    // checked below.
    if (q.primitives == 2 && q.texture == 0) line = &q;
  }
  // Past the separator the first colour is grey, the selected row's (3) lighter.
  EXPECT_EQ(rows, (std::vector<uint32_t>{0xFF000001u, 0xFF000001u, 0xFF505050u, 0xFFA0A0A0u,
                                         0xFF505050u}));
  ASSERT_NE(line, nullptr) << "the separator line";
  // With a text height of 40, for example, this would be 100 + 120 - 2 = 218.
  EXPECT_EQ(int(line->y), 100 + TextHeight() * 3 - 2);
  EXPECT_EQ(int(line->h), 1);
  EXPECT_EQ(line->colour, 0xFF000001u);
}

}  // namespace
