/*
 * Builds the dedicated-server window and carries values between its controls and the page objects
 * held by the launcher. The constructor builds the five tabs, then registers itself as the
 * launcher's view and asks it to load the pages. From then on ExchangeIn copies controls into the
 * page objects and ExchangeOut copies them back, while the event handlers change a page object or
 * call the launcher. Console text arrives through AddMessage and commands leave through
 * SendCommand. Several parallel arrays are tied together by index alone, so their orders have to
 * change together.
 */
#include "editor/ui/LauncherDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/base/MessageSink.h"
#include "editor/launcher/NetworkInterfaces.h"
#include "editor/ui/EditorDialogs.h"
#include "editor/ui/OutputWindows.h"

namespace {

// Strings outside the controls are UTF-8, and these two convert at the border. Text reads up to
// the first zero byte, and bytes that are not valid UTF-8 give an empty string.
wxString Text(const std::string& text) { return wxString::FromUTF8(text.c_str()); }
std::string Utf8(const wxString& text) { return text.utf8_string(); }

// The banner across the top: the program's name on a dark strip.
class Banner : public wxWindow {
 public:
  // The height is fixed at 53 pixels, and the width of -1 leaves the sizer to stretch the strip.
  // The paint background style has to be set before the first paint, because wxAutoBufferedPaintDC
  // requires it.
  explicit Banner(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 53)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxAutoBufferedPaintDC dc(this);
      const wxSize size = GetClientSize();
      dc.GradientFillLinear(wxRect(size), wxColour(24, 28, 40), wxColour(80, 30, 24), wxEAST);
      wxFont font = GetFont();
      font.SetPointSize(font.GetPointSize() + 8);
      font.SetWeight(wxFONTWEIGHT_BOLD);
      dc.SetFont(font);
      dc.SetTextForeground(wxColour(240, 200, 120));
      dc.DrawLabel("VEXADOR", wxRect(12, 0, size.x, size.y), wxALIGN_CENTRE_VERTICAL);
      // The size is read again from the window's font because the local copy was enlarged above: a
      // 9-point window font gives a 17-point title and a 9-point caption.
      font.SetPointSize(GetFont().GetPointSize());
      font.SetWeight(wxFONTWEIGHT_NORMAL);
      dc.SetFont(font);
      dc.SetTextForeground(wxColour(220, 220, 220));
      // Shortening the rectangle by 12 and 6 pixels leaves that margin to the right of and below
      // the text, which is aligned to its bottom right corner.
      dc.DrawLabel("dedicated server", wxRect(0, 0, size.x - 12, size.y - 6),
                   wxALIGN_RIGHT | wxALIGN_BOTTOM);
    });
  }
};

// A label and a control on one row of a grid.
void Row(wxWindow* parent, wxFlexGridSizer* grid, const char* label, wxWindow* control,
         wxWindow* extra = nullptr) {
  // Each call adds exactly two cells, the label and one sizer, so it fits a two-column grid. The
  // extra control goes inside the second cell; a third cell would shift every later row.
  grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTRE_VERTICAL);
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  line->Add(control, 1, wxALIGN_CENTRE_VERTICAL);
  if (extra) line->Add(extra, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 4);
  grid->Add(line, 1, wxEXPAND);
}

// The range reaches equally far to both sides of the button's starting position 0, so either arrow
// can fire from the start. With a range beginning at 0 the down arrow would have nowhere to go.
// Nothing here reads the button's own position.
wxSpinButton* Arrows(wxWindow* parent, wxWindowID id) {
  auto* arrows = new wxSpinButton(parent, id, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
  // The arrows only report their direction: the page keeps the value.
  arrows->SetRange(-1000000, 1000000);
  return arrows;
}

// Row order of the numeric rules. RuleNumber, the two ID tables in BuildRules and the text lists
// in ExchangeIn and ExchangeOut follow the same order.
const char* const kRuleLabels[5] = {"Frag Limit:", "Time Limit:", "Capture Limit:",
                                    "LMS Lives:", "Weapon Respawn Time:"};
// Order of the rule check boxes, shared with RuleFlag and kCheckIds.
const char* const kRuleChecks[8] = {"Weapons Stay",        "Allow Bunnyhopping",
                                    "Allow Forward Rocket Jump", "Allow Bright Skins",
                                    "Powerup Drop",        "Powerups",
                                    "Team Damage",         "Client Console Lockdown"};

// Maps a check box index, 0 to 7, to the page's flag, so that building, reading and writing can be
// loops. Index 3 gives allowBrightskins, the flag behind "Allow Bright Skins". The pointer leads
// into `rules` itself, so writing through it changes the page.
bool* RuleFlag(ServerRulesPage& rules, int i) {
  bool* flags[8] = {&rules.weaponsStay,      &rules.allowBunnyhopping, &rules.allowForwardRJ,
                    &rules.allowBrightskins, &rules.powerupDrop,       &rules.powerups,
                    &rules.teamDamage,       &rules.clientConsoleLockdown};
  return flags[i];
}

// The same mapping for the numeric rows, with `i` from 0 to 4: row 4 gives weaponRespawnTime,
// labelled "Weapon Respawn Time:".
uint32_t* RuleNumber(ServerRulesPage& rules, int i) {
  uint32_t* numbers[5] = {&rules.fragLimit, &rules.timeLimit, &rules.captureLimit,
                          &rules.lmsLives, &rules.weaponRespawnTime};
  return numbers[i];
}

}  // namespace

// The launcher is kept by reference and used by the handlers and the destructor, so it must
// outlive the dialog.
CDedicatedServerDlg::CDedicatedServerDlg(CDedicatedServerLauncher& launcher, wxWindow* parent)
    : wxDialog(parent, 235, "Vexador Dedicated Server", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX),
      launcher_(launcher) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new Banner(this), 0, wxEXPAND);
  tabs_ = new wxNotebook(this, 1189);
  // The order of the pages sets their tab indexes. ExchangeIn selects tab 0 for the general page
  // and tab 2 for the rules when it refuses input, so moving a page means changing those numbers.
  // The doubled ampersand in the second title shows as a single one.
  tabs_->AddPage(BuildGeneral(tabs_), "Server");
  tabs_->AddPage(BuildMaps(tabs_), "Mode && Maps");
  tabs_->AddPage(BuildRules(tabs_), "Rules");
  tabs_->AddPage(BuildVoting(tabs_), "Voting");
  tabs_->AddPage(BuildConsole(tabs_), "Console");
  column->Add(tabs_, 1, wxEXPAND | wxALL, 6);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* lua = new wxButton(this, 1192, "LUA");
  lua->Hide();
  start_ = new wxButton(this, 1191, "Start");
  start_->SetDefault();
  buttons->Add(lua);
  buttons->AddStretchSpacer();
  buttons->Add(start_, 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Exit"));
  column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
  SetSizerAndFit(column);

  // Some IDs occur more than once in the dialog; 1192, for instance, is both the LUA button and
  // the server name field. These bindings match the event type as well as the ID, and the page
  // controls bind their handlers on themselves, so the duplicates do not trigger each other.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStartStop(); }, 1191);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExit(); }, wxID_CANCEL);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLuaCommand(); }, 1192);
  // Neither exit handler skips its event, so the default dialog closing does not run and the
  // launcher's Exit decides what happens.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnExit(); });
  // Keys for what has no button: the Lua command line, the host's output
  // and profiler windows.
  wxAcceleratorEntry keys[3];
  keys[0].Set(wxACCEL_CTRL, 'L', 1192);
  keys[1].Set(wxACCEL_CTRL, 'O', kOpenOutput);
  keys[2].Set(wxACCEL_CTRL, 'P', kOpenProfiler);
  SetAcceleratorTable(wxAcceleratorTable(3, keys));
  // An accelerator arrives as a menu event, so the button binding above would not catch Ctrl+L.
  // The two tool window codes serve both as menu IDs and as the argument of OpenToolWindow.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnLuaCommand(); }, 1192);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenToolWindow(kOpenOutput); }, kOpenOutput);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenToolWindow(kOpenProfiler); }, kOpenProfiler);
  // The tool windows follow the launcher while they exist.
  Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
    // Skipping lets the normal handling of the move go on as well.
    event.Skip();
    DockToolWindows(GetRect());
  });
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    DockToolWindows(GetRect());
  });

  SetTitle(Text(launcher_.Title()));
  // The controls must all exist by now, since the launcher can call ExchangeOut and the other view
  // methods from here on.
  launcher_.SetView(this);
  launcher_.LoadPages();
  // ExchangeOut does not touch the interface list, so it is filled here once and its first address
  // is chosen. With no addresses nothing is selected, and ExchangeIn then stores an empty address.
  for (const std::string& address : ServerInterfaces()) interface_->Append(Text(address));
  if (interface_->GetCount() > 0) interface_->SetSelection(0);
  tabs_->SetSelection(0);
}

// Cuts every link to this object before its members go. The Lua settings are cleared only if they
// still point here, so another console registered since is kept. The console is detached because
// consoleView_, declared after console_, is destroyed before it.
CDedicatedServerDlg::~CDedicatedServerDlg() {
  launcher_.SetView(nullptr);
  if (GetHostLuaSettings().console == this) GetHostLuaSettings().console = nullptr;
  console_.Detach();
}

wxWindow* CDedicatedServerDlg::BuildGeneral(wxWindow* parent) {
  auto* page = new wxPanel(parent, 236);
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->AddGrowableCol(1);
  name_ = new wxTextCtrl(page, 1192);
  // The limit applies to typed characters, not to the UTF-8 bytes they become: 15 accented letters
  // can make 30 bytes.
  name_->SetMaxLength(15);
  password_ = new wxTextCtrl(page, 1060);
  password_->SetMaxLength(15);
  Row(page, grid, "Server Name:", name_);
  Row(page, grid, "Password:", password_);
  port_ = new wxTextCtrl(page, 1048);
  portDefault_ = new wxCheckBox(page, 1203, "Default");
  Row(page, grid, "Port:", port_, portDefault_);
  players_ = new wxTextCtrl(page, 1193);
  auto* playerArrows = Arrows(page, 1204);
  Row(page, grid, "Max. Players:", players_, playerArrows);
  spectators_ = new wxTextCtrl(page, 1194);
  auto* spectatorArrows = Arrows(page, 1022);
  Row(page, grid, "Max. Spectators:", spectators_, spectatorArrows);
  // wxRB_GROUP starts a new group and the next button joins it. The FPS pair below starts its own,
  // so a choice there leaves Public and Local alone.
  public_ = new wxRadioButton(page, 1199, "Public (GameSpy)", wxDefaultPosition, wxDefaultSize,
                              wxRB_GROUP);
  local_ = new wxRadioButton(page, 1200, "Local");
  auto* modes = new wxBoxSizer(wxHORIZONTAL);
  modes->Add(public_, 0, wxRIGHT, 12);
  modes->Add(local_);
  grid->Add(new wxStaticText(page, wxID_ANY, "Mode:"), 0, wxALIGN_CENTRE_VERTICAL);
  grid->Add(modes);
  fpsDefault_ = new wxRadioButton(page, 1050, "Default", wxDefaultPosition, wxDefaultSize,
                                  wxRB_GROUP);
  fpsLimit_ = new wxRadioButton(page, 1051, "Limit");
  fps_ = new wxTextCtrl(page, 1195, "", wxDefaultPosition, wxSize(60, -1));
  fpsSpin_ = Arrows(page, 1205);
  auto* rate = new wxBoxSizer(wxHORIZONTAL);
  rate->Add(fpsDefault_, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 12);
  rate->Add(fpsLimit_, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 6);
  rate->Add(fps_, 0, wxALIGN_CENTRE_VERTICAL);
  rate->Add(fpsSpin_, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 4);
  grid->Add(new wxStaticText(page, wxID_ANY, "FPS:"), 0, wxALIGN_CENTRE_VERTICAL);
  grid->Add(rate);
  interface_ = new wxChoice(page, 1210);
  Row(page, grid, "Network Interface:", interface_);
  auto* border = new wxBoxSizer(wxVERTICAL);
  border->Add(grid, 1, wxEXPAND | wxALL, 10);
  page->SetSizer(border);

  ServerGeneralPage& general = launcher_.general;
  portDefault_->Bind(wxEVT_CHECKBOX, [this, &general](wxCommandEvent& event) {
    general.SetPortDefault(event.IsChecked());
    ExchangeOut(kGeneralPage);
  });
  // Both buttons share this handler, so it reads the state of the Limit button rather than asking
  // which one sent the event. The enabled state follows the page's limitFps after the call.
  auto fpsChoice = [this, &general](wxCommandEvent&) {
    general.SetFpsLimit(fpsLimit_->GetValue());
    fps_->Enable(general.limitFps);
    fpsSpin_->Enable(general.limitFps);
  };
  fpsDefault_->Bind(wxEVT_RADIOBUTTON, fpsChoice);
  fpsLimit_->Bind(wxEVT_RADIOBUTTON, fpsChoice);
  // The up arrow passes -1 and the down arrow +1, as on the rules page; the page's Spin methods
  // turn that into a new value. `step` is captured by copy because the handlers outlive this
  // function.
  auto spin = [this](wxSpinButton* arrows, auto step) {
    arrows->Bind(wxEVT_SPIN_UP, [this, step](wxSpinEvent&) {
      step(-1);
      ExchangeOut(kGeneralPage);
    });
    arrows->Bind(wxEVT_SPIN_DOWN, [this, step](wxSpinEvent&) {
      step(1);
      ExchangeOut(kGeneralPage);
    });
  };
  spin(playerArrows, [&general](int step) { general.SpinMaxPlayers(step); });
  spin(spectatorArrows, [&general](int step) { general.SpinMaxSpectators(step); });
  spin(fpsSpin_, [&general](int step) { general.SpinServerFps(step); });
  return page;
}

wxWindow* CDedicatedServerDlg::BuildMaps(wxWindow* parent) {
  auto* page = new wxPanel(parent, 237);
  mode_ = new wxChoice(page, 1202);
  // Entries are added in table order, so the selected index is also the index into kModeTable and
  // can be stored directly as maps.mode.
  for (const ServerMapsPage::Mode& mode : ServerMapsPage::kModeTable) mode_->Append(mode.text);
  mode_->SetSelection(0);
  available_ = new wxListBox(page, 1001, wxDefaultPosition, wxSize(150, 180));
  server_ = new wxListBox(page, 1196, wxDefaultPosition, wxSize(150, 180));
  auto* toServer = new wxButton(page, 1120, ">>", wxDefaultPosition, wxSize(40, -1));
  auto* toAvailable = new wxButton(page, 1197, "<<", wxDefaultPosition, wxSize(40, -1));
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(new wxStaticText(page, wxID_ANY, "Game Mode:"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 6);
  top->Add(mode_, 1);
  auto* middle = new wxBoxSizer(wxVERTICAL);
  middle->AddStretchSpacer();
  middle->Add(toServer, 0, wxBOTTOM, 6);
  middle->Add(toAvailable);
  middle->AddStretchSpacer();
  auto* lists = new wxBoxSizer(wxHORIZONTAL);
  lists->Add(available_, 1, wxEXPAND);
  lists->Add(middle, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
  lists->Add(server_, 1, wxEXPAND);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(top, 0, wxEXPAND | wxALL, 10);
  column->Add(lists, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  page->SetSizer(column);

  // Shared by the button and a double click. With nothing selected the index passed is wxNOT_FOUND
  // (-1), and the lists are redrawn only when the page reports a move.
  auto moveIn = [this](wxCommandEvent&) {
    if (launcher_.maps.MoveToServer(available_->GetSelection())) ExchangeOut(kMapsPage);
  };
  auto moveOut = [this](wxCommandEvent&) {
    if (launcher_.maps.MoveToAvailable(server_->GetSelection())) ExchangeOut(kMapsPage);
  };
  toServer->Bind(wxEVT_BUTTON, moveIn);
  available_->Bind(wxEVT_LISTBOX_DCLICK, moveIn);
  toAvailable->Bind(wxEVT_BUTTON, moveOut);
  server_->Bind(wxEVT_LISTBOX_DCLICK, moveOut);
  mode_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    // The mode has to be stored first, because LoadMapsForMode is given no argument.
    launcher_.maps.mode = mode_->GetSelection();
    launcher_.LoadMapsForMode();
  });
  return page;
}

wxWindow* CDedicatedServerDlg::BuildRules(wxWindow* parent) {
  auto* page = new wxPanel(parent, 238);
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  // IDs by row, not in numeric order: the last row, weapon respawn time, has 1073, while rows 2
  // and 3 have 1074 and 1075.
  static const int kEditIds[5] = {1071, 1072, 1074, 1075, 1073};
  static const int kArrowIds[5] = {1205, 1206, 1209, 1210, 1208};
  for (int i = 0; i < 5; ++i) {
    ruleEdits_[i] = new wxTextCtrl(page, kEditIds[i], "", wxDefaultPosition, wxSize(70, -1));
    auto* arrows = Arrows(page, kArrowIds[i]);
    Row(page, grid, kRuleLabels[i], ruleEdits_[i], arrows);
    // `i` is captured by copy, since the loop variable is gone when an arrow is clicked. The
    // number is looked up at that moment: the up arrow in row 1 calls Spin on timeLimit with -1.
    arrows->Bind(wxEVT_SPIN_UP, [this, i](wxSpinEvent&) {
      ServerRulesPage::Spin(*RuleNumber(launcher_.rules, i), -1);
      ExchangeOut(kRulesPage);
    });
    arrows->Bind(wxEVT_SPIN_DOWN, [this, i](wxSpinEvent&) {
      ServerRulesPage::Spin(*RuleNumber(launcher_.rules, i), 1);
      ExchangeOut(kRulesPage);
    });
  }
  static const int kCheckIds[8] = {1080, 1078, 1079, 1083, 1082, 1081, 1207, 1084};
  auto* checks = new wxGridSizer(2, 4, 8);
  for (int i = 0; i < 8; ++i) {
    ruleChecks_[i] = new wxCheckBox(page, kCheckIds[i], kRuleChecks[i]);
    checks->Add(ruleChecks_[i]);
  }
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(grid, 0, wxALL, 10);
  column->Add(checks, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  page->SetSizer(column);
  return page;
}

wxWindow* CDedicatedServerDlg::BuildVoting(wxWindow* parent) {
  auto* page = new wxPanel(parent, 243);
  auto* box = new wxStaticBoxSizer(wxVERTICAL, page, "Commands allowed for voting:");
  auto* grid = new wxGridSizer(2, 3, 8);
  // Index `i` ties together the ID, the label in kTable, the check box and voting.flags[i]. If
  // kFlags grows, add IDs here too, as the language fills missing entries with 0.
  static const int kIds[ServerVotingPage::kFlags] = {1078, 1079, 1202, 1082, 1080, 1193, 1194,
                                                     1093, 1094, 1095, 1096, 1081, 1087, 1089,
                                                     1090, 1207, 1088, 1091, 1092, 1097};
  for (int i = 0; i < ServerVotingPage::kFlags; ++i) {
    votes_[i] = new wxCheckBox(box->GetStaticBox(), kIds[i], ServerVotingPage::kTable[i].label);
    grid->Add(votes_[i]);
  }
  box->Add(grid, 1, wxEXPAND | wxALL, 6);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(box, 1, wxEXPAND | wxALL, 10);
  page->SetSizer(column);
  return page;
}

wxWindow* CDedicatedServerDlg::BuildConsole(wxWindow* parent) {
  auto* page = new wxPanel(parent, 257);
  auto* box = new wxStaticBoxSizer(wxVERTICAL, page, "Output: ");
  output_ = new wxTextCtrl(box->GetStaticBox(), 1198, "", wxDefaultPosition, wxSize(-1, 200),
                           wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL);
  box->Add(output_, 1, wxEXPAND | wxALL, 4);
  // Without wxTE_PROCESS_ENTER the Enter key would not produce the event bound below and could
  // press the dialog's default button, Start.
  command_ = new wxTextCtrl(page, 1215, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(box, 1, wxEXPAND | wxALL, 10);
  column->Add(command_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  page->SetSizer(column);
  // The view needs the finished output control. console_ gets a plain pointer, and consoleView_
  // keeps the ownership.
  consoleView_ = std::make_unique<WxConsoleView>(*output_, console_);
  console_.Attach(consoleView_.get());
  command_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { SendCommand(); });
  return page;
}

// Focus moves after the box has closed. Callers select the right tab first, because a control on a
// hidden page cannot take the focus.
void CDedicatedServerDlg::Refused(const std::string& message, wxWindow* focus) {
  PersonsBox shown;
  ShowMessageBox(message.c_str(), "VexEditor", kMsgOk | kMsgIconWarning);
  if (focus) focus->SetFocus();
}

// Returns false only when a page object refuses the typed text; it supplies the message shown.
// Check boxes, radio buttons and the interface are copied before that test, so those values stay
// stored even when the text is refused.
bool CDedicatedServerDlg::ExchangeIn(LauncherPage page) {
  std::string message;
  switch (page) {
    case kGeneralPage: {
      ServerGeneralPage& general = launcher_.general;
      general.publicServer = public_->GetValue();
      general.SetFpsLimit(fpsLimit_->GetValue());
      const int chosen = interface_->GetSelection();
      general.interfaceAddress = chosen == wxNOT_FOUND ? "" : Utf8(interface_->GetString(chosen));
      // The texts are matched by position, and spectators come before players here although the
      // tab shows them the other way round.
      const ServerGeneralPage::Texts typed{Utf8(name_->GetValue()),    Utf8(password_->GetValue()),
                                           Utf8(port_->GetValue()),    Utf8(spectators_->GetValue()),
                                           Utf8(players_->GetValue()), Utf8(fps_->GetValue())};
      if (!general.ExchangeIn(typed, message)) {
        tabs_->SetSelection(0);
        Refused(message, name_);
        return false;
      }
      return true;
    }
    case kRulesPage: {
      ServerRulesPage& rules = launcher_.rules;
      for (int i = 0; i < 8; ++i) *RuleFlag(rules, i) = ruleChecks_[i]->GetValue();
      const ServerRulesPage::Texts typed{
          Utf8(ruleEdits_[0]->GetValue()), Utf8(ruleEdits_[1]->GetValue()),
          Utf8(ruleEdits_[2]->GetValue()), Utf8(ruleEdits_[3]->GetValue()),
          Utf8(ruleEdits_[4]->GetValue())};
      if (!rules.ExchangeIn(typed, message)) {
        tabs_->SetSelection(2);
        Refused(message, ruleEdits_[0]);
        return false;
      }
      return true;
    }
    case kVotingPage:
      for (int i = 0; i < ServerVotingPage::kFlags; ++i)
        launcher_.voting.flags[i] = votes_[i]->GetValue();
      return true;
    // The maps page has nothing to read: its handlers change launcher_.maps as soon as a map is
    // moved or a mode chosen.
    default:
      return true;
  }
}

// ChangeValue, SetValue and SetSelection on these controls send no change events, so writing a
// page does not run the handlers that call this method.
void CDedicatedServerDlg::ExchangeOut(LauncherPage page) {
  switch (page) {
    case kGeneralPage: {
      const ServerGeneralPage& general = launcher_.general;
      const ServerGeneralPage::Texts texts = general.ExchangeOut();
      name_->ChangeValue(Text(texts.serverName));
      password_->ChangeValue(Text(texts.password));
      port_->ChangeValue(Text(texts.port));
      spectators_->ChangeValue(Text(texts.maxSpectators));
      players_->ChangeValue(Text(texts.maxPlayers));
      fps_->ChangeValue(Text(texts.serverFps));
      portDefault_->SetValue(general.portDefault);
      port_->Enable(general.portEnabled);
      (general.publicServer ? public_ : local_)->SetValue(true);
      // Only Public can be greyed out; Local stays available. Setting one radio button above
      // clears the other in its group.
      public_->Enable(general.publicEnabled);
      (general.limitFps ? fpsLimit_ : fpsDefault_)->SetValue(true);
      fps_->Enable(general.limitFps);
      fpsSpin_->Enable(general.limitFps);
      break;
    }
    case kRulesPage: {
      const ServerRulesPage::Texts texts = launcher_.rules.ExchangeOut();
      // Same order as the rows, so values[2] goes to the "Capture Limit:" field.
      const std::string* values[5] = {&texts.fragLimit, &texts.timeLimit, &texts.captureLimit,
                                      &texts.lmsLives, &texts.weaponRespawnTime};
      for (int i = 0; i < 5; ++i) ruleEdits_[i]->ChangeValue(Text(*values[i]));
      for (int i = 0; i < 8; ++i) ruleChecks_[i]->SetValue(*RuleFlag(launcher_.rules, i));
      break;
    }
    case kMapsPage: {
      const ServerMapsPage& maps = launcher_.maps;
      mode_->SetSelection(maps.mode);
      // The lists are refilled in the page's order and not sorted, so a row number is also the
      // index into maps.available or maps.server. MoveToServer and MoveToAvailable depend on that.
      available_->Clear();
      for (const std::string& name : maps.available) available_->Append(Text(name));
      server_->Clear();
      for (const std::string& name : maps.server) server_->Append(Text(name));
      break;
    }
    case kVotingPage:
      for (int i = 0; i < ServerVotingPage::kFlags; ++i)
        votes_[i]->SetValue(launcher_.voting.flags[i]);
      break;
    default:
      break;
  }
}

void CDedicatedServerDlg::SetStartText(const char* text) { start_->SetLabel(text); }

void CDedicatedServerDlg::AddMessage(const String& text) {
  // Messages that come before the console tab is built are dropped. Returning here also keeps
  // Freeze and Thaw paired.
  if (!output_) return;
  output_->Freeze();
  // A null string is passed on as empty text. Freezing holds back repainting until the whole
  // message is in.
  console_.AppendText(text.AsChar() ? text.AsChar() : "", false);
  console_.Flush(true);
  output_->Thaw();
  // A page not on screen has nothing to scroll; its end shows when it does.
  if (output_->IsShownOnScreen()) output_->ShowPosition(output_->GetLastPosition());
}

void CDedicatedServerDlg::SetCommandText(const String& text) {
  command_->ChangeValue(wxString::FromUTF8(text.AsChar() ? text.AsChar() : ""));
  // The cursor goes to the end of the text but no further than position 255: 10 characters put it
  // at 10, 300 characters at 255.
  command_->SetInsertionPoint(std::min<long>(255, command_->GetLastPosition()));
  command_->ShowPosition(command_->GetInsertionPoint());
}

void CDedicatedServerDlg::OnStartStop() { launcher_.StartStop(); }

void CDedicatedServerDlg::OnExit() { launcher_.Exit(); }

void CDedicatedServerDlg::OnLuaCommand() {
  // Created at first use and then reused. As a child window it is destroyed with this dialog, so
  // no delete is needed. Cancelling runs nothing.
  if (!luaDialog_) luaDialog_ = new CSetValueDlg(this, "LUA Script Command:");
  if (luaDialog_->ShowModal() != wxID_OK) return;
  launcher_.RunLuaCommand(luaDialog_->value);
}

void CDedicatedServerDlg::OpenToolWindow(int which) {
  const wxRect here = GetRect();
  if (which == kOpenOutput) {
    // Below, docked or not.
    COutputDlg* output = OpenOutputWindow();
    output->Move(DockedPosition(here, output->GetSize(), kDockBelow, ScreenAreaOf(here)));
  } else {
    OpenProfilerWindow();
  }
  // Places the docked windows at once, using the rectangle taken before the new window opened,
  // instead of waiting for the next move of the launcher.
  DockToolWindows(here);
}

// Sends the line as typed and does not clear the field; its text is replaced through
// SetCommandText.
void CDedicatedServerDlg::SendCommand() { launcher_.SendConsoleCommand(Utf8(command_->GetValue())); }
