#pragma once
// CTreeListCtrl: the tree-list control's window over its model
// (editor/controls/TreeListModel.h). One window draws the column header at
// its top and the tree's rows below it (lines, expand buttons, one cell
// per column, texts cut with "..." to their cells); it scrolls both ways,
// the header staying in view. A header click sorts by that column, a click
// on an expand button calls the model's expand callback and opens or
// closes the item, a click elsewhere selects the row.

#include <wx/scrolwin.h>

#include "editor/controls/TreeListModel.h"

class CTreeListCtrl : public wxScrolled<wxWindow> {
 public:
  static constexpr int kHeaderHeight = 16;
  static constexpr int kRowHeight = 18;
  static constexpr int kIndent = 16;

  CTreeListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
  TreeListTree& Tree() { return tree_; }

 private:
  struct Row {
    TreeItem item;
    int depth;
  };
  void Rebuild();
  void OnPaint(wxPaintEvent&);
  void OnLeftDown(wxMouseEvent&);
  void OnSize(wxSizeEvent&);
  void DrawHeader(wxDC& dc, int scrollX);
  void DrawRow(wxDC& dc, const Row& row, int y);

  TreeListTree tree_;
  std::vector<Row> rows_;
};

// A cell's text cut to the width: while it is wider than the width - 8,
// its last character goes; when any went, one more goes and "..." follows.
wxString FitCellText(wxDC& dc, const wxString& text, int width);
