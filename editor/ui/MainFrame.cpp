/*
 * Builds the editor's main window out of constant item tables, which become menus and tool bars
 * and also fill commandIds_, the set of ids the frame answers for. A menu or tool event has its wx
 * id turned back into a command id, is checked against that set and goes to commands_; the update
 * pass follows the same route to grey and tick items. The commands call back into the frame for
 * dialogs, views, panes and output text. Panes are looked up by name in aui_, which lays them out
 * on Update. Engine log lines arrive through a listener that the constructor installs last and the
 * destructor removes first.
 */
#include "editor/ui/MainFrame.h"

#include <wx/accel.h>
#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/menu.h>

#include <set>

#include "core/script/Script.h"
#include "core/system/diagnostics/LogListener.h"
#include "editor/frame/FrameCommandIds.h"
#include "editor/host/VexEditorApp.h"
#include "editor/ui/EditorDialogs.h"
#include "editor/ui/EditorPanes.h"
#include "editor/ui/NativeView.h"
#include "editor/ui/OutputWindows.h"
#include "editor/ui/ScriptExplorer.h"
#include "input/system/InputSystem.h"
#include "platform/files/DiskFiles.h"
#include "platform/registry/RegistryFile.h"
#include "system/EngineGame.h"
#include "system/ORVSystem.h"

using namespace frame_cmd;

namespace {

// A menu as a list of items: an id with its text, a separator (id 0), or
// a submenu (id -1, its items up to the closing entry of id -2).
struct Item {
  // A positive command id, or one of the three markers below.
  int id;
  // In a menu, wx reads what follows the tab as the item's shortcut. Separators and closing
  // entries have no text, so code that reads it must test the id first.
  const char* text;
};
// The markers are zero or negative so that Remember can leave them out with a single test for ids
// above zero.
constexpr int kSeparator = 0, kSubmenu = -1, kEnd = -2;

const Item kFileMenu[] = {
    {kNewProject, "&Create New Project\tCtrl+N"}, {kLoadLevel, "&Load Level"},
    {kSaveLevelProperties, "&Save Level Properties"}, {kSaveLevelAndObjects, "Save Level and Objects"},
    {kSaveAllAs, "Save All &As..."}, {kCloseLevel, "&Close Level"}, {kSeparator, nullptr},
    {kScriptCommand, "Script C&ommand\tCtrl+L"}, {kExtractGameData, "Extract Game Data"},
    {kSeparator, nullptr}, {kExit, "E&xit"}};
// Each submenu is closed before the next one opens, as MakeMenu keeps track of one level of
// nesting.
const Item kObjectsMenu[] = {
    {kNewObject, "New Object\tCtrl+O"}, {kResetSelectedObject, "Reset Selected Object"},
    {kSaveSelectedObject, "Save Selected Object"}, {kSeparator, nullptr},
    {kSubmenu, "Lights and Environments"}, {kScaleLights, "Scale"}, {kSaveLights, "Save All"},
    {kEnd, nullptr}, {kSubmenu, "Areas"}, {kSaveAreas, "Save All"}, {kEnd, nullptr},
    {kSubmenu, "Items"}, {kScaleItems, "Scale"}, {kSaveItems, "Save All"}, {kEnd, nullptr},
    {kSubmenu, "Sounds"}, {kSaveSounds, "Save All"}, {kEnd, nullptr}};
const Item kScriptsMenu[] = {{kToggleBreakpoint, "Toggle Breakpoint\tF9"},
                             {kStepOver, "Step Over\tF10"},
                             {kStepInto, "Step Into\tF11"},
                             {kClearBreakpoints, "Clear All Breakpoints"}};
// Many of these ids appear in kPathTools as well, so the menu item and the button run the same
// command and get the same state on the update pass.
const Item kPathfindingMenu[] = {
    {kShowWaypoints, "Edit &Way Points"}, {kShowFloors, "Edit &Floors"},
    {kUsePathfinder2, "Use the Second Pathfinder"}, {kSeparator, nullptr},
    {kLoadMap, "&Load Map"}, {kLoadMapWithoutPortals, "Load Map Without Portals"},
    {kMergeMap, "&Merge Map"}, {kSaveMap, "&Save Map"},
    {kImportOldWaypoints, "&Import Old Waypoints"}, {kSeparator, nullptr},
    {kSubmenu, "&Way Points"}, {kSelectAll, "Select All"},
    {kSelectOutsideZone, "Select Outside of Current Zone"},
    {kSelectNotConnected, "Select Not Connected to Anything in Current Room"},
    {kInvertSelection, "Invert Selection"}, {kUnselectAll, "&Unselect All"},
    {kConnectSelected, "&Connect/Disconnect Selected\tCtrl+D"},
    {kDeleteSelected, "&Delete Selected\tCtrl+X"},
    {kMoveSelectedToZone, "Move Selected To The Zone They're In"},
    {kSetForAllMonsters, "Set Selected as for All Monsters"},
    {kSetForSmallMonsters, "Set Selected as for Small Monsters Only"}, {kEnd, nullptr},
    {kPrepareFloors, "&Prepare Floors"}, {kPreparePortalNodes, "Prepare Portal &Nodes"},
    {kGenerateWaypoints, "Generate Way Points from Floors"},
    {kLevelWithFloors, "Level Waypoints with Floors"}, {kScaleContents, "Scale Contents"},
    {kCleanStructures, "Clean Structures"}, {kFindPath, "&Find Path\tCtrl+F"}};
// An item may stand here without a pane behind it: the status bar and Properties have no case in
// PaneOf, so OnUpdate greys them out.
const Item kViewMenu[] = {
    {kStandardBar, "Standard Bar"}, {kStatusBar, "&Status Bar"}, {kSeparator, nullptr},
    {kGameObjectsPane, "Game Objects"}, {kPropertiesPane, "Properties"},
    {kTemplatesPane, "Templates"}, {kEntitiesPane, "Entities"}, {kOutputPane, "Output"},
    {kProfilerPane, "Profiler"}, {kWatchPane, "Watch Bar"},
    {kScriptExplorerPane, "S&cript Explorer"}, {kEmitterEditorPane, "Emitter Editor"},
    {kParticleEditorPane, "ParticleFX Editor"}, {kSeparator, nullptr},
    {kSubmenu, "View &Modes"}, {kModeVisibility, "Visibility"}, {kModeTextures, "Textures"},
    {kModeLightmaps, "Lightmaps"}, {kModeWireframe, "Wireframe"}, {kModeModels, "Models"},
    {kModeZones, "Zones"}, {kModeBoxes, "Boxes"}, {kModeVolumetrics, "Volumetrics"},
    {kModeMonsterSight, "Monster Sight"}, {kModePhysicalModel, "Physical Model"},
    {kModeHavokPrimitives, "Havok Primitives"}, {kEnd, nullptr}};
const Item kWindowMenu[] = {{kNewView, "&New View"}};
const Item kHelpMenu[] = {{kAbout, "&About VexEditor..."}};

// The tool bars: the standard bar's buttons, then the pathfinding bar's,
// with their status texts as labels.
const Item kStandardTools[] = {
    {kStartLevel, "Start Level"}, {kPauseLevel, "Pause Level"},
    {kLaunchGameMode, "Launch GameMode"}, {kNewView, "New View"},
    {kFullScreen, "Switch to Fullscreen"}, {kReloadObjects, "Reload Level Objects"},
    {kReloadScripts, "Reload Level Objects and All Scripts"},
    {kReloadAll, "Reload Level Objects, All Scripts and Map"},
    {kReloadTextures, "Reload Textures"}, {kReloadTemplates, "Reload Templates"},
    {kEditTweaks, "Edit Tweaks"}, {kApplyTweaks, "Apply Tweaks"},
    {kFileSystemMonitor, "File System Monitor"},
    {kDisableScripts, "Disable Scripts"}, {kDisableAudio, "Disable Audio"},
    {kDisableDataCache, "Disable Data Cache"}, {kShowJoints, "Show or Hide Joints"},
    {kEditAreas, "Edit Areas"}, {kEditLights, "Edit Lights"}, {kEditSounds, "Edit Sounds"},
    {kEditBillboards, "Edit Billboards and Decals"},
    {kEditAcoustics, "Edit Acoustic Environments"}};
// A tool bar table must hold commands only. MakeBar adds each entry as a button without looking
// for separators or submenus, and draws the button from the entry's text, which therefore must not
// be null.
const Item kPathTools[] = {
    {kShowWaypoints, "Show or hide way points"}, {kShowFloors, "Show or hide floors"},
    {kUsePathfinder2, "If selected, new waypoints are shown"}, {kLoadMap, "Load Map"},
    {kSaveMap, "Save Map"}, {kPrepareFloors, "Prepare Floors"},
    {kGenerateWaypoints, "Generate Way Points from Floors"},
    {kPreparePortalNodes, "Prepare Portal Nodes"}, {kSelectAll, "Select All"},
    {kUnselectAll, "Unselect All"},
    {kSelectFloorsByArea, "Select/Unselect Floors Higher or Lower then ..."},
    {kSelectOnFloors, "Select Waypoints on Selected Floors"},
    {kUnselectOnFloors, "Unselect Waypoints on Selected Floors"},
    {kSetFromSelected, "Set current set from selected waypoints"},
    {kNewSetFromSelected, "Make new set from selected waypoints"},
    {kExpandSet, "Expand current set"}, {kContractSet, "Contract current set"},
    {kValidateSets, "Validate sets consistency and divide if needed"},
    {kMergeSets, "Merge sets with selected waypoints"},
    {kMoveToCurrentSet, "Move selected waypoints to current set"},
    {kSelectAllInSet, "Select all in current set"},
    {kUnselectAllInSet, "Unselect all in current set"},
    {kViewMore, "View more waypoints/floors"}, {kViewLess, "View less waypoints/floors"},
    {kDrawDisabledSets, "Draw Disabled Waypoint Sets"}, {kEnableAllSets, "Enable All Sets"},
    {kDisableAllSets, "Disable All Sets"}, {kCopySelected, "Copy Selected Waypoints"},
    {kDeleteSelected, "Delete Selected"}, {kUndoDisplacement, "Undo Last Displacement"},
    {kConnectSelected, "Connect/Disconnect Selected"},
    {kDisconnectSelected, "Disconnect Selected Waypoints"},
    {kConnectInDistance, "Connect/Disconnect Selected Waypoints in Distance ..."},
    {kRemoveCollidingConnections,
     "Remove Connections Coliding with Geometry in Selected Waypoints"},
    {kGenerateAutomatic, "Generate Automatic Structures"},
    {kMergeClose, "Merge Close Waypoints"}, {kRandomizeSets, "Randomize Sets"}};

// Adds a table's command ids to the set and leaves out its markers. An id found in several tables,
// such as kNewView in the Window menu and on the standard bar, is simply held once.
template <size_t N>
void Remember(const Item (&items)[N], std::set<int>& ids) {
  for (const Item& item : items)
    if (item.id > 0) ids.insert(item.id);
}

// Turns a table into a menu in one pass, with current as the menu being filled. In kObjectsMenu,
// "Lights and Environments" makes a new current and keeps the top menu as parent; Scale and Save
// All go into the new one; the closing entry hangs it under the top menu, which becomes current
// again before "Areas" opens. A closing entry without an open submenu would use a null parent.
template <size_t N>
wxMenu* MakeMenu(const Item (&items)[N]) {
  auto* top = new wxMenu;
  wxMenu* current = top;
  // Null except while a submenu is being filled. A submenu opened inside another would overwrite
  // it and lose the way back to the top.
  wxMenu* parent = nullptr;
  wxString submenuTitle;
  for (const Item& item : items) {
    if (item.id == kSeparator) {
      current->AppendSeparator();
    } else if (item.id == kSubmenu) {
      parent = current;
      current = new wxMenu;
      // Kept until the closing entry, since the submenu is attached with its title only after it
      // has been filled.
      submenuTitle = item.text;
    } else if (item.id == kEnd) {
      // From here the parent menu owns the submenu and deletes it with itself.
      parent->AppendSubMenu(current, submenuTitle);
      current = parent;
      parent = nullptr;
    } else if (CMainFrameCommands::Checkable(item.id)) {
      // The kind of item is fixed when it is made, and wx can tick only a check item. OnUpdate
      // asks the same Checkable before it sets a command's tick, so the two agree.
      current->AppendCheckItem(CMainFrame::MenuId(item.id), item.text);
    } else {
      current->Append(CMainFrame::MenuId(item.id), item.text);
    }
  }
  return top;
}

// A 16-pixel button picture: a filled square with the label's first letter,
// coloured by the bar it is on.
wxBitmap ToolPicture(const char* label, const wxColour& colour) {
  wxBitmap picture(16, 16);
  wxMemoryDC dc(picture);
  dc.SetBackground(wxBrush(colour));
  dc.Clear();
  dc.SetTextForeground(*wxWHITE);
  dc.SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
  // Several buttons on a bar share a letter ("Start Level" and "Switch to Fullscreen" both show
  // S), so the status text is what tells them apart.
  const wxString letter = wxString(label).Left(1);
  const wxSize size = dc.GetTextExtent(letter);
  // Centres the letter in the square: one 7 pixels wide and 12 high is drawn at (4, 2).
  dc.DrawText(letter, (16 - size.x) / 2, (16 - size.y) / 2);
  // A bitmap must be released from the memory DC before it is used elsewhere, so this comes before
  // the return.
  dc.SelectObject(wxNullBitmap);
  return picture;
}

// Makes a bar with one button per entry. The text serves as label, source of the picture and help
// text, and checkable commands become toggle buttons to match their menu items.
template <size_t N>
wxAuiToolBar* MakeBar(wxWindow* parent, const Item (&items)[N], const wxColour& colour) {
  // With the overflow style, buttons that do not fit the bar's width stay reachable from a
  // drop-down at its end.
  auto* bar = new wxAuiToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_OVERFLOW);
  for (const Item& item : items)
    bar->AddTool(CMainFrame::MenuId(item.id), item.text, ToolPicture(item.text, colour), item.text,
                 CMainFrameCommands::Checkable(item.id) ? wxITEM_CHECK : wxITEM_NORMAL);
  // wxAUI works out the bar's size and button positions here, so it has to follow the last
  // AddTool.
  bar->Realize();
  return bar;
}

// The engine's log lines, printed on any thread, reach the output pane on
// the frame's own: each is queued to the frame (wx's queue takes events
// from any thread; the frame drops what is still queued when it goes).
class PaneLog : public LogListener {
 public:
  // Holds the frame by reference, so the listener must be out of use before the frame goes; the
  // frame's destructor sees to that.
  explicit PaneLog(CMainFrame& frame) : frame_(frame) {}
  void LogLine(const std::string& line) override {
    // The text is copied into the queued call because the caller's string need not live until the
    // call runs. The frame's address is captured instead of this, so a queued line does not depend
    // on the listener still existing. The newline makes each log call a line of its own in the
    // pane.
    frame_.CallAfter([frame = &frame_, text = line + "\n"] { frame->Output(text); });
  }

 private:
  CMainFrame& frame_;
};

// The names tie AddPane in the Build methods to the lookup in PaneOf. Both must use the same
// constant, or the View menu item finds no pane and is disabled.
constexpr const char* kOutputName = "output";
constexpr const char* kProfilerName = "profiler";
constexpr const char* kExplorerName = "explorer";
constexpr const char* kObjectsName = "objects";
constexpr const char* kStandardName = "standard";
constexpr const char* kPathName = "pathfinding";

}  // namespace

// Sets the frame up in a fixed order: docking manager, menus, bars and panes, then event handlers,
// and at the end the hooks through which outside code reaches the frame. By the time a log line
// can be queued, the output pane exists.
CMainFrame::CMainFrame(FrameScripts& scripts, const std::string& cfgFile)
    : wxFrame(nullptr, wxID_ANY, "VexEditor 1.6.0", wxDefaultPosition, wxSize(1024, 768)),
      commands_(scripts, *this, cfgFile),
      profilerTimer_(this) {
  // The manager has to know its frame before the Build methods add panes to it.
  aui_.SetManagedWindow(this);
  BuildMenus();
  BuildToolBars();
  BuildPanes();
  // AddPane only records a pane; this one call places all of them together.
  aui_.Update();
  wxAcceleratorEntry keys[] = {
      {wxACCEL_CTRL, 'Z', MenuId(kUndo)},
      {wxACCEL_ALT, WXK_BACK, MenuId(kUndo)},
      {wxACCEL_SHIFT, WXK_F6, MenuId(kNextPane)},
  };
  SetAcceleratorTable(wxAcceleratorTable(int(std::size(keys)), keys));
  // Bound without an id, so it receives every menu event that gets as far as the frame. OnCommand
  // must therefore pass on the ones that are not its own.
  Bind(wxEVT_MENU, &CMainFrame::OnCommand, this);
  Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdate, this);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  Bind(wxEVT_ACTIVATE, &CMainFrame::OnActivate, this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    // Rebuilding the profiler text is skipped while the pane is closed or hidden; the timer keeps
    // ticking, so it is fresh again within a second of being shown.
    if (profiler_ && profiler_->IsShownOnScreen()) profiler_->RefreshText();
  });
  profilerTimer_.Start(1000);
  SetActiveFrameCommands(&commands_);
  paneLog_ = std::make_unique<PaneLog>(*this);
  // The listener found here is remembered so that the destructor can put it back.
  previousLog_ = SetLogListener(paneLog_.get());
}

CMainFrame::~CMainFrame() {
  // Once this returns no line is queued to the frame any more.
  if (LogListener* now = SetLogListener(previousLog_); now != paneLog_.get()) SetLogListener(now);
  // Cleared only while it still points at this frame's commands, so that another frame's commands
  // stay active.
  if (ActiveFrameCommands() == &commands_) SetActiveFrameCommands(nullptr);
  profilerTimer_.Stop();
  // The manager hooks into the frame's event handling and must let go before the wxFrame base is
  // destroyed.
  aui_.UnInit();
}

// Collects the ids of menus and tool bars in one place, then builds the menus. The order of the
// Append calls is the order on the menu bar.
void CMainFrame::BuildMenus() {
  auto* bar = new wxMenuBar;
  Remember(kFileMenu, commandIds_);
  Remember(kObjectsMenu, commandIds_);
  Remember(kScriptsMenu, commandIds_);
  Remember(kPathfindingMenu, commandIds_);
  Remember(kViewMenu, commandIds_);
  Remember(kWindowMenu, commandIds_);
  Remember(kHelpMenu, commandIds_);
  // Some commands, such as kExpandSet, exist only as buttons. Without the two bar tables in the
  // set, OnCommand would pass their clicks on unhandled.
  Remember(kStandardTools, commandIds_);
  Remember(kPathTools, commandIds_);
  bar->Append(MakeMenu(kFileMenu), "&File");
  bar->Append(MakeMenu(kObjectsMenu), "&Objects");
  bar->Append(MakeMenu(kScriptsMenu), "&Scripts");
  bar->Append(MakeMenu(kPathfindingMenu), "&Pathfinding");
  bar->Append(MakeMenu(kViewMenu), "&View");
  bar->Append(MakeMenu(kWindowMenu), "&Window");
  bar->Append(MakeMenu(kHelpMenu), "&Help");
  SetMenuBar(bar);
}

// Makes the two bars, told apart by blue and green buttons, and docks them at the top in rows 0
// and 1, so they start one above the other.
void CMainFrame::BuildToolBars() {
  standardBar_ = MakeBar(this, kStandardTools, wxColour(40, 90, 160));
  pathBar_ = MakeBar(this, kPathTools, wxColour(40, 130, 60));
  aui_.AddPane(standardBar_, wxAuiPaneInfo().Name(kStandardName).Caption("Standard Bar")
                                 .ToolbarPane().Top().Row(0));
  aui_.AddPane(pathBar_, wxAuiPaneInfo().Name(kPathName).Caption("Pathfinding")
                             .ToolbarPane().Top().Row(1));
}

// Creates the docked windows and registers each with the manager. The notebook comes first because
// NewView puts its page into it.
void CMainFrame::BuildPanes() {
  views_ = new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS);
  aui_.AddPane(views_, wxAuiPaneInfo().Name("views").CenterPane());
  // A view that goes takes the engine's window with it unless it is handed
  // back first; the host puts it into the next active view.
  views_->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, [](wxAuiNotebookEvent& event) {
    TakeEngineWindowOutOfViews(false);
    // Lets the notebook carry on and close the page.
    event.Skip();
  });

  // The editor starts with one view open, already selected.
  NewView();
  output_ = new COutputPane(this);
  aui_.AddPane(output_, wxAuiPaneInfo().Name(kOutputName).Caption("Output").Bottom()
                            .BestSize(648, 146).MinSize(200, 80));
  profiler_ = new CProfilerPane(this);
  // Fills the text now, as the timer's first tick comes only a second after the constructor starts
  // it.
  profiler_->RefreshText();
  aui_.AddPane(profiler_, wxAuiPaneInfo().Name(kProfilerName).Caption("Profiler").Right()
                              .BestSize(240, 400));
  // The explorer is given a function rather than a state, so each time it calls it, it gets the
  // script state GScript holds at that moment.
  auto* explorer = new CScriptExplorer(this, wxID_ANY, [] { return GScript.GetState(); });
  aui_.AddPane(explorer, wxAuiPaneInfo().Name(kExplorerName).Caption("Script Explorer").Left()
                             .BestSize(260, 400));
  // Registered but hidden at the start; the Game Objects item shows it through TogglePane.
  auto* objects = new CObjectPane(this, wxID_ANY);
  aui_.AddPane(objects, wxAuiPaneInfo().Name(kObjectsName).Caption("Game Objects").Left()
                            .BestSize(260, 300).Hide());
}

wxAuiPaneInfo* CMainFrame::PaneOf(int id) {
  const char* name = nullptr;
  switch (id) {
    case kOutputPane: name = kOutputName; break;
    case kProfilerPane: name = kProfilerName; break;
    case kScriptExplorerPane: name = kExplorerName; break;
    case kGameObjectsPane: name = kObjectsName; break;
    case kStandardBar: name = kStandardName; break;
    default: return nullptr;
  }
  // GetPane answers an unknown name with an empty record, not with null, hence the IsOk test. A
  // valid result is the manager's own record: changes made through the pointer take effect at the
  // next aui_.Update().
  wxAuiPaneInfo& pane = aui_.GetPane(name);
  return pane.IsOk() ? &pane : nullptr;
}

// Runs the command behind a menu item or button. The wx id is first turned back into the command
// id: 2767 becomes 32767 (0x7fff), while ids up to 253 stay as they are.
void CMainFrame::OnCommand(wxCommandEvent& event) {
  const int id = CommandOf(event.GetId());
  // Not an item of the tables, so the event is left to other handlers.
  if (!commandIds_.count(id)) {
    event.Skip();
    return;
  }
  // Showing and hiding the standard bar concerns only the frame, so it is done here without asking
  // commands_.
  if (id == kStandardBar) {
    TogglePane(id);
    return;
  }
  // When the commands do not handle the id, the event goes on as if the frame had not seen it.
  if (!commands_.Execute(id)) event.Skip();
}

// Called by wx again and again to refresh items and buttons, so it only reads state. Pane items
// get theirs from the docking manager, the rest from the commands.
void CMainFrame::OnUpdate(wxUpdateUIEvent& event) {
  const int id = CommandOf(event.GetId());
  if (!commandIds_.count(id)) {
    event.Skip();
    return;
  }
  // The range test treats each id from kPropertiesPane to kProfilerPane as a pane. A command that
  // is not a pane must not be numbered between them, or it would be disabled here.
  if (id == kStandardBar || id == kStatusBar ||
      (id >= kPropertiesPane && id <= kProfilerPane)) {
    // Panes without a window (and the status bar, which the frame has
    // not) are disabled.
    const wxAuiPaneInfo* pane = PaneOf(id);
    event.Enable(pane != nullptr);
    event.Check(pane && pane->IsShown());
    return;
  }
  const CommandState state = commands_.State(id);
  event.Enable(state.enabled);
  if (CMainFrameCommands::Checkable(id)) event.Check(state.checked);
}

// Flips a pane's visibility. An id without a pane does nothing, and the change shows only once
// Update lays the frame out again.
void CMainFrame::TogglePane(int id) {
  if (wxAuiPaneInfo* pane = PaneOf(id)) {
    pane->Show(!pane->IsShown());
    aui_.Update();
  }
}

bool CMainFrame::PaneShown(int id) {
  const wxAuiPaneInfo* pane = PaneOf(id);
  return pane && pane->IsShown();
}

// Saves the settings and lets the close go ahead. A failed save is only reported in the output
// pane and does not keep the window open.
void CMainFrame::OnClose(wxCloseEvent& event) {
  TakeEngineWindowOutOfViews(false);
  if (!commands_.SaveProfile(registry::DefaultPath()))
    Output("The editor's settings could not be written\n");
  // The default handler then destroys the frame; without the skip, it would stay open.
  event.Skip();
}

// Runs when the frame loses activation as well as when it gains it, since the event's direction is
// not looked at. The pointers are tested because the window can be activated while there is no
// engine, game or input.
void CMainFrame::OnActivate(wxActivateEvent& event) {
  if (GEngine && GEngine->game && GEngine->input) GEngine->input->Reset();
  event.Skip();
}

// Shows the prompt's value for editing. The new value is stored only on OK, so after a cancel the
// prompt is unchanged and the result is false; AskConnect and AskFloors keep to the same rule.
bool CMainFrame::AskValue(ValuePrompt& prompt) {
  CGenerateWaypointsDlg dialog(wxString::FromUTF8(prompt.caption), wxString::FromUTF8(prompt.label),
                               prompt.value, this);
  if (dialog.ShowModal() != wxID_OK) return false;
  prompt.value = dialog.value;
  return true;
}

bool CMainFrame::AskConnect(ConnectChoice& choice) {
  CConnectWayPointsDlg dialog(choice.minDistance, choice.maxDistance, choice.connect,
                              choice.disconnect, this);
  if (dialog.ShowModal() != wxID_OK) return false;
  // The braces fill ConnectChoice by position, so the values must follow the order of its members.
  choice = {dialog.minDistance, dialog.maxDistance, dialog.connect, dialog.disconnect};
  return true;
}

bool CMainFrame::AskFloors(FloorChoice& choice) {
  CSelectFloorsDlg dialog(choice.select, choice.lower, choice.area, this);
  if (dialog.ShowModal() != wxID_OK) return false;
  // The area comes first here but last in the dialog's constructor above; the values follow the
  // order of FloorChoice's members, and the two lists must not be matched to each other.
  choice = {dialog.area, dialog.select, dialog.lower};
  return true;
}

bool CMainFrame::AskScriptCommand(std::string& text) {
  // Made on first use and then kept, unlike the other dialogs, which live on the stack for one
  // call. As a child of the frame it is deleted by wx along with it, so the destructor does not
  // mention it.
  if (!scriptDialog_) scriptDialog_ = new CSetValueDlg(this, "LUA Script Command:");
  scriptDialog_->value = text;
  if (scriptDialog_->ShowModal() != wxID_OK) return false;
  text = scriptDialog_->value;
  return true;
}

// Returns the chosen path in UTF-8, or an empty string when the user cancels. second picks the
// *.wps filter over *.wpm. Saving asks before it replaces a file, and loading accepts only one
// that exists.
std::string CMainFrame::AskWalkMapFile(bool save, bool second) {
  const wxString filter = second ? "New WalkMap Files (*.wps)|*.wps" : "WalkMap Files (*.wpm)|*.wpm";
  const long style = save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
  wxFileDialog dialog(this, save ? "Save Map" : "Load Map", wxString::FromUTF8(WalkMapFolder()), "",
                      filter, style);
  if (dialog.ShowModal() != wxID_OK) return {};
  return dialog.GetPath().utf8_string();
}

std::string CMainFrame::WalkMapFolder() {
  // A folder the dialog cannot find makes it open somewhere else (GTK's
  // last folder), where a saved map is then lost to the game.
  std::string folder = "../Data/Maps";
  std::string found;
  return disk::Resolve(folder, found) ? found : folder;
}

void CMainFrame::SaveLevelAs(const std::string& caption) {
  CSaveLevelDlg dialog(this, wxString::FromUTF8(caption));
  dialog.ShowModal();
}

void CMainFrame::ShowFileSystem() {
  FileSystemDlg dialog(this);
  dialog.ShowModal();
}

// Adds a page to the notebook and selects it, which makes it the view ActiveViewWindow reports.
void CMainFrame::NewView() {
  auto* view = new wxWindow(views_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  view->SetBackgroundColour(*wxBLACK);
  // Clicking a view gives it the keyboard.
  view->Bind(wxEVT_LEFT_DOWN, [view](wxMouseEvent& event) {
    view->SetFocus();
    // The click is passed on, so taking the focus does not swallow it.
    event.Skip();
  });
  view->Bind(wxEVT_RIGHT_DOWN, [view](wxMouseEvent& event) {
    view->SetFocus();
    event.Skip();
  });
  // The counter goes up before use and does not come down when a view closes. After View 1 and
  // View 2, closing one still makes the next View 3, so no title comes up twice.
  views_->AddPage(view, wxString::Format("View %d", ++viewCount_), true);
}

// Close sends the same event as the window's close button, so OnClose runs and the settings are
// saved on this way out too.
void CMainFrame::CloseProgram() { Close(); }

HostShell::ChildView CMainFrame::ActiveViewWindow() {
  wxWindow* page = views_ ? views_->GetCurrentPage() : nullptr;
  // No page is left once the views are all closed, and one that is not on screen cannot show the
  // engine's picture; both give the all-zero result.
  if (!page || !page->IsShownOnScreen()) return {};
  const uint64_t native = NativeXWindow(page);
  if (!native) return {};
  const wxSize size = page->GetClientSize();
  return {native, size.x, size.y};
}

void CMainFrame::Output(const std::string& text) {
  // Text that arrives before BuildPanes has made the pane is dropped.
  if (output_) output_->AddText(text.c_str());
}

// Walks the menus depth first and joins the labels with bars, so Scale under Lights and
// Environments ends in "Lights and Environments|Scale". A submenu gives no line of its own, only a
// prefix for its items. A null bar gives an empty text.
std::string CMainFrame::DescribeMenus(wxMenuBar* bar) {
  std::string text;
  if (!bar) return text;
  // A local struct with a static function, because the walk has to call itself by name for
  // submenus.
  struct Walk {
    static void Menu(wxMenu* menu, const std::string& path, std::string& out) {
      for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        // Cuts the shortcut off: "New Object\tCtrl+O" becomes "New Object".
        const std::string label = item->GetItemLabel().BeforeFirst('\t').utf8_string();
        if (item->IsSubMenu())
          Menu(item->GetSubMenu(), path + label + "|", out);
        else
          out += path + label + "\n";
      }
    }
  };
  for (size_t i = 0; i < bar->GetMenuCount(); ++i)
    Walk::Menu(bar->GetMenu(i), bar->GetMenuLabel(i).utf8_string() + "|", text);
  return text;
}
