// The menus' list of text rows and the weapon-order list.
#include "ui/menu/controls/MenuList.h"

#include <algorithm>
#include <utility>

#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/ControlSupport.h"
#include "ui/menu/controls/MenuBorder.h"
#include "ui/menu/controls/MenuScroller.h"

using namespace menucontrols;

// Keeps a column of text rows, draws those that fit and turns a left release into a selection.
// CalcSize works out how many rows fit, and the scroll range, drawing and click test all rest on
// that number. A scroller is made once the rows outgrow the space and dropped when a removal lets
// them fit; its value is the scroll offset in rows. The border only borrows the scroller, so it is
// told when one comes or goes. The weapon list adds a separator index: moving a row across that
// line moves the line and leaves the rows in place.
MenuItemList::MenuItemList(bool header) : headerUse(header) { type = kItemList; }

MenuItemList::~MenuItemList() {
  // The border holds a plain pointer to the scroller, so it lets go here, before the members are
  // destroyed.
  if (border) border->RemoveScroller();
}

MenuItemList::MenuListItem* MenuItemList::GetItem(int index) const {
  return index >= 0 && index < int(rows.size()) ? rows[size_t(index)].get() : nullptr;
}

bool MenuItemList::SetSelectedIndex(int index) {
  // An index of -1 clears the selection; another index without a row leaves it as it was.
  if (index != -1 && !GetItem(index)) return false;
  selected = index;
  return true;
}

int MenuItemList::LayoutLeft() const {
  if (layoutX != -1) return layoutX;
  VexMenu* menu = GetMainMenu();
  // In layout units of a 1024-wide screen, not pixels: a menu 600 wide starts at 212.
  return (1024 - (menu ? menu->GetMenuWidth() : 0)) / 2;
}

int MenuItemList::RowHeight() { return SelectBigFont() ? MenuHud()->GetTextHeight() : 0; }

int MenuItemList::ScrollValue() const { return scroller ? scroller->GetValue() : 0; }

void MenuItemList::UpdateScrollRange() {
  // The highest value puts the last row at the bottom: 30 rows with 12 visible scroll from 0 to
  // 18.
  if (scroller) scroller->SetMinMax(0, std::max(0, GetNumItems() - visibleRows));
}

void MenuItemList::SetColors(unsigned long normal, unsigned long disabledColour,
                             unsigned long highlighted, unsigned long descriptionColour) {
  MenuItem::SetColors(normal, disabledColour, highlighted, descriptionColour);
  if (scroller) scroller->SetColors(normal, disabledColour, highlighted, descriptionColour);
}

void MenuItemList::SetBorderWidth(int w) {
  borderWidth = MenuExtent(w);
  // The scale is refreshed first because CalcSize multiplies by it.
  UpdateScale();
  CalcSize();
}

void MenuItemList::SetMaxHeight(int h) {
  maxHeight = MenuExtent(h);
  UpdateScale();
  CalcSize();
  if (!scroller) return;
  scroller->SetScrollerHeight(maxHeight);
  UpdateScrollRange();
}

void MenuItemList::CalcSize() {
  if (rows.empty()) {
    width = height = visibleRows = 0;
    return;
  }
  width = int(float(borderWidth - 40) * scaleX);
  // Only whole rows count: a maximum height of 400 at scale 0.75 with 24-pixel text gives 12.5, so
  // 12 rows.
  const int rowHeight = RowHeight();
  // No text height (no HUD, an empty font): no row fits.
  visibleRows = rowHeight > 0 ? int(float(maxHeight) * scaleY / float(rowHeight)) : 0;
  height = int(float(maxHeight + 14) * scaleY);
  if (border) {
    // In layout units, not pixels. The border is 40 larger each way than the row area of
    // borderWidth - 40 by maxHeight, and CalcPosition moves it 20 left and up, which leaves a
    // margin of 20 all round.
    border->SetSize(borderWidth, maxHeight + 40);
    if (headerUse) border->SetHeader(40);
  }
}

void MenuItemList::CalcPosition() {
  if (!border) {
    border = std::make_unique<MenuItemBorder>();
    // Rows added before the first layout may have made the scroller.
    if (scroller) border->AddScroller(scroller.get());
  }
  VexMenu* menu = GetMainMenu();
  if (layoutX == -1) {
    const float menuWidth = float(menu ? menu->GetMenuWidth() : 0);
    pixelX = int((float(MenuViewWidth()) - scaleX * menuWidth) / 2.0f);
  } else {
    pixelX = int(float(layoutX) * scaleX);
  }
  pixelY = int(float(layoutY) * scaleY);
  border->SetPosition(LayoutLeft() - 20, layoutY - 20);
}

void MenuItemList::SetPosition(int x, int y) {
  // An x of -1 stays: the list is centred on the menu column every frame.
  MenuItem::SetPosition(x, y);
  CalcSize();
  const int W = MenuViewWidth();
  // Turns the pixel width back into layout units: 400 pixels in a view of 1280 are 320. The test
  // on W prevents a division by zero.
  if (scroller && W > 0) scroller->SetPosition(LayoutLeft() + width * 1024 / W, layoutY);
}

MenuItemList::RowLayout MenuItemList::Rows() {
  RowLayout layout;
  layout.rowHeight = RowHeight();
  layout.first = ScrollValue();
  layout.count = std::min(GetNumItems(), visibleRows);
  if (headerUse) {
    // The header is drawn apart, so the body starts one row later and has one fewer: 20 rows with
    // 12 visible show rows 1 to 11 at scroll 0. With no rows the count is -1 and nothing is drawn.
    --layout.count;
    ++layout.first;
    layout.gap = 16.0f * scaleY;
  }
  return layout;
}

void MenuItemList::DrawRow(int index, int x, int y) { DrawElem(GetItem(index), x, y, false); }

void MenuItemList::Render() {
  if (!visible) return;
  UpdateScale();
  // Has to come before the border is drawn, since the first call creates it.
  CalcPosition();
  border->Render();
  if (headerUse && !rows.empty())
    DrawElem(rows[0].get(), pixelX, int(float(pixelY) - 4.0f * scaleY), true);
  const RowLayout layout = Rows();
  const int below = headerUse ? 1 : 0;
  for (int k = 0; k < layout.count; ++k) {
    const int index = layout.first + k;
    if (index >= GetNumItems()) break;
    DrawRow(index, pixelX, int(float(pixelY) + layout.gap + float((k + below) * layout.rowHeight)));
  }
}

uint32_t MenuItemList::RowColour(const MenuListItem* row, int y, bool header) const {
  if (header) return colours[0];
  // The selected row shares the disabled colour and does not light up under the mouse.
  if (disabled || row == GetSelected()) return colours[1];
  const int mouseY = Mouse().y;
  const HUD* hud = MenuHud();
  const bool hovered = underMouse && hud && y < mouseY && mouseY < y + hud->GetTextHeight();
  return hovered ? colours[2] : colours[0];
}

void MenuItemList::DrawElem(MenuListItem* row, int x, int y, bool header) {
  // The size and the hover state are worked out again for each row, because RowColour reads
  // underMouse below.
  CalcSize();
  SetUnderMouse(false);
  CheckIfUnderMouse();
  if (!row || !SelectBigFont()) return;
  HUD* hud = MenuHud();
  const char* text = MenuText(row->text);
  if (drawShadow)
    hud->Print(x + 1, y + 1, text, CalcTransColor(0x50000000u), false, 1.0f, 800, 600);
  const uint32_t colour = RowColour(row, y, header);
  hud->Print(x, y, text, CalcTransColor(colour), false, 1.0f, 800, 600);
}

bool MenuItemList::SendEvent(MenuEvent kind, int code, void* data) {
  // The scroller gets each event before the list's own filter, so presses and other codes reach it
  // too.
  if (scroller) scroller->SendEvent(kind, code, data);
  if (kind != kMenuRelease || code != 1) return false;
  doubleClicked = -1;
  if (!underMouse || disabled) return false;
  const int rowHeight = RowHeight();
  const int previous = selected;
  // Cleared before the search, so a click inside the list that hits no row leaves nothing
  // selected.
  selected = -1;
  const int first = ScrollValue();
  const int mouseY = Mouse().y;
  const int shown = std::min(visibleRows, GetNumItems());
  for (int k = 0; k < shown; ++k) {
    // The 14 units skip the space above the first slot. With pixelY 100, scale 1 and rows of 24,
    // slot 1 takes y from 139 to 161; at scroll 5 that selects row 6.
    const int top = pixelY + int(14.0f * scaleY) + k * rowHeight;
    if (top < mouseY && mouseY < top + rowHeight && first + k < GetNumItems()) {
      selected = first + k;
      // A second release on the row already selected counts as a double click, however long ago
      // the first was.
      if (selected == previous) doubleClicked = selected;
    }
  }
  // Row 0 never counts as double-clicked.
  if (doubleClicked < 1) doubleClicked = -1;
  return false;
}

bool MenuItemList::AddItem(const String& text, void* data) {
  // Texts are unique within a list: a repeated one adds nothing and returns false.
  for (const auto& row : rows)
    if (row->text == text) return false;
  auto row = std::make_unique<MenuListItem>();
  row->text = text;
  row->data = data;
  rows.push_back(std::move(row));
  CalcSize();
  // The size was worked out with the new row in, as an empty list has no visible rows. The second
  // test keeps a single row from making a scroller when no row fits, such as without a font.
  if (GetNumItems() > visibleRows && GetNumItems() > 1) {
    if (!scroller) {
      scroller = std::make_unique<MenuItemScroller>();
      scroller->SetName(name + "Scroller");
      scroller->SetText("");
      scroller->SetDesc("");
      scroller->SetScrollerHeight(maxHeight);
      const int W = MenuViewWidth();
      // The scroller stands 10 pixels right of the rows, given in layout units: (390 + 10) * 1024
      // / 1280 is 320.
      const int offset = W > 0 ? int(float(width + 10) * 1024.0f / float(W)) : 0;
      scroller->SetPosition(LayoutLeft() + offset, layoutY);
      scroller->SetColors(colours[0], colours[1], colours[2], colours[3]);
      scroller->CalcSize();
      scroller->CalcPosition();
      if (border) border->AddScroller(scroller.get());
    }
    UpdateScrollRange();
  }
  doubleClicked = -1;
  return true;
}

bool MenuItemList::RemoveItem(int index) {
  if (!GetItem(index)) return false;
  // This frees the row, so a pointer to it from GetItem is no longer valid.
  rows.erase(rows.begin() + index);
  if (GetNumItems() > visibleRows) {
    UpdateScrollRange();
  } else if (scroller) {
    // The border lets go of the scroller before it is freed.
    if (border) border->RemoveScroller();
    scroller.reset();
  }
  // The rows after the removed one move down an index, so the stored indexes could name the wrong
  // row.
  selected = doubleClicked = -1;
  return true;
}

void MenuItemList::RemoveAll() {
  // A header stays in place. Each removal brings the next row to the same index, so the loop keeps
  // removing there.
  const int keep = headerUse ? 1 : 0;
  while (GetNumItems() > keep) RemoveItem(keep);
  doubleClicked = -1;
}

bool MenuItemList::MoveItemUp(int index) {
  // Row 0 has nowhere to go, and row 1 may not change places with a header.
  if (index < 1 || index >= GetNumItems() || (index == 1 && headerUse)) return false;
  std::swap(rows[size_t(index)], rows[size_t(index - 1)]);
  // The moved row stays selected.
  selected = index - 1;
  // Follows a row that leaves the top of the window: at scroll 5, row 5 moved to 4 scrolls up.
  if (scroller && selected < scroller->GetValue()) scroller->ScrollUp();
  doubleClicked = -1;
  return true;
}

bool MenuItemList::MoveItemDown(int index) {
  const int count = GetNumItems();
  if (index >= count - 1 || count <= 1 || index < 0 || (index == 0 && headerUse)) return false;
  std::swap(rows[size_t(index)], rows[size_t(index + 1)]);
  selected = index + 1;
  // Follows a row that leaves the bottom: at scroll 5 with 12 visible, rows 5 to 16 show, so a
  // move to 17 scrolls down.
  if (scroller && selected >= scroller->GetValue() + visibleRows) scroller->ScrollDown();
  doubleClicked = -1;
  return true;
}

void MenuItemWeaponList::DrawRow(int index, int x, int y) {
  if (index <= separator) {
    MenuItemList::DrawRow(index, x, y);
    return;
  }
  // Rows past the separator are greyed.
  const uint32_t normal = colours[0], dimmed = colours[1];
  // Replaced for this one call and put back after it, because the separator line and the other
  // rows use the same colours. The second grey serves a selected row.
  colours[0] = 0xFF505050u;
  colours[1] = 0xFFA0A0A0u;
  MenuItemList::DrawRow(index, x, y);
  colours[0] = normal;
  colours[1] = dimmed;
}

void MenuItemWeaponList::SetSeparatorPos(int position) {
  // A position past the rows (set before they are added) stays as given,
  // within the sizes a list has, so the line's placement cannot overflow.
  separator = MenuExtent(position);
}

void MenuItemWeaponList::Render() {
  MenuItemList::Render();
  if (!visible) return;
  const RowLayout layout = Rows();
  // The lower edge of the separator's row, measured from pixelY. With a header, scroll 0,
  // separator 3, rows of 24 and a gap of 16 it is 16 + 24 * 4 = 112, and the line is drawn 2
  // pixels higher.
  const float below = layout.gap + float(layout.rowHeight * (separator - layout.first + 2));
  // No line is drawn while the separator's row is scrolled off the top or its edge falls below the
  // list.
  if (separator < layout.first || below >= float(height)) return;
  if (HUD* hud = MenuHud())
    hud->DrawQuad(nullptr, float(pixelX), float(int(float(pixelY) + below - 2.0f)),
                  float(width + 3), 1.0f, colours[0]);
}

bool MenuItemWeaponList::MoveItemUp(int index) {
  if (index <= 0 || (index == 1 && headerUse)) {
    // The top row cannot rise, but with the separator at 0 the line moves down to row 1. The
    // result is still false, as no row moved.
    if (separator == 0 && GetNumItems() > 1) separator = 1;
    return false;
  }
  if (index == separator + 1) {
    // The row joins the chosen part; the rows stay.
    separator = index;
    doubleClicked = -1;
    return true;
  }
  return MenuItemList::MoveItemUp(index);
}

bool MenuItemWeaponList::MoveItemDown(int index) {
  const int count = GetNumItems();
  if (index >= count - 1 || count <= 1 || index < 0 || (index == 0 && headerUse)) {
    // The last row cannot sink, but if the separator is on it, the line moves up and leaves that
    // row greyed.
    if (separator == count - 1 && separator > 0) --separator;
    return false;
  }
  if (index == separator) {
    // The line moves instead of the row: with separator 3, moving row 3 down makes it 2, and row 3
    // is now greyed in the same place.
    if (separator > 0) --separator;
    doubleClicked = -1;
    return true;
  }
  return MenuItemList::MoveItemDown(index);
}
