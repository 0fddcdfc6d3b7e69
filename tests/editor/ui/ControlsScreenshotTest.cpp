// The editor's controls and the launcher's window on a virtual display:
// each is shown, photographed and compared with its reference picture in
// tests/editor/ui/golden/ (the pictures taken are written beside the test
// program, to look at when one differs).
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include <string>
#include <vector>

#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/script/Script.h"
#include "editor/ui/EditorPanes.h"
#include "editor/ui/LauncherDialog.h"
#include "editor/ui/OutputWindows.h"
#include "editor/ui/RangeSliderCtrl.h"
#include "editor/ui/ScriptExplorer.h"
#include "editor/ui/TreeListCtrl.h"
#include "tests/editor/ui/WindowPictures.h"
#include "tests/support/VirtualDisplay.h"

namespace {

struct LauncherFake : LauncherHost {
  Script& Lua() override { return script; }
  void RestartLua() override {}
  bool StartServer(const std::string&) override { return false; }
  void StopServer() override {}
  bool EngineExists() override { return false; }
  void ResetEngineTimer() override {}
  GFileManager& Files() override { return files; }
  bool ZJInstalled() override { return false; }
  void ShowBox(const std::string&) override {}
  void Quit() override {}
  Script script;
  GFileManager files;
};

// Each picture is taken in a test of its own: every test runs on a fresh
// virtual display, so no window of another shows through.
TEST(ControlsScreenshot, TreeList) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  Display display;
  ASSERT_TRUE(display.ok);
  // Two columns, an opened item, a sorted header, a bold selected row.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "tree", wxPoint(0, 0), wxSize(420, 220));
  auto* list = new CTreeListCtrl(frame, wxID_ANY);
  TreeListTree& tree = list->Tree();
  tree.AddColumn(0, "Name", kColumnAlignLeft, 150);
  tree.AddColumn(1, "Value", kColumnAlignLeft, 240);
  const TreeItem game = tree.AddItem("Game", "{CGame-main}", kTreeRoot);
  tree.AddItem("Ticks", "120.000000", game);
  tree.AddItem("Name", "\"a very long name that does not fit its cell at all\"", game);
  const TreeItem bold = tree.AddItem("item10", "\"ten\"", kTreeRoot);
  tree.SetItemBold(bold, true);
  tree.AddItem("item2", "\"two\"", kTreeRoot);
  tree.AddItem("Item1", "\"one\"", kTreeRoot);
  tree.SetExpanded(game, true);
  tree.OnHeaderClick(0);
  tree.OnHeaderClick(0);
  tree.selected = bold;
  frame->Show();
  Compare(Photograph(list), "tree_list");
  Close(frame);
}

TEST(ControlsScreenshot, RangeSlider) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  Display display;
  ASSERT_TRUE(display.ok);
  // With a highlight, across and down.
  auto* sliders = new wxFrame(nullptr, wxID_ANY, "sliders", wxPoint(0, 0), wxSize(300, 150));
  auto* panel = new wxPanel(sliders);
  auto* across = new CRangeSlider(panel, wxID_ANY, wxPoint(10, 10), wxSize(260, 20));
  across->Model().SetLimits(0, 10);
  across->Model().SetSelection(2, 7);
  across->Model().SetHighlight(5, 9);
  across->Model().ShowHighlight(true);
  auto* down = new CRangeSlider(panel, wxID_ANY, wxPoint(10, 40), wxSize(20, 100));
  down->Model().SetVertical(true);
  down->Model().SetSelection(0.25, 0.5);
  sliders->Show();
  Compare(Photograph(panel), "range_slider");
  Close(sliders);
}

TEST(ControlsScreenshot, ScriptExplorer) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  Display display;
  ASSERT_TRUE(display.ok);
  Script script;
  ASSERT_TRUE(script.Init());
  ASSERT_TRUE(script.DoBuffer("Game = { _Class = 'CGame', Ticks = 3, Paused = false,"
                              " Close = function() end }",
                              "=shot"));
  auto* explorer = new wxFrame(nullptr, wxID_ANY, "explorer", wxPoint(0, 0), wxSize(480, 260));
  auto* tabs = new CScriptExplorer(explorer, wxID_ANY, [&script] { return script.GetState(); });
  TreeListTree& main = tabs->Page(0)->Tree();
  main.ToggleExpand(main.GetItemAt(1));  // "Game", listed from the state
  explorer->Show();
  Compare(Photograph(tabs), "script_explorer");
  Close(explorer);
  script.Release();
}

TEST(ControlsScreenshot, DialogBar) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  Display display;
  ASSERT_TRUE(display.ok);
  // An inner dialog taller than the bar, dragged up by 60 pixels.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bar", wxPoint(0, 0), wxSize(260, 240));
  auto* bar = new CScrolledDialogBar(frame, wxID_ANY);
  auto* inner = new CScrolledInnerDlg(bar->Holder());
  auto* rows = new wxBoxSizer(wxVERTICAL);
  for (const char* name : {"Position:", "Rotation:", "Scale:", "Colour:", "Radius:", "Range:",
                           "Intensity:", "Falloff:"}) {
    rows->Add(new wxStaticText(inner, wxID_ANY, name), 0, wxLEFT | wxTOP, 6);
    rows->Add(new wxTextCtrl(inner, wxID_ANY, "0"), 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
  }
  rows->Add(new wxButton(inner, wxID_ANY, "Apply"), 0, wxALL, 6);
  inner->SetSizer(rows);
  inner->SetSize(inner->GetBestSize());
  const int height = inner->GetSize().y;
  bar->SetDialog(inner);
  frame->Show();
  Settle();
  // It takes the bar's width and keeps its height.
  EXPECT_EQ(inner->GetSize(), wxSize(bar->GetClientSize().x, height));
  EXPECT_EQ(bar->Holder()->GetPosition(), wxPoint(0, 1));
  ASSERT_GT(height, bar->Holder()->GetClientSize().y + 60);

  auto mouse = [inner](wxEventType type, int y, bool left) {
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(20, y));
    event.m_leftDown = left;
    event.SetEventObject(inner);
    inner->ProcessWindowEvent(event);
  };
  mouse(wxEVT_LEFT_DOWN, 100, true);
  EXPECT_TRUE(inner->Dragging());
  mouse(wxEVT_MOTION, 70, true);  // 30 up
  EXPECT_EQ(inner->Offset(), -31);
  // The dialog followed, so the same place on it is 30 up again.
  mouse(wxEVT_MOTION, 70, true);
  EXPECT_EQ(inner->Offset(), -61);
  EXPECT_EQ(inner->GetPosition().y, -61);
  mouse(wxEVT_MOTION, 500, false);  // the button is up: no drag
  EXPECT_EQ(inner->Offset(), -61);
  mouse(wxEVT_LEFT_UP, 70, false);
  EXPECT_FALSE(inner->Dragging());
  Compare(Photograph(frame), "dialog_bar");

  // A child is found by its text, exactly.
  wxWindow* apply = FindChildByText(inner, "Apply");
  ASSERT_NE(apply, nullptr);
  EXPECT_EQ(apply->GetLabel(), "Apply");
  EXPECT_EQ(FindChildByText(inner, "apply"), nullptr);
  EXPECT_EQ(FindChildByText(inner, "Apply "), nullptr);
  EXPECT_EQ(FindChildByText(nullptr, "Apply"), nullptr);

  // An event handed to the children: the bar's own child only, or every
  // window below it, depth first.
  std::vector<wxWindow*> reached;
  std::vector<wxWindow*> everyone = {bar->Holder(), inner};
  for (wxWindow* child : inner->GetChildren()) everyone.push_back(child);
  for (wxWindow* window : everyone)
    window->Bind(wxEVT_COMMAND_ENTER, [&reached, window](wxCommandEvent&) { reached.push_back(window); });
  SendToChildren(bar, wxCommandEvent(wxEVT_COMMAND_ENTER), false);
  EXPECT_EQ(reached, std::vector<wxWindow*>{bar->Holder()});
  reached.clear();
  SendToChildren(bar, wxCommandEvent(wxEVT_COMMAND_ENTER), true);
  EXPECT_EQ(reached, everyone);
  Close(frame);
}

TEST(ControlsScreenshot, ObjectPane) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  Display display;
  ASSERT_TRUE(display.ok);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "objects", wxPoint(0, 0), wxSize(240, 220));
  auto* pane = new CObjectPane(frame, wxID_ANY);
  const wxTreeItemId root = pane->Tree()->AddRoot("Objects");
  pane->Tree()->AppendItem(root, "crate01");
  pane->Tree()->AppendItem(root, "barrel02");
  pane->Tree()->Expand(root);
  frame->Show();
  Settle();
  EXPECT_EQ(pane->Tools()->GetToolsCount(), 4u);
  EXPECT_EQ(pane->Tools()->GetToolShortHelp(CObjectPane::kSaveSelected), "Save Selected Object");
  // The tools across the top, the tree below them filling the rest.
  const wxSize size = pane->GetClientSize();
  EXPECT_EQ(pane->Tools()->GetPosition(), wxPoint(0, 0));
  EXPECT_GT(pane->Tools()->GetSize().y, 10);
  EXPECT_EQ(pane->Tools()->GetSize().x, size.x);
  EXPECT_EQ(pane->Tree()->GetPosition(), wxPoint(0, pane->Tools()->GetSize().y));
  EXPECT_EQ(pane->Tree()->GetSize(), wxSize(size.x, size.y - pane->Tools()->GetSize().y));
  Compare(Photograph(frame), "object_pane");
  Close(frame);
}

void LauncherPicture(int tab, const char* name) {
  Display display;
  ASSERT_TRUE(display.ok);
  LauncherFake host;
  ASSERT_TRUE(host.script.Init());
  ASSERT_TRUE(host.script.DoBuffer("ZJ_VERSION = '1.00' Cfg = { ServerName = 'Vexador Server',"
                                   " ServerPort = 3455, MaxPlayers = 8, MaxSpectators = 2,"
                                   " ServerFPS = 45, FragLimit = 20, WeaponsStay = true }",
                                   "=shot"));
  CDedicatedServerLauncher launcher(host);
  auto* dialog = new CDedicatedServerDlg(launcher);
  dialog->Move(0, 0);
  dialog->Tabs()->SetSelection(size_t(tab));
  dialog->Show();
  EXPECT_EQ(dialog->GetTitle(), "Vexador Dedicated Server ver. 1.00");
  dialog->AddMessage("Server started\n");
  dialog->AddMessage("Player joined\n");
  // The Server tab lists the machine's addresses: the pictures leave it out.
  Compare(Photograph(dialog), name);
  Close(dialog);
  host.script.Release();
}

TEST(ControlsScreenshot, LauncherRules) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  LauncherPicture(2, "launcher_rules");
}

TEST(ControlsScreenshot, LauncherConsole) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  LauncherPicture(4, "launcher_console");
}

// Docked windows stay on the screen: beside the launcher where there is
// room, on its other side where there is not, moved on where neither has.
TEST(LauncherWindow, DockedWindowsStayOnTheScreen) {
  const wxRect screen(0, 0, 1280, 1024);
  const wxSize profiler(332, 200), output(500, 300);
  const struct {
    wxRect launcher;
    wxSize size;
    DockSide side;
    wxPoint at;
  } cases[] = {
      {{400, 40, 560, 480}, profiler, kDockLeft, {68, 40}},     // room on the left
      {{332, 40, 560, 480}, profiler, kDockLeft, {0, 40}},      // just room
      {{0, 40, 560, 480}, profiler, kDockLeft, {560, 40}},      // at the left edge: right of it
      {{-50, 900, 560, 480}, profiler, kDockLeft, {510, 824}},  // partly off: right, moved up
      {{100, 0, 1100, 480}, profiler, kDockLeft, {0, 0}},       // room on neither side
      {{400, 40, 560, 480}, output, kDockBelow, {400, 520}},    // room below
      {{400, 700, 560, 300}, output, kDockBelow, {400, 400}},   // at the bottom: above it
      {{900, 100, 300, 900}, output, kDockBelow, {780, 724}},   // neither: moved on
      {{-40, 40, 560, 480}, output, kDockBelow, {0, 520}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DockedPosition(c.launcher, c.size, c.side, screen), c.at)
        << c.launcher.x << "," << c.launcher.y << " side " << c.side;
  }
  // Without a screen area the docked place stands.
  EXPECT_EQ(DockedPosition({0, 40, 560, 480}, profiler, kDockLeft, wxRect()), wxPoint(-332, 40));
}

TEST(LauncherWindow, TheToolWindowsOpenDockedAndFollowTheLauncher) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  Display display;
  ASSERT_TRUE(display.ok);
  LauncherFake host;
  ASSERT_TRUE(host.script.Init());
  CDedicatedServerLauncher launcher(host);
  auto* dialog = new CDedicatedServerDlg(launcher);
  // Where both docked windows fit beside it on the 1024 x 768 screen.
  dialog->Move(340, 40);
  dialog->Show();
  Settle();
  auto open = [dialog](int which) {
    wxCommandEvent key(wxEVT_MENU, which);
    dialog->ProcessWindowEvent(key);
    Settle();
  };
  // Nothing exists until opened.
  EXPECT_EQ(OutputWindow(), nullptr);
  EXPECT_EQ(ProfilerWindow(), nullptr);
  const wxRect first = dialog->GetRect();

  // The output window opens below the launcher; without the profiler
  // window nothing follows the launcher.
  open(CDedicatedServerDlg::kOpenOutput);
  ASSERT_NE(OutputWindow(), nullptr);
  EXPECT_TRUE(OutputWindow()->IsShown());
  EXPECT_EQ(ProfilerWindow(), nullptr);
  dialog->Move(360, 60);
  Settle();
  EXPECT_EQ(OutputWindow()->GetPosition(), wxPoint(first.x, first.y + first.height));

  // With the profiler window both are docked, the profiler's top-right
  // corner at the launcher's top-left one, and both keep their sizes.
  open(CDedicatedServerDlg::kOpenProfiler);
  ASSERT_NE(ProfilerWindow(), nullptr);
  const wxSize outputSize = OutputWindow()->GetSize();
  const wxSize profilerSize = ProfilerWindow()->GetSize();
  wxRect at = dialog->GetRect();
  EXPECT_EQ(OutputWindow()->GetPosition(), wxPoint(at.x, at.y + at.height));
  EXPECT_EQ(ProfilerWindow()->GetPosition(), wxPoint(at.x - profilerSize.x, at.y));
  EXPECT_NE(ProfilerWindow()->ProfileText(), "txt");
  dialog->Move(350, 20);
  Settle();
  at = dialog->GetRect();
  EXPECT_EQ(at.GetPosition(), wxPoint(350, 20));
  EXPECT_EQ(OutputWindow()->GetPosition(), wxPoint(at.x, at.y + at.height));
  EXPECT_EQ(ProfilerWindow()->GetPosition(), wxPoint(at.x - profilerSize.x, at.y));
  EXPECT_EQ(OutputWindow()->GetSize(), outputSize);
  EXPECT_EQ(ProfilerWindow()->GetSize(), profilerSize);

  // At the screen's left edge the profiler window docks on the right, on
  // the screen (it stood at x = -332).
  dialog->Move(0, 20);
  Settle();
  at = dialog->GetRect();
  EXPECT_EQ(ProfilerWindow()->GetPosition(), wxPoint(at.x + at.width, at.y));
  EXPECT_EQ(OutputWindow()->GetPosition(), wxPoint(at.x, at.y + at.height));

  // Closing one only hides it; opening it again brings the same window.
  COutputDlg* output = OutputWindow();
  output->Close();
  Settle();
  EXPECT_EQ(OutputWindow(), output);
  EXPECT_FALSE(output->IsShown());
  open(CDedicatedServerDlg::kOpenOutput);
  EXPECT_EQ(OutputWindow(), output);
  EXPECT_TRUE(output->IsShown());
  DestroyToolWindows();
  EXPECT_EQ(OutputWindow(), nullptr);
  EXPECT_EQ(ProfilerWindow(), nullptr);
  Close(dialog);
  host.script.Release();
}

}  // namespace
