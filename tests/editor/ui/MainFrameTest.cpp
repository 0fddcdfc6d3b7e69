// The editor's main frame on a virtual display: it opens with its menus,
// tool bars and docked panes; menu commands reach the frame's commands
// (checked with a recording script host) and their items follow the
// commands' state; New View adds a child view; a picture of the frame is
// compared with its reference.
#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"

#include "editor/frame/FrameCommandIds.h"
#include "editor/ui/MainFrame.h"
#include "editor/ui/OutputWindows.h"
#include "tests/editor/frame/RecordingScripts.h"
#include "tests/editor/ui/WindowPictures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/VirtualDisplay.h"

using namespace frame_cmd;

namespace {

// The frame on the screen's corner, with the recording script host.
CMainFrame* OpenFrame(RecordingScripts& scripts) {
  auto* frame = new CMainFrame(scripts, "config.ini");
  frame->SetPosition(wxPoint(0, 0));
  frame->SetSize(wxSize(1024, 700));
  frame->Show();
  return frame;
}

void SendMenu(wxFrame* frame, int id) {
  wxCommandEvent event(wxEVT_MENU, CMainFrame::MenuId(id));
  event.SetEventObject(frame);
  frame->GetEventHandler()->ProcessEvent(event);
}

TEST(MainFrame, OpensWithMenusToolBarsAndPanesAndRunsCommands) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  Display display;
  ASSERT_TRUE(display.ok);
  RecordingScripts scripts;
  scripts.level = "lev";
  scripts.failing["Tweak:Load()"] = true;
  CMainFrame* frame = OpenFrame(scripts);
  Settle();

  const std::string menus = CMainFrame::DescribeMenus(frame->GetMenuBar());
  for (const char* item :
       {"&File|&Create New Project\n", "&File|Script C&ommand\n", "&Objects|Lights and Environments|Scale\n",
        "&Pathfinding|Edit &Way Points\n", "&Pathfinding|&Load Map\n", "&Pathfinding|&Save Map\n",
        "&Pathfinding|&Way Points|&Connect/Disconnect Selected\n", "&View|Output\n",
        "&View|S&cript Explorer\n", "&View|View &Modes|Wireframe\n", "&Help|&About VexEditor...\n"})
    EXPECT_NE(menus.find(item), std::string::npos) << item << " in\n" << menus;
  ASSERT_NE(frame->StandardBar(), nullptr);
  ASSERT_NE(frame->PathfindingBar(), nullptr);
  EXPECT_NE(frame->StandardBar()->FindTool(CMainFrame::MenuId(kStartLevel)), nullptr);
  EXPECT_NE(frame->PathfindingBar()->FindTool(CMainFrame::MenuId(kGenerateAutomatic)), nullptr);
  for (const char* pane : {"output", "profiler", "explorer", "standard", "pathfinding"})
    EXPECT_TRUE(frame->Docking().GetPane(pane).IsShown()) << pane;
  EXPECT_FALSE(frame->Docking().GetPane("objects").IsShown());
  EXPECT_EQ(frame->Views()->GetPageCount(), 1u);

  // Commands from the menu, and their items' state after the update pass.
  SendMenu(frame, kEditAreas);
  SendMenu(frame, kReloadTemplates);
  SendMenu(frame, kStartLevel);
  EXPECT_EQ(scripts.lines,
            (std::vector<std::string>{"Editor:OnMsg('OnEnableAreas',true)", "Game:ReloadTemplates()"}));
  frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  wxMenuBar* bar = frame->GetMenuBar();
  EXPECT_FALSE(bar->IsChecked(kShowWaypoints));
  EXPECT_FALSE(bar->IsEnabled(CMainFrame::MenuId(kSaveLevelAndObjects))) << "after Start Level";
  EXPECT_FALSE(bar->IsEnabled(kFindPath));
  SendMenu(frame, kShowWaypoints);
  frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  EXPECT_TRUE(bar->IsChecked(kShowWaypoints));

  // View menu: a pane goes and comes back; panes without a window are
  // disabled.
  SendMenu(frame, kOutputPane);
  EXPECT_FALSE(frame->Docking().GetPane("output").IsShown());
  SendMenu(frame, kOutputPane);
  EXPECT_TRUE(frame->Docking().GetPane("output").IsShown());
  frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  EXPECT_FALSE(bar->IsEnabled(kPropertiesPane));
  EXPECT_TRUE(bar->IsEnabled(kScriptExplorerPane));

  // A failing command says so in the output pane.
  SendMenu(frame, kApplyTweaks);
  EXPECT_NE(frame->OutputPane()->Text()->GetValue().Find("Command failed: Tweak:Load()"),
            wxNOT_FOUND);

  SendMenu(frame, kNewView);
  EXPECT_EQ(frame->Views()->GetPageCount(), 2u);
  EXPECT_EQ(frame->Views()->GetPageText(1), "View 2");
  Close(frame);
}

// The engine's log lines, from the main thread and from others, show in the
// output pane while the frame lives; a line printed after it closed goes
// to the terminal alone.
TEST(MainFrame, TheEnginesLogLinesShowInTheOutputPane) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  Display display;
  ASSERT_TRUE(display.ok);
  RecordingScripts scripts;
  CMainFrame* frame = OpenFrame(scripts);
  Settle();
  GEngineLog.SetTerminal(false);
  GEngineLog.Print("Net Error: %s", "the server does not answer");
  std::thread other([] { GEngineLog.Print("renderer: from another thread"); });
  other.join();
  Settle();
  const wxString text = frame->OutputPane()->Text()->GetValue();
  EXPECT_NE(text.Find("Net Error: the server does not answer"), wxNOT_FOUND) << text;
  EXPECT_NE(text.Find("renderer: from another thread"), wxNOT_FOUND) << text;
  // The pane follows its last line.
  for (int i = 0; i < 60; ++i) GEngineLog.Print("line %d", i);
  Settle();
  wxTextCtrl* pane = frame->OutputPane()->Text();
  EXPECT_NE(pane->GetValue().Find("line 59"), wxNOT_FOUND);
  const int lastLineAt = pane->PositionToCoords(pane->GetLastPosition()).y;
  EXPECT_GT(lastLineAt, 0);
  EXPECT_LT(lastLineAt, pane->GetClientSize().y) << "the last line is out of sight";
  GEngineLog.Print("queued as the frame closes");
  Close(frame);
  GEngineLog.Print("after the frame closed");
  Settle();
  GEngineLog.SetTerminal(true);
}

// The walk-map dialogs open in the maps folder as the disk names it; the
// name as written when the game tree has none.
TEST(MainFrame, TheWalkMapDialogsOpenInTheMapsFolderWhateverItsCase) {
  TempFolder tree;
  ASSERT_EQ(std::system(("mkdir -p '" + tree.Path() + "/Bin'").c_str()), 0);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir((tree.Path() + "/Bin").c_str()), 0);
  EXPECT_EQ(CMainFrame::WalkMapFolder(), "../Data/Maps");
  for (const char* name : {"maps", "MAPS"}) {
    ASSERT_EQ(std::system(("rm -rf ../Data && mkdir -p ../Data/" + std::string(name)).c_str()), 0);
    EXPECT_EQ(CMainFrame::WalkMapFolder(), "../Data/" + std::string(name));
  }
  ASSERT_EQ(chdir(previous), 0);
}

TEST(MainFrame, Picture) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  Display display;
  ASSERT_TRUE(display.ok);
  RecordingScripts scripts;
  CMainFrame* frame = OpenFrame(scripts);
  Compare(Photograph(frame), "main_frame");
  Close(frame);
}

}  // namespace
