/*
 * Flattens the expanded part of a tree into rows_, then paints and hit-tests against that list. A
 * change in the model runs Rebuild, which renews the rows and the scroll range. OnPaint and
 * OnLeftDown must agree on the header height, row height and scroll offset, or clicks would land
 * on the wrong row. The rows are painted first and the header last, over them.
 */
#include "editor/ui/TreeListCtrl.h"

#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>

// At width 58 the limit is 50: eight characters of 8 pixels each (64) shrink to six (48), then to
// five plus "...". Text with no room at all becomes "..." alone.
wxString FitCellText(wxDC& dc, const wxString& text, int width) {
  wxString fitted = text;
  bool cut = false;
  while (!fitted.empty() && dc.GetTextExtent(fitted).x > width - 8) {
    fitted.RemoveLast();
    cut = true;
  }
  if (cut) {
    if (!fitted.empty()) fitted.RemoveLast();
    fitted += "...";
  }
  return fitted;
}

CTreeListCtrl::CTreeListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size)
    : wxScrolled<wxWindow>(parent, id, pos, size, wxHSCROLL | wxVSCROLL | wxBORDER_SUNKEN) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // One vertical scroll step is exactly one row, one horizontal step 8 pixels.
  SetScrollRate(8, kRowHeight);
  tree_.changed = [this] { Rebuild(); };
  Bind(wxEVT_PAINT, &CTreeListCtrl::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CTreeListCtrl::OnLeftDown, this);
  // The second press of a double click arrives as its own event type, so it shares the handler.
  Bind(wxEVT_LEFT_DCLICK, &CTreeListCtrl::OnLeftDown, this);
  Bind(wxEVT_SIZE, &CTreeListCtrl::OnSize, this);
}

void CTreeListCtrl::Rebuild() {
  rows_.clear();
  struct Walker {
    const TreeListTree& tree;
    std::vector<Row>& rows;
    // Lists each item before its children and skips those of closed items. An open A with child B,
    // followed by C, gives A at depth 0, B at 1, C at 0.
    void Walk(TreeItem parent, int depth) {
      for (TreeItem item : tree.Children(parent)) {
        rows.push_back({item, depth});
        if (tree.IsExpanded(item)) Walk(item, depth + 1);
      }
    }
  } walker{tree_, rows_};
  walker.Walk(kTreeRoot, 0);
  // The header's height is included because it covers the top of the client area: 10 rows need 16
  // + 180 = 196 pixels.
  SetVirtualSize(std::max(tree_.TotalWidth(), 1), kHeaderHeight + int(rows_.size()) * kRowHeight);
  Refresh();
}

void CTreeListCtrl::OnSize(wxSizeEvent& event) {
  Refresh();
  event.Skip();
}

void CTreeListCtrl::DrawHeader(wxDC& dc, int scrollX) {
  const wxSize client = GetClientSize();
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(0, 0, client.x, kHeaderHeight);
  // The header is drawn with the device origin at zero, so it applies the horizontal scroll
  // itself.
  int x = -scrollX;
  const int space = dc.GetTextExtent(" ").x;
  for (int c = 0; c < tree_.ColumnCount(); ++c) {
    const TreeListColumn& column = tree_.Column(c);
    const wxRect cell(x, 0, column.width, kHeaderHeight);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.DrawLine(cell.GetRight(), 1, cell.GetRight(), kHeaderHeight - 1);
    dc.DrawLine(cell.x, kHeaderHeight - 1, cell.GetRight(), kHeaderHeight - 1);
    wxRect label = cell;
    label.Deflate(2 * space, 0);
    int flags = wxALIGN_CENTRE_VERTICAL;
    flags |= column.alignment == kColumnAlignRight    ? wxALIGN_RIGHT
             : column.alignment == kColumnAlignCentre ? wxALIGN_CENTRE_HORIZONTAL
                                                : wxALIGN_LEFT;
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    // The added 8 cancels the margin FitCellText takes off, letting the text use the label's full
    // width.
    const wxString text = FitCellText(dc, wxString::FromUTF8(column.text), label.width + 8);
    dc.DrawLabel(text, label, flags);
    // A negative image means no arrow; 0 points up, other values down.
    if (column.image >= 0) {
      // The sort arrow after the text: up for ascending, down for descending.
      const int ax = label.GetRight() - 8, ay = kHeaderHeight / 2;
      wxPoint arrow[3];
      if (column.image == 0) {
        arrow[0] = {ax, ay + 3};
        arrow[1] = {ax + 8, ay + 3};
        arrow[2] = {ax + 4, ay - 3};
      } else {
        arrow[0] = {ax, ay - 3};
        arrow[1] = {ax + 8, ay - 3};
        arrow[2] = {ax + 4, ay + 3};
      }
      dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.DrawPolygon(3, arrow);
    }
    x += column.width;
  }
}

// The y is a window position with the scroll already taken off, while x counts from the content's
// left edge, as OnPaint has shifted the origin.
void CTreeListCtrl::DrawRow(wxDC& dc, const Row& row, int y) {
  const TreeListItem* record = tree_.Record(row.item);
  if (!record) return;
  // Takes the window's width when the columns are narrower, so the row's background reaches the
  // right edge.
  const int total = std::max(tree_.TotalWidth(), GetClientSize().x);
  const bool selected = tree_.selected == row.item;
  dc.SetPen(wxPen(wxColour(230, 230, 230)));
  dc.SetBrush(wxBrush(selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)
                               : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
  // The extra pixel lays the bottom border on the next row's top one: a row at y 16 reaches 34,
  // where the next begins.
  dc.DrawRectangle(0, y, total, kRowHeight + 1);

  // Lines and the expand button.
  const int indent = row.depth * kIndent;
  const int mid = y + kRowHeight / 2;
  dc.SetPen(wxPen(wxColour(160, 160, 160), 1, wxPENSTYLE_DOT));
  dc.DrawLine(indent + kIndent / 2, mid, indent + kIndent, mid);
  if (tree_.HasChildren(row.item)) {
    const wxRect box(indent + 3, mid - 5, 10, 10);
    dc.SetPen(wxPen(wxColour(128, 128, 128)));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(box);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawLine(box.x + 2, mid, box.GetRight() - 1, mid);
    // The vertical stroke turns the minus into a plus for a closed item.
    if (!tree_.IsExpanded(row.item)) dc.DrawLine(box.x + 5, box.y + 2, box.x + 5, box.GetBottom() - 1);
  }

  // Set afresh for each row, since the row before may have left a bold font in the DC.
  wxFont font = GetFont();
  if (record->bold) font.SetWeight(wxFONTWEIGHT_BOLD);
  dc.SetFont(font);
  wxColour text = selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                           : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  // The colour holds red in its low byte, so 0x0000FF is pure red. On a selected row the highlight
  // colour wins.
  if (!selected && record->colour != kWindowTextColour)
    text = wxColour(record->colour & 0xFF, (record->colour >> 8) & 0xFF,
                    (record->colour >> 16) & 0xFF);
  dc.SetTextForeground(text);
  int left = 0;
  // Without columns the row still gets one cell, as wide as the row.
  for (int c = 0; c < std::max(tree_.ColumnCount(), 1); ++c) {
    const int width = tree_.ColumnCount() ? tree_.GetColumnWidth(c) : total;
    wxRect cell(left, y, width, kRowHeight);
    if (c == 0) {
      // The first cell gives up the indent and button space: at depth 1 in a 150-pixel column it
      // starts at 34 and keeps 116, then 112 after the margin. Deep items can use up the width,
      // and then no text is drawn.
      const int start = indent + kIndent + 2;
      cell.width -= start - cell.x;
      cell.x = start;
    }
    cell.width -= 4;
    if (cell.width > 0) {
      const int align = tree_.GetColumnAlignment(c);
      const int flags = wxALIGN_CENTRE_VERTICAL |
                        (align == kColumnAlignRight    ? wxALIGN_RIGHT
                         : align == kColumnAlignCentre ? wxALIGN_CENTRE_HORIZONTAL
                                                 : wxALIGN_LEFT);
      dc.DrawLabel(FitCellText(dc, wxString::FromUTF8(record->GetCell(c)), cell.width + 4), cell,
                   flags);
    }
    left += width;
  }
}

void CTreeListCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetFont(GetFont());
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
  dc.Clear();
  int scrollX = 0, scrollY = 0;
  GetViewStart(&scrollX, &scrollY);
  int unitX = 1, unitY = 1;
  GetScrollPixelsPerUnit(&unitX, &unitY);
  const int offsetX = scrollX * unitX;
  const int offsetY = scrollY * unitY;
  // Shifts x only, because each row's y already has offsetY subtracted.
  dc.SetDeviceOrigin(-offsetX, 0);
  const int height = GetClientSize().y;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const int y = kHeaderHeight + int(i) * kRowHeight - offsetY;
    // A row partly under the header is still drawn; the header covers the overlap afterwards.
    if (y + kRowHeight < kHeaderHeight || y > height) continue;
    DrawRow(dc, rows_[i], y);
  }
  dc.SetDeviceOrigin(0, 0);
  DrawHeader(dc, offsetX);
}

void CTreeListCtrl::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  int scrollX = 0, scrollY = 0;
  GetViewStart(&scrollX, &scrollY);
  int unitX = 1, unitY = 1;
  GetScrollPixelsPerUnit(&unitX, &unitY);
  const int x = event.GetX() + scrollX * unitX;
  // The header does not scroll vertically, so the raw window y decides, while x is in scrolled
  // content coordinates.
  if (event.GetY() < kHeaderHeight) {
    int left = 0;
    for (int c = 0; c < tree_.ColumnCount(); ++c) {
      const int width = tree_.GetColumnWidth(c);
      if (x >= left && x < left + width) {
        tree_.OnHeaderClick(c);
        return;
      }
      left += width;
    }
    return;
  }
  // With y 60 and two rows scrolled off, (60 - 16 + 36) / 18 gives row 4.
  const int index = (event.GetY() - kHeaderHeight + scrollY * unitY) / kRowHeight;
  if (index < 0 || index >= int(rows_.size())) return;
  // A copy, because a toggle that signals a model change runs Rebuild, which clears rows_.
  const Row row = rows_[size_t(index)];
  tree_.selected = row.item;
  // Right of the first column a press only moves the focus and selection.
  const bool inFirst = tree_.ColumnCount() == 0 || x < tree_.GetColumnWidth(0);
  const int indent = row.depth * kIndent;
  // The button's strip is one indent wide, x 16 to 31 at depth 1. Elsewhere in the first column it
  // takes a double click to toggle.
  if (inFirst && x >= indent && x < indent + kIndent && tree_.HasChildren(row.item))
    tree_.ToggleExpand(row.item);
  else if (inFirst && event.GetEventType() == wxEVT_LEFT_DCLICK && tree_.HasChildren(row.item))
    tree_.ToggleExpand(row.item);
  Refresh();
}
