#pragma once
// CMainFrame: the editor's main window in editor mode. Where the original
// editor was a multiple-document frame, this is a wxFrame whose panes wxAUI
// docks: the child views in a tabbed notebook in the centre (New View adds
// one), the output window below, the profiler window at the right, the
// script explorer and the object pane at the left; the two tool bars (the
// file, object, view and game buttons, and the pathfinding buttons) dock
// at the top. Panes and bars can be moved, floated, closed and shown again
// from the View menu.
//
// Every menu, tool bar and accelerator command goes to the frame's
// CMainFrameCommands (editor/frame/FrameCommands.h), which the frame also
// asks for the enabled and checked state of each item on wx's update
// pass. The frame is the commands' FrameWindows: it opens their prompts
// (each kept for the whole run, so it offers its last value), the walk-map
// file dialogs in "../Data/Maps", the save-level dialog and the file
// system monitor, and it writes their output lines into the output pane,
// which the engine's log lines reach as well while the frame lives.
//
// A child view is a plain window the size of its tab. In the level editor
// (-editor) the host puts the engine's window inside the active view
// (ActiveViewWindow gives its X window and size), where the engine draws
// at the view's size and the view's mouse and keys reach the engine; a
// click gives it the keyboard. A view that closes, and the frame when it
// closes, hand the engine's window back first (TakeEngineWindowOutOfViews),
// as a window inside another dies with it.
//
// Closing the frame writes the profile values "DisabledAudio" and
// "DisabledDataCache" into the settings file (CMainFrameCommands::
// SaveProfile) and ends the program. Activating it resets the
// engine's keys (InputSystem::Reset), so none stays held across the switch.

#include <wx/aui/aui.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>
#include <set>
#include <string>

#include "editor/frame/FrameCommands.h"
#include "editor/host/HostShell.h"

class COutputPane;
class LogListener;
class CProfilerPane;
class CSetValueDlg;
class wxAuiNotebook;
class wxAuiToolBar;
class wxMenuBar;

class CMainFrame : public wxFrame, public FrameWindows {
 public:
  CMainFrame(FrameScripts& scripts, const std::string& cfgFile);
  ~CMainFrame() override;

  CMainFrameCommands& Commands() { return commands_; }
  wxAuiManager& Docking() { return aui_; }
  wxAuiNotebook* Views() { return views_; }
  COutputPane* OutputPane() { return output_; }
  wxAuiToolBar* StandardBar() { return standardBar_; }
  wxAuiToolBar* PathfindingBar() { return pathBar_; }

  // FrameWindows
  bool AskValue(ValuePrompt& prompt) override;
  bool AskConnect(ConnectChoice& choice) override;
  bool AskFloors(FloorChoice& choice) override;
  bool AskScriptCommand(std::string& text) override;
  std::string AskWalkMapFile(bool save, bool second) override;
  void SaveLevelAs(const std::string& caption) override;
  void ShowFileSystem() override;
  void NewView() override;
  void CloseProgram() override;
  void Output(const std::string& text) override;
  void TogglePane(int id) override;
  bool PaneShown(int id) override;

  // wx takes window and menu ids below 0x7fff only: the commands from
  // 0x7fff up are given the id 30000 lower (the commands below 0x7fff stop
  // at 253, so no two meet, and none lands on wx's own ids 4999 to 5999).
  static int MenuId(int command) { return command >= 0x7fff ? command - 30000 : command; }
  static int CommandOf(int menuId) { return menuId > 253 ? menuId + 30000 : menuId; }

  // The active child view's X window (made a window of its own) and its
  // client size; all 0 without a view or before the view is realised.
  HostShell::ChildView ActiveViewWindow();

  // The folder the walk-map file dialogs open in: "../Data/Maps" as it is
  // named on the disk ("../Data/maps"); as given when there is none.
  static std::string WalkMapFolder();

  // The text of the frame's menu bar, one line per item ("File|&Load
  // Level" ...), for tests and the command-line check.
  static std::string DescribeMenus(wxMenuBar* bar);

 private:
  void BuildMenus();
  void BuildToolBars();
  void BuildPanes();
  void OnCommand(wxCommandEvent& event);
  void OnUpdate(wxUpdateUIEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnActivate(wxActivateEvent& event);
  // The pane of a View menu id; null for a pane that has no window.
  wxAuiPaneInfo* PaneOf(int id);

  CMainFrameCommands commands_;
  wxAuiManager aui_;
  wxAuiNotebook* views_ = nullptr;
  COutputPane* output_ = nullptr;
  CProfilerPane* profiler_ = nullptr;
  wxAuiToolBar* standardBar_ = nullptr;
  wxAuiToolBar* pathBar_ = nullptr;
  wxTimer profilerTimer_;
  int viewCount_ = 0;
  CSetValueDlg* scriptDialog_ = nullptr;
  // The engine's log lines into the output pane while the frame lives, and
  // the listener that was there before.
  std::unique_ptr<LogListener> paneLog_;
  LogListener* previousLog_ = nullptr;
  // Every id of the menus and tool bars.
  std::set<int> commandIds_;
};
