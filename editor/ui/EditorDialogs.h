#pragma once
// The editor's small modal dialogs over the rules of
// editor/dialogs/DialogRules.h. Members change only on OK: Cancel keeps the
// previous values whatever was typed, so a prompt kept for the whole run
// offers its last values again.
//
// The options dialog (resolution, mouse inversion, shadows) and the action
// editor, which no command opens, have their rules in DialogRules.h and no
// window yet.

#include <wx/dialog.h>

#include <string>

#include "core/base/String.h"
#include "editor/dialogs/DialogRules.h"

class wxCheckBox;
class wxListCtrl;
class wxStaticText;
class wxTextCtrl;
class wxTreeCtrl;

// The one-value prompt ("Generate way points from floors").
class CGenerateWaypointsDlg : public wxDialog {
 public:
  CGenerateWaypointsDlg(const wxString& caption, const wxString& label, float value,
                        wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  float value;
  wxTextCtrl* edit = nullptr;

 private:
  wxStaticText* label_ = nullptr;
};

class CConnectWayPointsDlg : public wxDialog {
 public:
  CConnectWayPointsDlg(float minDistance, float maxDistance, bool connect, bool disconnect,
                       wxWindow* parent);
  void Set(float minDistance, float maxDistance, bool connect, bool disconnect);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  float minDistance, maxDistance;
  bool connect, disconnect;
  wxTextCtrl *minEdit = nullptr, *maxEdit = nullptr;
  wxCheckBox *connectBox = nullptr, *disconnectBox = nullptr;
};

class CSelectFloorsDlg : public wxDialog {
 public:
  CSelectFloorsDlg(bool select, bool lower, float area, wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  float area;
  bool select, lower;
  wxTextCtrl* areaEdit = nullptr;
  wxCheckBox *selectBox = nullptr, *lowerBox = nullptr;
};

// Saves the level under a new name ("Create Level from Current State:").
class CSaveLevelDlg : public wxDialog {
 public:
  CSaveLevelDlg(wxWindow* parent, const wxString& caption);
  bool TransferDataToWindow() override;
  // Checks the name (DialogRules.h); a refused name keeps the dialog open
  // with its message; a good one runs Game:SaveLevel.
  bool TransferDataFromWindow() override;
  String levelName;
  wxTextCtrl* edit = nullptr;
};

// One line of text ("Set Value"): the Lua command line.
class CSetValueDlg : public wxDialog {
 public:
  CSetValueDlg(wxWindow* parent, const wxString& caption);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  std::string value;
  wxTextCtrl* edit = nullptr;
};

// Every file the engine's file manager knows, and its folders.
class FileSystemDlg : public wxDialog {
 public:
  explicit FileSystemDlg(wxWindow* parent);
  wxListCtrl* list = nullptr;
  wxStaticText* count = nullptr;
  wxTreeCtrl* tree = nullptr;
};
