// The tree-list control's model: cell texts around the separator, the
// natural sort and its ordering, header clicks, item operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/TreeListModel.h"

namespace {

// A string rather than the bare constant: "a" + S joins texts, while adding a character to a
// literal would only move a pointer.
const std::string S(1, kCellSeparator);

// Each case writes one cell into a ready text, then checks the whole joined text and the cell read
// back. Writing past the last cell adds the separators in between: column 3 of "a" needs three of
// them. Writing inside leaves the cells on both sides alone, and emptying the last cell keeps its
// separator.
TEST(TreeListCells, SetAndGetAroundTheSeparator) {
  struct Case {
    std::string text;
    int column;
    std::string cell;
    std::string expected;
  };
  const Case cases[] = {
      {"a", 3, "x", "a" + S + S + S + "x"},   // columns 1 and 2 stay empty
      {"a" + S + "c", 0, "b", "b" + S + "c"},  // column 0 before the first separator
      {"a" + S + "c" + S + "d", 1, "B", "a" + S + "B" + S + "d"},
      {"a" + S + "c", 1, "", "a" + S},
      {"", 1, "v", S + "v"},
  };
  for (const Case& c : cases) {
    TreeListItem item;
    item.text = c.text;
    item.SetCell(c.column, c.cell);
    EXPECT_EQ(item.text, c.expected) << c.column;
    EXPECT_EQ(item.GetCell(c.column), c.cell);
  }
  // Keys and values of UTF-8 letters stay whole in their columns.
  TreeListItem letters;
  // The literal is split before the e because a hex escape takes every hex digit that follows:
  // \x9fe would be one escape, too large for a char. The l in the next text is no hex digit and
  // needs no split.
  letters.SetCell(0, "Gr\xc3\xb6\xc3\x9f" "e");
  letters.SetCell(1, "\xc2\xb6 \xc3\xb6l");
  EXPECT_EQ(letters.GetCell(0), "Gr\xc3\xb6\xc3\x9f" "e");
  EXPECT_EQ(letters.GetCell(1), "\xc2\xb6 \xc3\xb6l");
  EXPECT_EQ(letters.GetCell(2), "");
  TreeListItem two;
  two.text = "a" + S + "b";
  // Reading beyond the last cell gives an empty text, here column 5 of a text with two cells.
  EXPECT_EQ(two.GetCell(5), "");
  EXPECT_EQ(two.GetCell(1), "b");
}

TEST(TreeListSort, NaturalOrderAndTheCasesOfTheHeader) {
  TreeListTree tree;
  tree.AddColumn(0, "Name", kColumnAlignLeft, 150);
  for (const char* name : {"item10", "item2", "Item1"}) tree.AddItem(name);
  // Sorting reorders the items themselves, so the positions read below follow the new order. Digit
  // runs count as numbers, which puts 2 before 10.
  tree.SortByColumn(0, true);
  EXPECT_EQ(tree.GetCellTextAt(0, 0), "Item1");
  EXPECT_EQ(tree.GetCellTextAt(1, 0), "item2");
  EXPECT_EQ(tree.GetCellTextAt(2, 0), "item10");
  tree.SortByColumn(0, false);
  EXPECT_EQ(tree.GetCellTextAt(0, 0), "item10");

  struct Pair {
    const char* a;
    const char* b;
    int sign;
  };
  // The v pair has runs of 20 and 21 digits, more than 64 bits hold, so the comparison can't rest
  // on converting them to integers. Equal numbers need not tie: a01 comes before a1, whereas x and
  // X do tie.
  const Pair pairs[] = {
      {"item2", "item10", -1},  {"abc", "ABD", -1},        {"x", "X", 0},
      {"item", "item0", -1},    {"a9", "ab1", -1},         {"v99999999999999999999", "v100000000000000000000", -1},
      {"a01", "a1", -1},        {"Item1x", "item2", -1},   {"item10", "Item1x", 1},
  };
  for (const Pair& p : pairs) {
    const int order = CompareCellTexts(p.a, p.b);
    // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1: an order of 5 gives 1
    // - 0, an order of -3 gives 0 - 1.
    EXPECT_EQ((order > 0) - (order < 0), p.sign) << p.a << " " << p.b;
    const int back = CompareCellTexts(p.b, p.a);
    EXPECT_EQ((back > 0) - (back < 0), -p.sign) << p.b << " " << p.a;
  }
}

// The comparison is a strict weak ordering over texts that mix prefixes,
// cases and numbers (comparing texts whose prefixes differ only by case as
// whole texts was not: item2 < item10 < Item1x < item2).
TEST(TreeListSort, TheComparisonIsAStrictWeakOrdering) {
  const std::vector<std::string> texts = {
      "item2", "item10", "Item1x", "ITEM3", "item",  "Item",  "a-1", "a9",   "a10", "ab1", "A10b",
      "",      "0",      "00",     "007",   "x1y2",  "x1y10", "X1z", "b",    "B2",  "b02", "b2",
      "z:1",   "z9",     "9z",     "10",    "10a",   "10A",   "_1",  "~2",   "a b", "a 1", "a 10"};
  auto less = [](const std::string& a, const std::string& b) { return CompareCellTexts(a, b) < 0; };
  // Built from less alone, the way a sorting algorithm sees a tie: neither text comes before the
  // other.
  auto equivalent = [&](const std::string& a, const std::string& b) {
    return !less(a, b) && !less(b, a);
  };
  // The 33 texts are tried in every combination, 35937 triples. Algorithms such as std::sort have
  // undefined behaviour when a comparison breaks one of the four rules checked here, so a new case
  // in CompareCellTexts belongs in the list above.
  for (const std::string& a : texts) {
    EXPECT_FALSE(less(a, a)) << a;
    for (const std::string& b : texts) {
      if (less(a, b)) {
        EXPECT_FALSE(less(b, a)) << a << " " << b;
      }
      for (const std::string& c : texts) {
        if (less(a, b) && less(b, c)) {
          EXPECT_TRUE(less(a, c)) << a << " " << b << " " << c;
        }
        // Ties must carry over as well. If a ties with b and b with c while a sorts before c, the
        // result would depend on the order in which the items were added.
        if (equivalent(a, b) && equivalent(b, c)) {
          EXPECT_TRUE(equivalent(a, c)) << a << " " << b << " " << c;
        }
      }
    }
  }
}

TEST(TreeListSort, HeaderClicksTurnTheArrowsAndSortTheWholeTree) {
  TreeListTree tree;
  tree.AddColumn(0, "Name", kColumnAlignLeft, 150);
  tree.AddColumn(1, "Value", kColumnAlignLeft, 300);
  EXPECT_EQ(tree.TotalWidth(), 450);
  EXPECT_EQ(tree.GetColumnImage(0), 0);  // the first column starts ascending
  EXPECT_EQ(tree.GetColumnImage(1), -1);
  // The values are chosen so that the two columns disagree: by name a comes before b, by value b
  // (2) comes before a (3). The children y and x differ in the same way.
  const TreeItem b = tree.AddItem("b", "2", kTreeRoot);
  tree.AddItem("a", "3", kTreeRoot);
  tree.AddItem("y", "1", b);
  tree.AddItem("x", "9", b);

  // Column 0, with its arrow, sorts descending at its first click.
  tree.OnHeaderClick(0);
  EXPECT_EQ(tree.GetColumnImage(0), 1);
  EXPECT_EQ(tree.GetCellTextAt(0, 0), "b");
  // The handle b still names its item after the sort, but the list of children has to be read
  // again because their order may have changed.
  EXPECT_EQ(tree.GetCellText(tree.Children(b)[0], 0), "y");

  // Column 1, without one, sorts ascending first, then alternates.
  const int expected[][2] = {{0, -1}, {1, -1}, {0, -1}};
  // Ascending by value gives b (2) before a (3) and y (1) before x (9); the second click turns
  // both levels round and the third restores them.
  const char* firstTop[] = {"b", "a", "b"};
  const char* firstChild[] = {"y", "x", "y"};
  for (int click = 0; click < 3; ++click) {
    tree.OnHeaderClick(1);
    // Each expected row holds the image of column 1 first, then that of column 0, which stays -1
    // because the arrow has moved away from it.
    EXPECT_EQ(tree.GetColumnImage(1), expected[click][0]) << click;
    EXPECT_EQ(tree.GetColumnImage(0), expected[click][1]) << click;
    EXPECT_EQ(tree.GetCellTextAt(0, 0), firstTop[click]) << click;
    EXPECT_EQ(tree.GetCellText(tree.Children(b)[0], 0), firstChild[click]) << click;
  }
}

TEST(TreeListItems, RemovingCopyingMovingAndPositions) {
  TreeListTree tree;
  const TreeItem a = tree.AddItem("a");
  const TreeItem b = tree.AddItem("b");
  const TreeItem c = tree.AddItem("c", kTreeRoot, a);  // after a
  // The top level now reads a, c, b, so c is at 1 and b has moved to 2.
  EXPECT_EQ(tree.GetPositionOf(c), 1);
  EXPECT_EQ(tree.GetItemAt(2), b);
  const TreeItem leaf = tree.AddItem("leaf", "v", a);
  EXPECT_EQ(tree.GetPositionOf(leaf), -1);  // not a top-level item
  // The count takes in nested items: a, c, b and leaf.
  EXPECT_EQ(tree.ItemCount(), 4);

  EXPECT_EQ(tree.CopyLeafItem(a, b, kTreeLast), kNoTreeItem);  // a has a child
  const TreeItem copy = tree.CopyLeafItem(leaf, b, kTreeLast);
  EXPECT_EQ(tree.GetCellText(copy, 1), "v");
  EXPECT_EQ(tree.ItemCount(), 5);
  // A move gives the item a new handle and ends the old one, so callers must go on with the
  // result. The count stays at 5.
  const TreeItem moved = tree.MoveLeafItem(leaf, c, kTreeFirst);
  EXPECT_FALSE(tree.Exists(leaf));
  EXPECT_EQ(tree.Parent(moved), c);
  EXPECT_EQ(tree.ItemCount(), 5);

  tree.SetItemUserData(moved, 77);
  EXPECT_EQ(tree.GetItemUserData(moved), 77u);
  EXPECT_EQ(tree.GetItemUserData(kTreeRoot), 0u);
  EXPECT_EQ(tree.GetCellText(kTreeRoot, 0), "");

  tree.RemoveChildren(c);
  EXPECT_FALSE(tree.Exists(moved));
  // Only the moved leaf went; c itself stays, beside a, b and the copy below b.
  EXPECT_EQ(tree.ItemCount(), 4);
  tree.AddItem("under a", a);
  EXPECT_TRUE(tree.RemoveItemAt(0));  // a and its child
  EXPECT_EQ(tree.ItemCount(), 3);
  EXPECT_FALSE(tree.RemoveItem(a));
  // A number once given is never given again.
  const TreeItem again = tree.AddItem("again");
  // A handle kept after its item was removed therefore can't come to mean a later item.
  EXPECT_NE(again, a);
  tree.RemoveAll();
  EXPECT_EQ(tree.ItemCount(), 0);
  EXPECT_EQ(tree.GetItemAt(0), kNoTreeItem);
}

TEST(TreeListItems, TheExpandButtonCallsTheCallbackFirst) {
  TreeListTree tree;
  const TreeItem a = tree.AddItem("a");
  std::vector<std::string> calls;
  // The callback may rebuild the children of the very item being toggled. It clears them before
  // filling, so two toggles still leave one child.
  tree.expandCallback = [&](TreeListTree& t, TreeItem item) {
    calls.push_back(t.GetCellText(item, 0) + (t.IsExpanded(item) ? " open" : " closed"));
    t.RemoveChildren(item);
    t.AddItem("filled", item);
  };
  tree.ToggleExpand(a);
  tree.ToggleExpand(a);
  // The recorded states are those before each toggle, and closing calls the callback as well as
  // opening.
  EXPECT_EQ(calls, (std::vector<std::string>{"a closed", "a open"}));
  EXPECT_FALSE(tree.IsExpanded(a));
  EXPECT_EQ(tree.Children(a).size(), 1u);
}

}  // namespace

namespace {

TEST(TreeListColumns, FittingSharesTheWidthInProportion) {
  struct Case {
    bool on;
    // The excluded column keeps its width, and the reduction is taken off the width only when such
    // a column exists. With 1, 20 and 420 the other two columns, 150 and 50, share 400 and double
    // to 300 and 100.
    int excluded, reduction, width;
    std::vector<int> expected;
  } cases[] = {
      {false, -1, 0, 900, {150, 300, 50}},  // the switch is off
      {true, -1, 0, 1000, {300, 600, 100}},
      {true, -1, 0, 250, {75, 150, 25}},
      {true, -1, 50, 500, {150, 300, 50}},  // they fill it: unchanged; no column excluded, no reduction
      {true, 1, 20, 420, {300, 300, 100}},  // the others share 400
      {true, 7, 20, 250, {75, 150, 25}},    // no such column: none excluded
      {true, -1, 0, -5, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Each case needs a new tree, because fitting overwrites the widths from which the proportions
    // are taken.
    TreeListTree tree;
    tree.AddColumn(0, "Name", kColumnAlignLeft, 150);
    tree.AddColumn(1, "Value", kColumnAlignLeft, 300);
    tree.AddColumn(2, "Type", kColumnAlignLeft, 50);
    tree.fitToWidth = c.on;
    tree.FitColumns(c.excluded, c.reduction, c.width);
    std::vector<int> widths;
    for (int i = 0; i < 3; ++i) widths.push_back(tree.GetColumnWidth(i));
    EXPECT_EQ(widths, c.expected) << c.width;
    int total = 0;
    for (int w : widths) total += w;
    EXPECT_EQ(tree.TotalWidth(), total);
  }
  // Columns of no width give nothing to share.
  TreeListTree empty;
  empty.AddColumn(0, "Name", kColumnAlignLeft, 0);
  empty.fitToWidth = true;
  // The widths add up to 0, so there is no proportion to scale by, and the column stays at 0
  // instead of dividing by that sum.
  empty.FitColumns(-1, 0, 300);
  EXPECT_EQ(empty.GetColumnWidth(0), 0);
}

}  // namespace
