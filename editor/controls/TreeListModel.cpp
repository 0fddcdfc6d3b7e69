/*
 * Keeps a tree of multi-column text rows in one flat vector, where an item's number is its index
 * and parents and children refer to each other by number. Additions go through Insert and removals
 * clear nodes through Release or drop them in RemoveAll, which keeps the child lists, the item
 * count and the selection in step. Lookups go through NodeOf, which turns a number that is out of
 * range or released into null, so most calls on a missing item do nothing. Changes to be shown end
 * in Changed, which runs the owner's callback at once, so the state must be consistent by then.
 */
#include "editor/controls/TreeListModel.h"

#include <algorithm>
#include <cstdint>
#include <cctype>

namespace {

// The cast matters: tolower is undefined for negative values, which a plain char above 0x7F may
// have.
int Lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// Works byte by byte; when one text begins the other, the shorter comes first, so "Item" sorts
// before "item1".
int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int d = Lower(a[i]) - Lower(b[i]);
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t FirstDigit(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (IsDigit(text[i])) return i;
  return std::string_view::npos;
}

// Digit runs compared as whole numbers of any length.
int CompareDigitRuns(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  // With leading zeros gone, the longer run is the larger number, and runs of equal length order
  // as text. "007" against "12" becomes "7" against "12" and is below it; no conversion means no
  // overflow.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

// The first index must be that of a digit, as found by FirstDigit; otherwise the run is empty.
std::string_view DigitRun(std::string_view text, size_t first) {
  size_t end = first;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return text.substr(first, end - first);
}

}  // namespace

// For "item2" and "item10" the prefixes match and 2 is below 10, so "item2" comes first. Only the
// first number counts as a number: "a1b10" and "a1b2" tie at 1 and then compare as plain text,
// which puts "a1b10" first.
int CompareCellTexts(std::string_view a, std::string_view b) {
  const size_t da = FirstDigit(a), db = FirstDigit(b);
  if (da == std::string_view::npos && db == std::string_view::npos) return CompareNoCase(a, b);
  // Without a digit the position is npos, and the minimum makes the whole text the prefix.
  const std::string_view pa = a.substr(0, std::min(da, a.size()));
  const std::string_view pb = b.substr(0, std::min(db, b.size()));
  // Prefixes that differ only by case belong together here: comparing them
  // as whole texts would let "Item1x" fall between "item2" and "item10".
  if (CompareNoCase(pa, pb) == 0) {
    if (da == std::string_view::npos) return -1;
    if (db == std::string_view::npos) return 1;
    const int byNumber = CompareDigitRuns(DigitRun(a, da), DigitRun(b, db));
    if (byNumber != 0) return byNumber;
  }
  return CompareNoCase(a, b);
}

// Steps over one separator per column. In a row of "Lev" and "{CLevel}" the separator is at 3, so
// column 1 starts at 4 and, being the last, runs to the end.
std::string TreeListItem::GetCell(int column) const {
  if (column < 0) return {};
  size_t start = 0;
  for (int c = 0; c < column; ++c) {
    const size_t next = text.find(kCellSeparator, start);
    if (next == std::string::npos) return {};
    start = next + 1;
  }
  const size_t end = text.find(kCellSeparator, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Replaces the one cell and leaves its neighbours alone. The cell must not contain kCellSeparator,
// or it would read back as several columns.
void TreeListItem::SetCell(int column, std::string_view cell) {
  if (column < 0) return;
  size_t start = 0;
  for (int c = 0; c < column; ++c) {
    const size_t next = text.find(kCellSeparator, start);
    if (next == std::string::npos) {
      // Fewer columns: separators up to the column, then its text.
      int have = 0;
      for (char ch : text) have += ch == kCellSeparator;
      // Each separator already there accounts for one column step: writing column 2 of a row that
      // has one separator adds one more, and the new cell then lies at the end.
      text.append(size_t(column - have), kCellSeparator);
      text.append(cell);
      return;
    }
    start = next + 1;
  }
  const size_t end = text.find(kCellSeparator, start);
  text.replace(start, end == std::string::npos ? std::string::npos : end - start, cell);
}

int TreeListTree::AddColumn(int index, const std::string& text, int alignment, int width) {
  TreeListColumn column;
  column.text = text;
  column.alignment = alignment;
  column.width = width < 0 ? 0 : width;
  if (index < 0 || index > int(columns_.size())) index = int(columns_.size());
  columns_.insert(columns_.begin() + index, column);
  // Holds only when the list has just grown from empty, so later columns start without an arrow.
  if (columns_.size() == 1) columns_[0].image = 0;
  RecomputeTotalWidth();
  Changed();
  return index;
}

int TreeListTree::GetColumnWidth(int column) const {
  return column >= 0 && column < ColumnCount() ? columns_[size_t(column)].width : 0;
}

int TreeListTree::GetColumnAlignment(int column) const {
  return column >= 0 && column < ColumnCount() ? columns_[size_t(column)].alignment : 0;
}

void TreeListTree::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= ColumnCount()) return;
  columns_[size_t(column)].width = std::max(0, width);
  // The total is renewed before Changed, so a callback that reads TotalWidth gets the new sum.
  RecomputeTotalWidth();
  Changed();
}

void TreeListTree::RecomputeTotalWidth() {
  totalWidth_ = 0;
  for (const TreeListColumn& column : columns_) totalWidth_ += column.width;
}

// Scales the columns by target / sum: widths 100 and 300 fitted to 200 become 50 and 150. With a
// column excluded, its own width stays and the reduction is taken off the target instead.
void TreeListTree::FitColumns(int excluded, int reduction, int width) {
  if (!fitToWidth) return;
  const bool excluding = excluded >= 0 && excluded < ColumnCount();
  // Computed in 64 bits because target times a column width below can exceed an int; a reduction
  // larger than the width gives 0.
  const int64_t target = std::max<int64_t>(0, int64_t(width) - (excluding ? reduction : 0));
  int64_t sum = 0;
  for (int i = 0; i < ColumnCount(); ++i)
    if (i != excluded) sum += columns_[size_t(i)].width;
  // Also keeps the division below from dividing by zero when the columns have no width.
  if (sum == target || sum <= 0) return;
  // Shares round down, so the columns can end slightly short: three equal columns fitted to 100
  // get 33 each, 99 in all.
  for (int i = 0; i < ColumnCount(); ++i)
    if (i != excluded)
      columns_[size_t(i)].width = int(target * columns_[size_t(i)].width / sum);
  RecomputeTotalWidth();
  Changed();
}

int TreeListTree::GetColumnImage(int column) const {
  return column >= 0 && column < ColumnCount() ? columns_[size_t(column)].image : -1;
}

void TreeListTree::SetColumnImage(int column, int image) {
  if (column < 0 || column >= ColumnCount()) return;
  columns_[size_t(column)].image = image;
  Changed();
}

void TreeListTree::OnHeaderClick(int column) {
  if (column < 0 || column >= ColumnCount()) return;
  const int image = columns_[size_t(column)].image;
  // Must be read before the loop below clears the arrows, since the direction depends on the old
  // one.
  const bool ascending = image == -1 || image == 1;
  for (TreeListColumn& each : columns_) each.image = -1;
  columns_[size_t(column)].image = ascending ? 0 : 1;
  // Sorting calls Changed, which also gets the new arrow shown.
  SortRecursive(column, ascending, kTreeRoot);
}

// The root passes this test, unlike in Exists. The pointer is good only until nodes_ grows, so it
// must not be held across Insert.
TreeListTree::Node* TreeListTree::NodeOf(TreeItem item) {
  if (item < 0 || item >= int(nodes_.size()) || !nodes_[size_t(item)].used) return nullptr;
  return &nodes_[size_t(item)];
}

const TreeListTree::Node* TreeListTree::NodeOf(TreeItem item) const {
  if (item < 0 || item >= int(nodes_.size()) || !nodes_[size_t(item)].used) return nullptr;
  return &nodes_[size_t(item)];
}

// Both the parent and the sibling are checked before anything is stored, so a failed call leaves
// the tree as it was.
TreeItem TreeListTree::Insert(TreeItem parent, TreeItem after, TreeListItem record) {
  Node* owner = NodeOf(parent);
  if (!owner) return kNoTreeItem;
  std::vector<TreeItem>& siblings = owner->children;
  size_t at = siblings.size();
  if (after == kTreeFirst) {
    at = 0;
  } else if (after != kTreeLast) {
    const auto found = std::find(siblings.begin(), siblings.end(), after);
    if (found == siblings.end()) return kNoTreeItem;
    at = size_t(found - siblings.begin()) + 1;
  }
  // The new number is the next index at the end; slots emptied by Release are not refilled.
  const TreeItem item = TreeItem(nodes_.size());
  Node node;
  node.used = true;
  node.parent = parent;
  node.record = std::move(record);
  nodes_.push_back(std::move(node));
  // The push may have moved the nodes: find the parent's list again.
  std::vector<TreeItem>& list = nodes_[size_t(parent)].children;
  list.insert(list.begin() + long(at), item);
  ++itemCount_;
  Changed();
  return item;
}

TreeItem TreeListTree::AddItem(const std::string& text, TreeItem parent, TreeItem after) {
  TreeListItem record;
  record.text = text;
  return Insert(parent, after, std::move(record));
}

TreeItem TreeListTree::AddItem(const std::string& text, const std::string& second,
                               TreeItem parent) {
  TreeListItem record;
  record.text = text;
  record.SetCell(1, second);
  return Insert(parent, kTreeLast, std::move(record));
}

// The root is left out here, which keeps the record setters and RemoveItem away from it.
bool TreeListTree::Exists(TreeItem item) const { return item > kTreeRoot && NodeOf(item); }

// A top-level item answers kTreeRoot and the root answers kNoTreeItem, so a walk upwards ends by
// itself.
TreeItem TreeListTree::Parent(TreeItem item) const {
  const Node* node = NodeOf(item);
  return node ? node->parent : kNoTreeItem;
}

// The reference points into the node, so copy the list before adding or removing items. A missing
// item gets a shared empty list that outlives the call.
const std::vector<TreeItem>& TreeListTree::Children(TreeItem item) const {
  static const std::vector<TreeItem> kNone;
  const Node* node = NodeOf(item);
  return node ? node->children : kNone;
}

const TreeListItem* TreeListTree::Record(TreeItem item) const {
  return Exists(item) ? &NodeOf(item)->record : nullptr;
}

void TreeListTree::SetCellText(TreeItem item, int column, std::string_view text) {
  if (!Exists(item)) return;
  NodeOf(item)->record.SetCell(column, text);
  Changed();
}

std::string TreeListTree::GetCellText(TreeItem item, int column) const {
  const TreeListItem* record = Record(item);
  return record ? record->GetCell(column) : std::string();
}

std::string TreeListTree::GetCellTextAt(int position, int column) const {
  return GetCellText(GetItemAt(position), column);
}

// Does not call Changed, unlike the text, colour and bold setters.
void TreeListTree::SetItemUserData(TreeItem item, uint32_t value) {
  if (Exists(item)) NodeOf(item)->record.userData = value;
}

uint32_t TreeListTree::GetItemUserData(TreeItem item) const {
  const TreeListItem* record = Record(item);
  return record ? record->userData : 0;
}

void TreeListTree::SetItemTextColour(TreeItem item, uint32_t colour) {
  if (!Exists(item)) return;
  NodeOf(item)->record.colour = colour;
  Changed();
}

void TreeListTree::SetItemBold(TreeItem item, bool bold) {
  if (!Exists(item)) return;
  NodeOf(item)->record.bold = bold;
  Changed();
}

// Clears the item and its whole subtree but does not take it out of its parent's list; the callers
// do that. The vector is never resized here, so the node reference survives the recursion.
void TreeListTree::Release(TreeItem item) {
  Node& node = nodes_[size_t(item)];
  for (TreeItem child : node.children) Release(child);
  // An unused node makes NodeOf refuse the number from now on.
  node = Node{};
  --itemCount_;
  if (selected == item) selected = kNoTreeItem;
}

bool TreeListTree::RemoveItem(TreeItem item) {
  if (!Exists(item)) return false;
  std::vector<TreeItem>& siblings = nodes_[size_t(NodeOf(item)->parent)].children;
  // Must come before Release, which wipes the parent number needed to find this list.
  siblings.erase(std::find(siblings.begin(), siblings.end(), item));
  Release(item);
  Changed();
  return true;
}

bool TreeListTree::RemoveItemAt(int position) { return RemoveItem(GetItemAt(position)); }

void TreeListTree::RemoveChildren(TreeItem item) {
  Node* node = NodeOf(item);
  if (!node) return;
  // The item itself stays, so its list is taken away first and its former children are then
  // released one by one. With kTreeRoot this empties the tree.
  const std::vector<TreeItem> children = std::move(node->children);
  nodes_[size_t(item)].children.clear();
  for (TreeItem child : children) Release(child);
  Changed();
}

void TreeListTree::RemoveAll() {
  // Keeps node 0, since the other methods count on the root being there; the columns are not
  // touched.
  nodes_.resize(1);
  nodes_[0].children.clear();
  itemCount_ = 0;
  selected = kNoTreeItem;
  Changed();
}

TreeItem TreeListTree::CopyLeafItem(TreeItem item, TreeItem parent, TreeItem after) {
  if (!Exists(item) || HasChildren(item)) return kNoTreeItem;
  // The record is passed by value, so the copy is complete before Insert can move the nodes.
  return Insert(parent, after, NodeOf(item)->record);
}

TreeItem TreeListTree::MoveLeafItem(TreeItem item, TreeItem parent, TreeItem after) {
  // The item cannot be its own anchor, because it is gone by the time Insert looks for the
  // sibling.
  if (!Exists(item) || HasChildren(item) || !NodeOf(parent) || after == item) return kNoTreeItem;
  if (parent == item) return kNoTreeItem;
  // Copied before RemoveItem blanks the node. The moved item gets a new number, so callers must
  // use the returned one, and a selection on the old item is cleared.
  TreeListItem record = NodeOf(item)->record;
  RemoveItem(item);
  return Insert(parent, after, std::move(record));
}

void TreeListTree::SortByColumn(int column, bool ascending, TreeItem parent) {
  Node* node = NodeOf(parent);
  if (!node) return;
  std::vector<TreeItem>& children = node->children;
  std::stable_sort(children.begin(), children.end(), [&](TreeItem a, TreeItem b) {
    const std::string ta = nodes_[size_t(a)].record.GetCell(column);
    const std::string tb = nodes_[size_t(b)].record.GetCell(column);
    const int order = CompareCellTexts(ta, tb);
    // Descending turns the test round instead of reversing the result, so equal cells keep their
    // order in both directions.
    return ascending ? order < 0 : order > 0;
  });
  Changed();
}

void TreeListTree::SortRecursive(int column, bool ascending, TreeItem parent) {
  if (!NodeOf(parent)) return;
  SortByColumn(column, ascending, parent);
  // A copy, because the sorts below run the changed callback, which could alter the list being
  // walked; a child that has gone is skipped by the test at the top.
  const std::vector<TreeItem> children = Children(parent);
  for (TreeItem child : children) SortRecursive(column, ascending, child);
}

TreeItem TreeListTree::GetItemAt(int position) const {
  const std::vector<TreeItem>& top = nodes_[0].children;
  return position >= 0 && position < int(top.size()) ? top[size_t(position)] : kNoTreeItem;
}

int TreeListTree::GetPositionOf(TreeItem item) const {
  // Searches the root's children only, so a nested item is not found and gives -1.
  const std::vector<TreeItem>& top = nodes_[0].children;
  const auto found = std::find(top.begin(), top.end(), item);
  return found == top.end() ? -1 : int(found - top.begin());
}

bool TreeListTree::IsExpanded(TreeItem item) const {
  const Node* node = NodeOf(item);
  return node && node->expanded;
}

void TreeListTree::SetExpanded(TreeItem item, bool expanded) {
  if (!Exists(item)) return;
  NodeOf(item)->expanded = expanded;
  Changed();
}

void TreeListTree::ToggleExpand(TreeItem item) {
  if (!Exists(item)) return;
  // Runs on closing as well as opening, and while IsExpanded still gives the old state.
  if (expandCallback) expandCallback(*this, item);
  // Tested again because the callback may have removed the item.
  if (Exists(item)) SetExpanded(item, !IsExpanded(item));
}
