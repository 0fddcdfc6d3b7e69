/*
 * Shows Lua values in four tree pages, and separately runs a splash window. The trees ask the
 * state function anew at each expansion or listing of globals, so no lua_State pointer is kept
 * here. The splash is tracked by one shared pointer, and its timer and an application-wide event
 * filter both end it through HideSplashScreen.
 */
#include "editor/ui/ScriptExplorer.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/eventfilter.h>

#include "editor/controls/ScriptListing.h"

CScriptExplorer::CScriptExplorer(wxWindow* parent, wxWindowID id,
                                 std::function<lua_State*()> state)
    : wxNotebook(parent, id), state_(std::move(state)) {
  static const char* const kTabs[] = {"Main", "Globals", "Locals", "Watch"};
  for (int i = 0; i < 4; ++i) {
    auto* page = new CTreeListCtrl(this, 1211 + i);
    page->SetName(wxString::Format("Sheet %d", 1211 + i));
    TreeListTree& tree = page->Tree();
    tree.AddColumn(0, "Name", kColumnAlignLeft, 150);
    tree.AddColumn(1, "Value", kColumnAlignLeft, 300);
    tree.expandCallback = [this](TreeListTree& t, TreeItem item) {
      ExpandScriptItem(state_ ? state_() : nullptr, t, item);
    };
    pages_[i] = page;
    AddPage(page, kTabs[i]);
  }
  FillScriptExplorerMain(pages_[0]->Tree());
  SetSelection(0);
  // Bound after the pages are added and the first is selected, so this setup does not reach
  // OnPageChanged.
  Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CScriptExplorer::OnPageChanged, this);
}

void CScriptExplorer::OnPageChanged(wxBookCtrlEvent& event) {
  if (event.GetSelection() == 1) {
    ListScriptGlobals(state_ ? state_() : nullptr, pages_[1]->Tree());
    pages_[1]->Refresh();
  }
  // Skip lets the notebook finish its own handling of the page change.
  event.Skip();
}

namespace {

CSplashWindow*& Instance() {
  static CSplashWindow* instance = nullptr;
  return instance;
}

// Keys and mouse buttons anywhere in the program end the splash, and are
// swallowed.
class SplashFilter : public wxEventFilter {
 public:
  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    const bool ends = type == wxEVT_KEY_DOWN || type == wxEVT_LEFT_DOWN ||
                      type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN;
    if (!ends || !Instance()) return Event_Skip;
    CSplashWindow* splash = Instance();
    // Hiding frees this very filter, so it has to wait until FilterEvent has returned.
    splash->CallAfter([splash] { splash->HideSplashScreen(); });
    return Event_Processed;
  }
};

}  // namespace

bool& CSplashWindow::Enabled() {
  static bool enabled = false;
  return enabled;
}

CSplashWindow* CSplashWindow::Current() { return Instance(); }

CSplashWindow::CSplashWindow(const wxBitmap& bitmap, wxWindow* parent)
    : wxFrame(parent, wxID_ANY, "", wxDefaultPosition, bitmap.GetSize(),
              wxBORDER_NONE | wxFRAME_NO_TASKBAR | (parent ? wxFRAME_FLOAT_ON_PARENT : 0)),
      bitmap_(bitmap),
      timer_(this) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetClientSize(bitmap.GetSize());
  Bind(wxEVT_PAINT, &CSplashWindow::OnPaint, this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { HideSplashScreen(); });
}

CSplashWindow::~CSplashWindow() {
  // wxWidgets keeps only a raw pointer to the filter, so a splash destroyed without
  // HideSplashScreen must still unregister it here.
  if (filter_) wxEvtHandler::RemoveFilter(filter_.get());
  if (Instance() == this) Instance() = nullptr;
}

bool CSplashWindow::ShowSplashScreen(const wxBitmap& bitmap, int timeoutMs, wxWindow* parent) {
  if (!Enabled() || Instance() || !bitmap.IsOk()) return false;
  auto* splash = new CSplashWindow(bitmap, parent);
  Instance() = splash;
  if (parent)
    splash->CentreOnParent();
  else
    splash->Centre();
  splash->Show();
  // Paints the picture at once, without waiting for the event loop.
  splash->Update();
  splash->filter_ = std::make_unique<SplashFilter>();
  wxEvtHandler::AddFilter(splash->filter_.get());
  // A timeout of -1 becomes 100 ms, 0 becomes 1 and 250 stays 250.
  splash->timer_.StartOnce(timeoutMs == -1 ? 100 : std::max(timeoutMs, 1));
  return true;
}

void CSplashWindow::HideSplashScreen() {
  // Several key presses and the timer can each ask for this; after the first call the shared
  // pointer no longer matches and the rest do nothing.
  if (Instance() != this) return;
  Instance() = nullptr;
  timer_.Stop();
  if (filter_) {
    wxEvtHandler::RemoveFilter(filter_.get());
    filter_.reset();
  }
  if (wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
    if (main != this) main->CallAfter([main] { main->Show(); });
  Destroy();
}

void CSplashWindow::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.DrawBitmap(bitmap_, 0, 0);
}
