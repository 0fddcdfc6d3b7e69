#pragma once
// Small windows of the editor that no command opens:
//
// CScrolledDialogBar holds one inner dialog (CScrolledInnerDlg) in a holder
// below a 22-pixel strip; the inner dialog takes the bar's width and keeps
// its height, and the left button drags it up and down inside the holder
// (DialogBarScroll.h).
//
// CObjectPane is a tool bar ("New Object", "Refresh", "Reset Object",
// "Save Selected Object"; their commands reach whoever handles them) over
// a tree that fills the rest.
//
// FindChildByText answers the first child of a window whose text is the
// given one exactly; SendToChildren hands an event to each child of a
// window (and, when asked, to their children, depth first).

#include <wx/panel.h>
#include <wx/string.h>

class wxToolBar;
class wxTreeCtrl;

class CScrolledInnerDlg : public wxPanel {
 public:
  // Made as a child of the bar's holder (CScrolledDialogBar::Holder).
  explicit CScrolledInnerDlg(wxWindow* holder);
  int Offset() const { return offset_; }
  bool Dragging() const { return dragging_; }

 private:
  void OnDown(wxMouseEvent& event);
  void OnUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLost(wxMouseCaptureLostEvent& event);

  bool dragging_ = false;
  wxPoint press_;
  int offset_ = -1;
};

class CScrolledDialogBar : public wxPanel {
 public:
  CScrolledDialogBar(wxWindow* parent, wxWindowID id);
  wxWindow* Holder() { return holder_; }
  // Puts the inner dialog (made on Holder()) in the bar and shows it.
  void SetDialog(CScrolledInnerDlg* dialog);
  CScrolledInnerDlg* Dialog() { return dialog_; }

 private:
  void Place();

  wxWindow* holder_ = nullptr;
  CScrolledInnerDlg* dialog_ = nullptr;
};

class CObjectPane : public wxPanel {
 public:
  // The tools' command ids.
  enum { kNewObject = 32837, kRefresh = 32836, kResetObject = 32835, kSaveSelected = 32833 };
  CObjectPane(wxWindow* parent, wxWindowID id);
  wxToolBar* Tools() { return tools_; }
  wxTreeCtrl* Tree() { return tree_; }

 private:
  wxToolBar* tools_ = nullptr;
  wxTreeCtrl* tree_ = nullptr;
};

wxWindow* FindChildByText(wxWindow* parent, const wxString& text);
// Each child gets a copy of the event that goes no further up than itself.
void SendToChildren(wxWindow* parent, const wxEvent& event, bool descendants);
