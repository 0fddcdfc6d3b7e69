#pragma once
// The tree-list control's model: a tree whose rows carry text columns under
// a column header, with the header's sort arrows. The window
// (editor/ui/TreeListCtrl.h) draws it and turns clicks into its calls; the
// script explorer fills it.
//
// Every item but the root holds a TreeListItem record: the texts of all
// its columns joined by kCellSeparator (column 0 first), the caller's
// value, bold and a text colour. Column c is the text between the c-th and
// the (c+1)-th separator; a column past the last separator is empty.
//
// Items are numbers: kTreeRoot (0) is the invisible root, real items are
// above 0, kNoTreeItem is none. A removed item's number is never given out
// again, so a number kept by a caller finds nothing rather than another
// item.
//
// Sorting compares cell texts naturally (CompareCellTexts): "item2" comes
// before "item10". A column without an arrow sorts ascending at its first
// header click; later clicks alternate.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A byte no UTF-8 text holds, so letters such as "\xc3\xb6" (whose second
// byte is 0xB6, the pilcrow's Latin-1 code) stay in their cell.
constexpr char kCellSeparator = char(0xFF);

using TreeItem = int;
constexpr TreeItem kTreeRoot = 0;
constexpr TreeItem kNoTreeItem = -1;
// "Insert after" for the end of the parent's children.
constexpr TreeItem kTreeLast = -2;
// "Insert after" for the front.
constexpr TreeItem kTreeFirst = -3;

// The default text colour (the window text's).
constexpr uint32_t kWindowTextColour = 0xFF000000u;

struct TreeListItem {
  std::string text;
  uint32_t userData = 0;
  bool bold = false;
  uint32_t colour = kWindowTextColour;

  std::string GetCell(int column) const;
  void SetCell(int column, std::string_view cell);
};

enum TreeListAlignment { kColumnAlignLeft = 0, kColumnAlignRight = 1, kColumnAlignCentre = 2 };

struct TreeListColumn {
  std::string text;
  int alignment = kColumnAlignLeft;
  int width = 0;
  int image = -1;  // -1 none, 0 the ascending arrow, 1 the descending one
};

// Natural comparison of two cell texts: below 0, 0 or above 0. A text's
// number is the run of digits from its first digit and its prefix the text
// before it. Texts whose prefixes are equal but for case compare by their
// numbers first (a text without digits counting below any number); all
// others, and ties, compare as whole texts without regard to case.
int CompareCellTexts(std::string_view a, std::string_view b);

class TreeListTree {
 public:
  // Columns. `index` places the column (past the end: appended); the
  // first column gets the ascending arrow. Answers the column's index.
  int AddColumn(int index, const std::string& text, int alignment, int width);
  int ColumnCount() const { return int(columns_.size()); }
  const TreeListColumn& Column(int column) const { return columns_[size_t(column)]; }
  // 0 when there is no such column.
  int GetColumnWidth(int column) const;
  int GetColumnAlignment(int column) const;
  void SetColumnWidth(int column, int width);
  int TotalWidth() const { return totalWidth_; }
  void RecomputeTotalWidth();
  int GetColumnImage(int column) const;
  void SetColumnImage(int column, int image);
  // Fitting the columns to a width, while the switch is on (off at first):
  // the columns but `excluded` (-1: none) share the width, less
  // `reduction` when one is excluded, in proportion to their widths, when
  // they do not fill it exactly. Columns of no width at all stay so.
  bool fitToWidth = false;
  void FitColumns(int excluded, int reduction, int width);

  // A header click: the column's arrow turns (ascending when it had none
  // or the descending one), every other arrow goes, and the whole tree is
  // sorted by that column.
  void OnHeaderClick(int column);

  // Items. `after` is a sibling, kTreeFirst or kTreeLast. kNoTreeItem when
  // the parent or the sibling is not there.
  TreeItem AddItem(const std::string& text, TreeItem parent = kTreeRoot,
                   TreeItem after = kTreeLast);
  TreeItem AddItem(const std::string& text, const std::string& second, TreeItem parent);
  bool Exists(TreeItem item) const;
  int ItemCount() const { return itemCount_; }
  TreeItem Parent(TreeItem item) const;
  const std::vector<TreeItem>& Children(TreeItem item) const;
  bool HasChildren(TreeItem item) const { return !Children(item).empty(); }
  const TreeListItem* Record(TreeItem item) const;

  void SetCellText(TreeItem item, int column, std::string_view text);
  // Empty for an item without a record or a column it does not have.
  std::string GetCellText(TreeItem item, int column) const;
  // The cell of the top-level item at that position.
  std::string GetCellTextAt(int position, int column) const;
  void SetItemUserData(TreeItem item, uint32_t value);
  uint32_t GetItemUserData(TreeItem item) const;
  void SetItemTextColour(TreeItem item, uint32_t colour);
  void SetItemBold(TreeItem item, bool bold);

  // Removes the item and everything under it; false when it is not there
  // (the root is never removed).
  bool RemoveItem(TreeItem item);
  bool RemoveItemAt(int position);
  void RemoveChildren(TreeItem item);
  void RemoveAll();
  // For an item without children: a copy (texts and values) under the new
  // parent; kNoTreeItem for an item with children. Moving removes the
  // source first.
  TreeItem CopyLeafItem(TreeItem item, TreeItem parent, TreeItem after);
  TreeItem MoveLeafItem(TreeItem item, TreeItem parent, TreeItem after);

  // Sorts the parent's children by the column (stable for equal texts).
  void SortByColumn(int column, bool ascending, TreeItem parent = kTreeRoot);
  // The parent's children, then each one's, depth first.
  void SortRecursive(int column, bool ascending, TreeItem parent = kTreeRoot);

  // The top-level item at a position (kNoTreeItem past the end), and the
  // position of a top-level item (-1 for any other).
  TreeItem GetItemAt(int position) const;
  int GetPositionOf(TreeItem item) const;

  // Expansion, as the window shows it. The expand button calls the
  // callback first (it may fill the item), then toggles.
  bool IsExpanded(TreeItem item) const;
  void SetExpanded(TreeItem item, bool expanded);
  void ToggleExpand(TreeItem item);
  std::function<void(TreeListTree&, TreeItem)> expandCallback;

  // The selected item (kNoTreeItem for none).
  TreeItem selected = kNoTreeItem;
  // Called after every change the window should show.
  std::function<void()> changed;

 private:
  struct Node {
    bool used = false;
    TreeItem parent = kNoTreeItem;
    std::vector<TreeItem> children;
    TreeListItem record;
    bool expanded = false;
  };
  Node* NodeOf(TreeItem item);
  const Node* NodeOf(TreeItem item) const;
  TreeItem Insert(TreeItem parent, TreeItem after, TreeListItem record);
  void Release(TreeItem item);
  void Changed() {
    if (changed) changed();
  }

  std::vector<TreeListColumn> columns_;
  int totalWidth_ = 0;
  // Node 0 is the root.
  std::vector<Node> nodes_{Node{true, kNoTreeItem, {}, {}, true}};
  int itemCount_ = 0;
};
