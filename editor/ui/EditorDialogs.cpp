/*
 * Builds modal wx dialogs whose public members hold the accepted values while the controls hold
 * what is being edited. wx calls TransferDataToWindow when a dialog is initialised for showing and
 * TransferDataFromWindow when OK is pressed; false from the latter keeps the dialog open. Number
 * fields go through ReadNumber, which reports bad input itself. The options dialog also applies
 * its choices to the script and the engine at once, and the file monitor fills its lists in its
 * constructor.
 */
#include "editor/ui/EditorDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "core/base/MessageSink.h"
#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "system/ORVSystem.h"

namespace {

// Strings are taken as UTF-8 on the way into a control; utf8_string() is the way back, so the two
// must keep the same encoding.
wxString Text(const std::string& text) { return wxString::FromUTF8(text); }

// A labelled row, then OK and Cancel at the bottom.
void AddRow(wxDialog* dialog, wxSizer* rows, const char* label, wxWindow* control) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // A null label adds no text, and the control then has the whole row, as it is the one item with
  // a stretch factor.
  if (label) row->Add(new wxStaticText(dialog, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  row->Add(control, 1, wxEXPAND);
  rows->Add(row, 0, wxEXPAND | wxALL, 6);
}

// Run this after the last row is added: the buttons go to the end of the sizer, and SetSizerAndFit
// measures what the sizer holds at that moment.
void Finish(wxDialog* dialog, wxSizer* rows) {
  rows->Add(dialog->CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
  dialog->SetSizerAndFit(rows);
}

// Number exchange of one edit: the framework's message when it does not
// read as a number, and the dialog stays open.
bool ReadNumber(wxTextCtrl* edit, float& value) {
  if (ParseDialogFloat(edit->GetValue().utf8_string(), value)) return true;
  ShowMessageBox(kEnterANumber, "VexEditor", kMsgOk);
  // The focus goes to the refused field, so a dialog with several numbers shows which one the
  // message was about.
  edit->SetFocus();
  return false;
}

}  // namespace

// The edit stays empty here; TransferDataToWindow fills it from value, so a value changed between
// two openings is shown at the next one.
CGenerateWaypointsDlg::CGenerateWaypointsDlg(const wxString& caption, const wxString& label,
                                             float initial, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, caption), value(initial) {
  auto* rows = new wxBoxSizer(wxVERTICAL);
  label_ = new wxStaticText(this, 106, label);
  rows->Add(label_, 0, wxALL, 6);
  edit = new wxTextCtrl(this, 1007);
  AddRow(this, rows, nullptr, edit);
  Finish(this, rows);
}

bool CGenerateWaypointsDlg::TransferDataToWindow() {
  edit->SetValue(Text(FormatDialogFloat(value)));
  return true;
}

bool CGenerateWaypointsDlg::TransferDataFromWindow() { return ReadNumber(edit, value); }

CConnectWayPointsDlg::CConnectWayPointsDlg(float minimum, float maximum, bool on, bool off,
                                           wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Connect / Disconnect Way Points"),
      minDistance(minimum),
      maxDistance(maximum),
      connect(on),
      disconnect(off) {
  auto* rows = new wxBoxSizer(wxVERTICAL);
  minEdit = new wxTextCtrl(this, 1003);
  maxEdit = new wxTextCtrl(this, 1004);
  connectBox = new wxCheckBox(this, 1005, "Connect");
  disconnectBox = new wxCheckBox(this, 1006, "Disconnect");
  AddRow(this, rows, "Min. Distance:", minEdit);
  AddRow(this, rows, "Max. Distance:", maxEdit);
  AddRow(this, rows, nullptr, connectBox);
  AddRow(this, rows, nullptr, disconnectBox);
  Finish(this, rows);
}

// Changes the members alone. The controls follow at the next TransferDataToWindow, so call it
// before the dialog is shown.
void CConnectWayPointsDlg::Set(float minimum, float maximum, bool on, bool off) {
  minDistance = minimum;
  maxDistance = maximum;
  connect = on;
  disconnect = off;
}

bool CConnectWayPointsDlg::TransferDataToWindow() {
  minEdit->SetValue(Text(FormatDialogFloat(minDistance)));
  maxEdit->SetValue(Text(FormatDialogFloat(maxDistance)));
  connectBox->SetValue(connect);
  disconnectBox->SetValue(disconnect);
  return true;
}

bool CConnectWayPointsDlg::TransferDataFromWindow() {
  // Both numbers are read into locals first: with a good minimum and an unreadable maximum,
  // minDistance keeps its former value as well. The test stops at the first bad field, so one
  // press of OK brings one message.
  float minimum = 0, maximum = 0;
  if (!ReadNumber(minEdit, minimum) || !ReadNumber(maxEdit, maximum)) return false;
  Set(minimum, maximum, connectBox->GetValue(), disconnectBox->GetValue());
  return true;
}

CSelectFloorsDlg::CSelectFloorsDlg(bool on, bool below, float size, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Select Floors"), area(size), select(on), lower(below) {
  auto* rows = new wxBoxSizer(wxVERTICAL);
  areaEdit = new wxTextCtrl(this, 1011);
  selectBox = new wxCheckBox(this, 1012, "Select");
  lowerBox = new wxCheckBox(this, 1010, "Lower");
  AddRow(this, rows, "Area:", areaEdit);
  AddRow(this, rows, nullptr, selectBox);
  AddRow(this, rows, nullptr, lowerBox);
  Finish(this, rows);
}

bool CSelectFloorsDlg::TransferDataToWindow() {
  areaEdit->SetValue(Text(FormatDialogFloat(area)));
  selectBox->SetValue(select);
  lowerBox->SetValue(lower);
  return true;
}

bool CSelectFloorsDlg::TransferDataFromWindow() {
  float size = 0;
  // The members are assigned after this check, so a refused area leaves the two switches unchanged
  // too.
  if (!ReadNumber(areaEdit, size)) return false;
  area = size;
  select = selectBox->GetValue();
  lower = lowerBox->GetValue();
  return true;
}

// An empty caption selects the default title.
CSaveLevelDlg::CSaveLevelDlg(wxWindow* parent, const wxString& caption)
    : wxDialog(parent, wxID_ANY,
               caption.empty() ? wxString("Create Level from Current State:") : caption) {
  auto* rows = new wxBoxSizer(wxVERTICAL);
  edit = new wxTextCtrl(this, 1014);
  AddRow(this, rows, "Name:", edit);
  Finish(this, rows);
}

bool CSaveLevelDlg::TransferDataToWindow() {
  // The offered name comes from the script's Lev table at each opening, so it replaces whatever
  // levelName held before; a null string becomes an empty name.
  const char* name = GScript.Globals()["Lev"]["_Name"].GetString();
  levelName = name ? name : "";
  // A null from AsChar is replaced with an empty text, because FromUTF8 needs a string to read.
  edit->SetValue(wxString::FromUTF8(levelName.AsChar() ? levelName.AsChar() : ""));
  return true;
}

bool CSaveLevelDlg::TransferDataFromWindow() {
  GFileManager files;
  String name;
  // The typed text goes only into the check. What is stored and saved below is name, which the
  // check fills in.
  switch (CheckLevelName(String(edit->GetValue().utf8_string().c_str()), files, name)) {
    case LevelNameCheck::kExists:
      ShowMessageBox(kProjectExists, "VexEditor", kMsgOk);
      return false;
    case LevelNameCheck::kInvalid:
      ShowMessageBox(kInvalidName, "VexEditor", kMsgOk);
      return false;
    case LevelNameCheck::kOk:
      break;
  }
  // Reached only for kOk, since both refusals return above: a refused name neither changes
  // levelName nor saves anything.
  levelName = name;
  SaveLevel(GScript, levelName);
  return true;
}

CSetValueDlg::CSetValueDlg(wxWindow* parent, const wxString& caption)
    : wxDialog(parent, wxID_ANY, caption.empty() ? wxString("Set Value") : caption) {
  auto* rows = new wxBoxSizer(wxVERTICAL);
  edit = new wxTextCtrl(this, 1014, "", wxDefaultPosition, wxSize(360, -1));
  AddRow(this, rows, "Value:", edit);
  Finish(this, rows);
}

bool CSetValueDlg::TransferDataToWindow() {
  edit->SetValue(Text(value));
  return true;
}

bool CSetValueDlg::TransferDataFromWindow() {
  // The text is taken without a check, so an empty line is accepted and closes the dialog as well.
  value = edit->GetValue().utf8_string();
  return true;
}

FileSystemDlg::FileSystemDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "File System Monitor", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* rows = new wxBoxSizer(wxVERTICAL);
  list = new wxListCtrl(this, 1208, wxDefaultPosition, wxSize(580, 260), wxLC_REPORT);
  list->AppendColumn("Nr", wxLIST_FORMAT_LEFT, 40);
  list->AppendColumn("File", wxLIST_FORMAT_LEFT, 400);
  list->AppendColumn("Pack", wxLIST_FORMAT_LEFT, 120);
  count = new wxStaticText(this, 1209, "Files: XXXXX");
  tree = new wxTreeCtrl(this, 1217, wxDefaultPosition, wxSize(580, 160),
                        wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT);
  rows->Add(list, 1, wxEXPAND | wxALL, 6);
  rows->Add(count, 0, wxLEFT | wxRIGHT, 6);
  rows->Add(tree, 1, wxEXPAND | wxALL, 6);
  Finish(this, rows);

  // Without a file index the list stays empty and the count keeps its placeholder label. The
  // folder tree below does not depend on this test.
  if (GFileMan.GetFileIndex()) {
    const std::vector<FileRow> files = FileSystemRows(GFileMan);
    for (const FileRow& row : files) {
      // Inserting at the current count appends, which keeps the order of FileSystemRows. The
      // returned index is needed to fill the other two columns of the same row.
      const long item = list->InsertItem(list->GetItemCount(), Text(row.number));
      list->SetItem(item, 1, Text(row.name));
      list->SetItem(item, 2, Text(row.pack));
    }
    count->SetLabel(Text(FileCountText(files.size())));
  }
  // wxTR_HIDE_ROOT keeps this root out of sight, so the folders appear as the top level with their
  // files below them.
  const wxTreeItemId root = tree->AddRoot("");
  for (const FolderRows& folder : FileSystemFolders(GFileMan)) {
    const wxTreeItemId item = tree->AppendItem(root, Text(folder.name));
    for (const std::string& file : folder.files) tree->AppendItem(item, Text(file));
  }
}

CInfoDlg::CInfoDlg(wxWindow* parent, Script& script)
    : wxDialog(parent, wxID_ANY, "Info"), script_(script) {
  auto* rows = new wxBoxSizer(wxVERTICAL);
  auto* options = new wxStaticBoxSizer(wxVERTICAL, this, "Options ");
  // The controls of the group are made as children of the static box, not of the dialog, to match
  // the sizer that lays them out inside it.
  wxWindow* box = options->GetStaticBox();
  wxArrayString choices;
  // The entries must keep the order of ResolutionChoices(), because OnResolution uses the selected
  // position as an index into that same list.
  for (const std::string& choice : ResolutionChoices()) choices.Add(Text(choice));
  resolution = new wxChoice(box, 1180, wxDefaultPosition, wxDefaultSize, choices);
  inverseMouse = new wxCheckBox(box, 1078, "Inverse Mouse");
  shadows = new wxCheckBox(box, 1079, "Shadows");
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  line->Add(new wxStaticText(box, wxID_ANY, "Resolution:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  line->Add(resolution, 1);
  options->Add(line, 0, wxEXPAND | wxALL, 6);
  options->Add(inverseMouse, 0, wxALL, 6);
  options->Add(shadows, 0, wxALL, 6);
  rows->Add(options, 0, wxEXPAND | wxALL, 6);
  info = new wxTextCtrl(this, 1181, "", wxDefaultPosition, wxSize(300, 90), wxTE_MULTILINE);
  rows->Add(info, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
  auto* buttons = new wxStdDialogButtonSizer;
  // The button reads "Accept" but carries wxID_OK, so wx still runs TransferDataFromWindow for it.
  // Realize has to follow the last AddButton, as it arranges the buttons added so far.
  buttons->AddButton(new wxButton(this, wxID_OK, "Accept"));
  buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
  buttons->Realize();
  rows->Add(buttons, 0, wxEXPAND | wxALL, 6);
  SetSizerAndFit(rows);
  // These handlers act at the moment of the choice, so pressing Cancel afterwards does not take
  // their effect back.
  resolution->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnResolution(); });
  inverseMouse->Bind(wxEVT_CHECKBOX,
                     [this](wxCommandEvent&) { OnSwitch(OptionSwitch::kInverseMouse, inverseMouse); });
  shadows->Bind(wxEVT_CHECKBOX,
                [this](wxCommandEvent&) { OnSwitch(OptionSwitch::kShadows, shadows); });
}

bool CInfoDlg::TransferDataToWindow() {
  // SetSelection on a choice and SetValue on a check box send no event in wx, so filling the
  // controls does not run OnResolution or OnSwitch.
  resolution->SetSelection(ResolutionIndex(script_.Globals()["Cfg"]["Resolution"].GetString()));
  ShowSwitch(OptionSwitch::kInverseMouse, inverseMouse);
  ShowSwitch(OptionSwitch::kShadows, shadows);
  info->SetValue(Text(infoText));
  return true;
}

bool CInfoDlg::TransferDataFromWindow() {
  infoText = info->GetValue().utf8_string();
  return true;
}

void CInfoDlg::OnResolution() {
  const int chosen = resolution->GetSelection();
  // No selection is -1 and stops at the first test. With four choices, positions 0 to 3 pass and 4
  // is refused.
  if (chosen < 0 || size_t(chosen) >= ResolutionChoices().size()) return;
  SetCfgResolution(script_, ResolutionSetting(ResolutionChoices()[size_t(chosen)]));
}

void CInfoDlg::OnSwitch(OptionSwitch which, wxCheckBox* box) {
  // The engine is asked at every click: it may have come or gone since
  // the dialog opened.
  FlipOptionSwitch(GEngine, which);
  // The box is set from the engine's state read after the flip, not from the click, so a flip that
  // changed nothing puts the tick back.
  ShowSwitch(which, box);
}

void CInfoDlg::ShowSwitch(OptionSwitch which, wxCheckBox* box) {
  // The state has three cases: 1 ticks the box, 0 clears it but leaves it usable, and a negative
  // one clears and disables it.
  const int state = ReadOptionSwitch(GEngine, which);
  box->SetValue(state == 1);
  box->Enable(state >= 0);
}

CActionDlg::CActionDlg(wxWindow* parent, Script& script)
    : wxDialog(parent, wxID_ANY, "Action Editor"), script_(script) {
  auto* rows = new wxBoxSizer(wxVERTICAL);
  auto* lists = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(new wxStaticText(this, wxID_ANY, "Actions:"), 0, wxBOTTOM, 3);
  actions = new wxListBox(this, 1183, wxDefaultPosition, wxSize(180, 160));
  left->Add(actions, 1, wxEXPAND);
  argumentsEdit = new wxTextCtrl(this, 1185);
  left->Add(argumentsEdit, 0, wxEXPAND | wxTOP, 6);
  lists->Add(left, 1, wxEXPAND | wxRIGHT, 6);
  auto* right = new wxBoxSizer(wxVERTICAL);
  auto* filterLine = new wxBoxSizer(wxHORIZONTAL);
  filterLine->Add(new wxStaticText(this, wxID_ANY, "Filter:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  filter = new wxChoice(this, 1184);
  filterLine->Add(filter, 1);
  right->Add(filterLine, 0, wxEXPAND | wxBOTTOM, 6);
  second = new wxListBox(this, 1176, wxDefaultPosition, wxSize(180, 160));
  right->Add(second, 1, wxEXPAND);
  lists->Add(right, 1, wxEXPAND);
  rows->Add(lists, 1, wxEXPAND | wxALL, 6);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Description");
  // wxST_NO_AUTORESIZE keeps the label at its laid-out size when OnActionSelected gives it a
  // longer or shorter text.
  descriptionText = new wxStaticText(group->GetStaticBox(), 1186, "", wxDefaultPosition,
                                     wxSize(360, 48), wxST_NO_AUTORESIZE);
  group->Add(descriptionText, 1, wxEXPAND | wxALL, 6);
  rows->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
  Finish(this, rows);
  actions->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnActionSelected(); });
}

// The list box answers a position, and names_ turns it back into a name: item 2 stands for
// names_[2]. Both are therefore replaced together, and the box must stay unsorted. Call this
// before the dialog is shown, because TransferDataToWindow looks actionName up in names_.
void CActionDlg::SetActions(const std::vector<std::string>& names) {
  names_ = names;
  wxArrayString items;
  for (const std::string& name : names_) items.Add(Text(name));
  actions->Set(items);
}

bool CActionDlg::TransferDataToWindow() {
  argumentsEdit->SetValue(Text(arguments));
  const int item = FindActionItem(names_, actionName);
  if (item >= 0)
    actions->SetSelection(item);
  else
    actions->SetSelection(wxNOT_FOUND);
  // Selecting from code sends no list box event, so the description is refreshed by a direct call;
  // with no matching action it is cleared.
  OnActionSelected();
  return true;
}

bool CActionDlg::TransferDataFromWindow() {
  arguments = argumentsEdit->GetValue().utf8_string();
  const int item = actions->GetSelection();
  // With nothing selected actionName keeps its former value, while the typed arguments are taken
  // either way.
  if (item != wxNOT_FOUND && size_t(item) < names_.size()) actionName = names_[size_t(item)];
  return true;
}

void CActionDlg::OnActionSelected() {
  // Cleared first, so that no selection ends in an empty label and not in the previous action's
  // description.
  description.clear();
  const int item = actions->GetSelection();
  if (item != wxNOT_FOUND && size_t(item) < names_.size())
    description = ActionDescription(script_, names_[size_t(item)]);
  // The typed arguments stay as they are; only the description follows
  // the selection.
  descriptionText->SetLabel(Text(description));
}
