#pragma once
// MenuItemList: the scrolling, selectable list of text rows (save games,
// maps, key rows ...). It owns a border drawn behind its rows (made on the
// first CalcPosition) and, while the rows do not fit, a scroller at its
// right edge whose value is the first row shown. Row 0 may be a header,
// drawn apart and never moved.
//
// A left-button release over a row selects it; a second release on the
// selected row double-clicks it (row 0 never counts). The release is never
// taken, so a click on a list runs no item action. Every index from a click,
// a script or the scroller is range-checked.
//
// Row layout: drawn rows start at the item's pixel y (after the header and
// its 16-unit gap); hit rows start 14 units below the pixel y; one row is
// the text height of the big font. A text height of 0 gives no visible rows.
//
// MenuItemWeaponList: the weapon-order list; rows 0 .. separator are the
// chosen part, the rows after it are drawn greyed, and moving a row across
// the separator moves the separator instead.

#include <memory>
#include <vector>

#include "ui/menu/MenuItem.h"

class MenuItemBorder;
class MenuItemScroller;

class MenuItemList : public MenuItem {
 public:
  struct MenuListItem {
    String text;
    void* data = nullptr;  // the adder's; never touched or freed here
  };

  explicit MenuItemList(bool header = false);
  ~MenuItemList() override;

  void Render() override;
  void SetPosition(int x, int y) override;
  void SetColors(unsigned long normal, unsigned long disabled, unsigned long highlighted,
                 unsigned long description) override;
  void CalcSize() override;
  void CalcPosition() override;
  bool SendEvent(MenuEvent kind, int code, void* data) override;

  virtual void DrawElem(MenuListItem* row, int x, int y, bool header);
  // False (nothing added) when a row of that text exists.
  virtual bool AddItem(const String& text, void* data);
  // False for an index outside the rows.
  virtual bool RemoveItem(int index);
  virtual bool MoveItemUp(int index);
  virtual bool MoveItemDown(int index);
  // Both sizes are held to 0 .. kMenuMaxExtent.
  virtual void SetMaxHeight(int h);

  int GetNumItems() const { return int(rows.size()); }
  // Null outside the rows.
  MenuListItem* GetItem(int index) const;
  MenuListItem* GetSelected() const { return GetItem(selected); }
  MenuListItem* GetDoubleClicked() const { return GetItem(doubleClicked); }
  int GetSelectedIndex() const { return selected; }
  int GetDoubleClickedIndex() const { return doubleClicked; }
  // Selects a row (-1 for none); false and unchanged outside the rows.
  bool SetSelectedIndex(int index);
  MenuListItem* GetFirst() const { return GetItem(headerUse ? 1 : 0); }
  void SetHeaderUse(bool on) { headerUse = on; }
  bool GetHeaderUse() const { return headerUse; }
  int GetMaxHeight() const { return maxHeight; }
  void SetBorderWidth(int w);
  int GetBorderWidth() const { return borderWidth; }
  int GetVisibleRows() const { return visibleRows; }
  MenuItemBorder* GetBorder() const { return border.get(); }
  MenuItemScroller* GetScroller() const { return scroller.get(); }
  // Removes every row but the header.
  void RemoveAll();

 protected:
  // Where the drawn rows go: the first row index, how many, the gap below
  // the header and the row height, all for the current scale.
  struct RowLayout {
    int first = 0;
    int count = 0;
    float gap = 0.0f;
    int rowHeight = 0;
  };
  RowLayout Rows();
  // The colour of a row drawn at y: a header's the first; a selected row
  // (or any, disabled) the second; the row under the mouse the third.
  uint32_t RowColour(const MenuListItem* row, int y, bool header) const;
  // Draws row `index` (in range) at (x, y).
  virtual void DrawRow(int index, int x, int y);
  // The list's x in layout units (the centred column's left for x -1).
  int LayoutLeft() const;
  int RowHeight();
  int ScrollValue() const;
  void UpdateScrollRange();

  int visibleRows = 0;
  std::vector<std::unique_ptr<MenuListItem>> rows;
  int selected = -1;
  int doubleClicked = -1;
  int maxHeight = 0;
  int borderWidth = 300;
  bool headerUse = false;
  std::unique_ptr<MenuItemScroller> scroller;
  std::unique_ptr<MenuItemBorder> border;
};

class MenuItemWeaponList : public MenuItemList {
 public:
  explicit MenuItemWeaponList(bool header = false) : MenuItemList(header) {
    type = kItemWeaponList;
  }
  void Render() override;
  bool MoveItemUp(int index) override;
  bool MoveItemDown(int index) override;
  // Held to 0 .. kMenuMaxExtent (a position past the rows is kept).
  void SetSeparatorPos(int position);
  int GetSeparatorPos() const { return separator; }

 protected:
  void DrawRow(int index, int x, int y) override;

 private:
  int separator = 0;
};
