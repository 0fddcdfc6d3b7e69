/*
 * Supplies a bar with a vertically draggable inner dialog, an object tree under a tool bar, and
 * two helpers that walk a window's children. SetDialog puts the dialog in the holder at its stored
 * offset, and Place fits both to the bar, then and at later size events. Dragging changes that
 * offset, starting from the flag and the press position that OnDown records.
 */
#include "editor/ui/EditorPanes.h"

#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <memory>
#include <string>

#include "editor/controls/DialogBarScroll.h"

CScrolledInnerDlg::CScrolledInnerDlg(wxWindow* holder) : wxPanel(holder, wxID_ANY) {
  Bind(wxEVT_LEFT_DOWN, &CScrolledInnerDlg::OnDown, this);
  Bind(wxEVT_LEFT_UP, &CScrolledInnerDlg::OnUp, this);
  Bind(wxEVT_MOTION, &CScrolledInnerDlg::OnMotion, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CScrolledInnerDlg::OnLost, this);
}

void CScrolledInnerDlg::OnDown(wxMouseEvent& event) {
  // The capture keeps motion and the release coming here after the pointer leaves the dialog. wx
  // does not allow a window to capture twice, hence the test.
  if (!HasCapture()) CaptureMouse();
  dragging_ = true;
  press_ = event.GetPosition();
  SetCursor(wxCursor(wxCURSOR_SIZENS));
}

void CScrolledInnerDlg::OnUp(wxMouseEvent&) {
  dragging_ = false;
  SetCursor(wxNullCursor);
  if (HasCapture()) ReleaseMouse();
}

void CScrolledInnerDlg::OnLost(wxMouseCaptureLostEvent&) {
  // The capture is already gone when wx sends this event, so only the drag state is reset and
  // ReleaseMouse is not called.
  dragging_ = false;
  SetCursor(wxNullCursor);
}

void CScrolledInnerDlg::OnMotion(wxMouseEvent& event) {
  if (!dragging_ || !event.LeftIsDown()) return;
  // The dialog moves with the mouse, so the pressed point stays under it.
  offset_ = DialogBarDragOffset(offset_, event.GetPosition().y - press_.y,
                                GetParent()->GetClientSize().y, GetSize().y);
  // Mouse positions are relative to the dialog itself. Pressed at y 30 and now at 42, the drag is
  // 12; once the dialog has moved by 12 the pointer reads 30 again, so press_ stays as it is.
  Move(0, offset_);
  Show();
}

CScrolledDialogBar::CScrolledDialogBar(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
  holder_ = new wxWindow(this, wxID_ANY, wxPoint(0, 22), wxSize(253, 478));
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    // Skip lets wx carry on with its own handling of the size event.
    event.Skip();
    Place();
  });
}

void CScrolledDialogBar::SetDialog(CScrolledInnerDlg* dialog) {
  dialog_ = dialog;
  // Null leaves the bar without a dialog, a state that Place allows for.
  if (!dialog_) return;
  if (dialog_->GetParent() != holder_) dialog_->Reparent(holder_);
  dialog_->Move(0, dialog_->Offset());
  dialog_->Show();
  Place();
}

void CScrolledDialogBar::Place() {
  const wxSize size = GetClientSize();
  // A client height of 0 would give -1, which wx takes as "default" and not as a size.
  holder_->SetSize(0, 1, size.x, std::max(0, size.y - 1));
  if (dialog_) dialog_->SetSize(size.x, dialog_->GetSize().y);
}

CObjectPane::CObjectPane(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
  tools_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                         wxTB_HORIZONTAL | wxTB_FLAT);
  const wxSize icon(16, 16);
  tools_->AddTool(kNewObject, "New Object", wxArtProvider::GetBitmap(wxART_NEW, wxART_TOOLBAR, icon),
                  "New Object");
  tools_->AddTool(kRefresh, "Refresh", wxArtProvider::GetBitmap(wxART_REDO, wxART_TOOLBAR, icon),
                  "Refresh");
  tools_->AddTool(kResetObject, "Reset Object",
                  wxArtProvider::GetBitmap(wxART_UNDO, wxART_TOOLBAR, icon), "Reset Object");
  tools_->AddTool(kSaveSelected, "Save Selected Object",
                  wxArtProvider::GetBitmap(wxART_FILE_SAVE, wxART_TOOLBAR, icon),
                  "Save Selected Object");
  tools_->Realize();
  tree_ = new wxTreeCtrl(this, wxID_ANY);
  // The tools across the top at their own height, the tree below them.
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(tools_, 0, wxEXPAND);
  column->Add(tree_, 1, wxEXPAND);
  SetSizer(column);
}

wxWindow* FindChildByText(wxWindow* parent, const wxString& text) {
  if (!parent) return nullptr;
  const std::string wanted = text.utf8_string();
  for (wxWindow* child : parent->GetChildren()) {
    // Byte by byte, and no text is read past 500 characters.
    const wxString label = child->GetLabel();
    // A longer label rules the child out altogether; its first 500 characters are not compared.
    if (label.length() > 500) continue;
    if (label.utf8_string() == wanted) return child;
  }
  return nullptr;
}

void SendToChildren(wxWindow* parent, const wxEvent& event, bool descendants) {
  if (!parent) return;
  // A copy of the list: a handler may add or remove windows.
  const wxWindowList children = parent->GetChildren();
  for (wxWindow* child : children) {
    std::unique_ptr<wxEvent> copy(event.Clone());
    // Without this a command event would climb from each child to the parent, which could then
    // handle it once per child.
    copy->StopPropagation();
    copy->SetEventObject(child);
    child->GetEventHandler()->ProcessEvent(*copy);
    // The original event is passed down, not the altered copy, so each level makes its own clones.
    if (descendants) SendToChildren(child, event, true);
  }
}
