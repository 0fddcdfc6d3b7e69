#pragma once
// The editor's small modal dialogs over the rules of
// editor/dialogs/DialogRules.h. Members change only on OK: Cancel keeps the
// previous values whatever was typed, so a prompt kept for the whole run
// offers its last values again.
//
// No command of the host opens the options dialog or the action editor.

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "core/base/String.h"
#include "editor/dialogs/DialogRules.h"

class Script;
class wxCheckBox;
class wxChoice;
class wxListBox;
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

// The options dialog ("Info"): the resolution, mouse inversion and shadows
// take effect as they are chosen (Cfg.Resolution, the running engine's
// input system and graphics device); Accept keeps the text of its edit.
// A switch the engine cannot give (no engine, or no input system or
// graphics device) is shown off and disabled.
class CInfoDlg : public wxDialog {
 public:
  CInfoDlg(wxWindow* parent, Script& script);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  std::string infoText;
  wxChoice* resolution = nullptr;
  wxCheckBox *inverseMouse = nullptr, *shadows = nullptr;
  wxTextCtrl* info = nullptr;

 private:
  void OnResolution();
  void OnSwitch(OptionSwitch which, wxCheckBox* box);
  void ShowSwitch(OptionSwitch which, wxCheckBox* box);
  Script& script_;
};

// The action editor ("Action Editor"): selecting an action shows its
// description from TXT.Actions; OK keeps the selected action and the
// typed arguments. The lists are filled by whoever opens it (SetActions);
// the filter and the second list have nothing to show.
class CActionDlg : public wxDialog {
 public:
  CActionDlg(wxWindow* parent, Script& script);
  void SetActions(const std::vector<std::string>& names);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  // The action list's selection changed (also run on opening).
  void OnActionSelected();
  std::string actionName, arguments, description;
  wxListBox* actions = nullptr;
  wxTextCtrl* argumentsEdit = nullptr;
  wxChoice* filter = nullptr;
  wxListBox* second = nullptr;
  wxStaticText* descriptionText = nullptr;

 private:
  Script& script_;
  std::vector<std::string> names_;
};
