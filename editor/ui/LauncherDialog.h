#pragma once
// CDedicatedServerDlg: the dedicated-server launcher's window, the
// program's main window in dedicated mode. A banner, five tabs ("Server",
// "Mode & Maps", "Rules", "Voting", "Console"), Start (which reads "Stop"
// while the server runs) and Exit; the hidden "LUA" button's command is
// reached with Ctrl+L. The pages' logic and the buttons' work are the
// launcher's (editor/launcher/DedicatedServerLauncher.h): the dialog is
// its view (reading and writing the pages' controls) and the host's
// Console page (DSConsole_AddMessage and DSConsole_SetCurrText).
// Ctrl+O and Ctrl+P open the host's output and profiler windows, which stay
// docked beside the launcher while it moves or is shown.

#include <wx/dialog.h>

#include <memory>

#include "editor/game/HostLuaFunctions.h"
#include "editor/launcher/DedicatedServerLauncher.h"
#include "editor/output/OutputConsole.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxNotebook;
class wxRadioButton;
class wxSpinButton;
class wxTextCtrl;
class WxConsoleView;
class CSetValueDlg;

class CDedicatedServerDlg : public wxDialog, public LauncherView, public DedicatedConsole {
 public:
  explicit CDedicatedServerDlg(CDedicatedServerLauncher& launcher, wxWindow* parent = nullptr);
  ~CDedicatedServerDlg() override;

  // LauncherView
  bool ExchangeIn(LauncherPage page) override;
  void ExchangeOut(LauncherPage page) override;
  void SetStartText(const char* text) override;
  // DedicatedConsole
  void AddMessage(const String& text) override;
  void SetCommandText(const String& text) override;

  wxNotebook* Tabs() { return tabs_; }
  wxButton* StartButton() { return start_; }
  wxTextCtrl* Output() { return output_; }
  void OnStartStop();
  void OnExit();
  void OnLuaCommand();
  void SendCommand();
  // Opens the output (kOpenOutput) or profiler window (kOpenProfiler)
  // beside the launcher.
  static constexpr int kOpenOutput = 32901, kOpenProfiler = 32902;
  void OpenToolWindow(int which);

 private:
  wxWindow* BuildGeneral(wxWindow* parent);
  wxWindow* BuildMaps(wxWindow* parent);
  wxWindow* BuildRules(wxWindow* parent);
  wxWindow* BuildVoting(wxWindow* parent);
  wxWindow* BuildConsole(wxWindow* parent);
  void Refused(const std::string& message, wxWindow* focus);

  CDedicatedServerLauncher& launcher_;
  wxNotebook* tabs_ = nullptr;
  wxButton* start_ = nullptr;
  // General
  wxTextCtrl *name_ = nullptr, *password_ = nullptr, *port_ = nullptr, *spectators_ = nullptr,
             *players_ = nullptr, *fps_ = nullptr;
  wxCheckBox* portDefault_ = nullptr;
  wxRadioButton *public_ = nullptr, *local_ = nullptr, *fpsDefault_ = nullptr,
                *fpsLimit_ = nullptr;
  wxSpinButton* fpsSpin_ = nullptr;
  wxChoice* interface_ = nullptr;
  // Maps
  wxChoice* mode_ = nullptr;
  wxListBox *available_ = nullptr, *server_ = nullptr;
  // Rules
  wxTextCtrl* ruleEdits_[5] = {};
  wxCheckBox* ruleChecks_[8] = {};
  // Voting
  wxCheckBox* votes_[ServerVotingPage::kFlags] = {};
  // Console
  wxTextCtrl *output_ = nullptr, *command_ = nullptr;
  COutputConsole console_{nullptr, 500};
  std::unique_ptr<WxConsoleView> consoleView_;
  CSetValueDlg* luaDialog_ = nullptr;
};
