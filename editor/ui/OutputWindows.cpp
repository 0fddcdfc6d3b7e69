/*
 * Shows the engine's output and profiler text in wx, as panes that can be docked and as dialogs
 * that wrap the same panes. For output, COutputPane owns a text control, a COutputConsole and the
 * WxConsoleView between them: text goes to the console, which works on the control through the
 * view, while timer ticks and notices go back from the view to the console. The dialogs are kept
 * one of each behind weak references, and the functions at the end work out where they sit beside
 * another window.
 */
#include "editor/ui/OutputWindows.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include "editor/output/ProfilerText.h"

WxConsoleView::WxConsoleView(wxTextCtrl& text, COutputConsole& console)
    : text_(text), console_(console), timer_(this) {
  Bind(wxEVT_TIMER, &WxConsoleView::OnTimer, this);
  // Puts the view into the control's chain of event handlers. wx requires a pushed handler to be
  // removed before its window is destroyed, so the view must go before the control.
  text_.PushEventHandler(this);
}

WxConsoleView::~WxConsoleView() {
  timer_.Stop();
  text_.RemoveEventHandler(this);
}

void WxConsoleView::GetSelection(long& start, long& end) { text_.GetSelection(&start, &end); }

long WxConsoleView::GetCaret() { return text_.GetInsertionPoint(); }

long WxConsoleView::GetLength() { return text_.GetLastPosition(); }

// At least 1, because GetScroll divides by it.
long WxConsoleView::LineHeight() { return std::max(1, text_.GetCharHeight()); }

// Gives the scroll state as a scroll bar would, in lines. With 100 lines and 10 to a page, maximum
// is 99 and page is 10; if the last line is in sight, position is raised to at least 99 - 10 + 1 =
// 90, even when the hit test reports an earlier line.
void WxConsoleView::GetScroll(long& maximum, long& page, long& position) {
  // In lines: the last line, the lines a page shows, the first one shown.
  maximum = std::max(0, text_.GetNumberOfLines() - 1);
  page = std::max(1L, long(text_.GetClientSize().y) / LineHeight());
  position = GetFirstVisibleLine();
  // A control that shows its last line counts as scrolled to the end.
  if (text_.PositionToCoords(text_.GetLastPosition()).y < text_.GetClientSize().y)
    position = std::max(position, maximum - page + 1);
}

long WxConsoleView::GetFirstVisibleLine() {
  long column = 0, line = 0;
  // Asks which line lies just inside the top left corner; if the control cannot tell, the first
  // line is assumed.
  const wxTextCtrlHitTestResult hit = text_.HitTest(wxPoint(2, 2), &column, &line);
  return hit == wxTE_HT_UNKNOWN ? 0 : line;
}

void WxConsoleView::SetSelection(long start, long end) { text_.SetSelection(start, end); }

void WxConsoleView::InsertAtCaret(const std::string& text) {
  if (!text.empty()) text_.WriteText(wxString::FromUTF8(text));
}

void WxConsoleView::ScrollLines(long lines) {
  if (lines) text_.ScrollLines(int(lines));
}

void WxConsoleView::SetRedraw(bool) {
  // Nothing to switch: GTK draws the text once the program is idle again,
  // and a frozen multi-line control shows a stand-in buffer, against which
  // the positions, lines and scrolling asked for meanwhile go wrong.
}

void WxConsoleView::RemoveTextLimit() {
  // GTK's multi-line text has no limit (and refuses to be given one).
  if (text_.IsSingleLine()) text_.SetMaxLength(0);
}

void WxConsoleView::PostNotice() {
  // Safe from any thread: the call runs in the window thread's queue.
  CallAfter([this] { console_.OnNotice(); });
}

void WxConsoleView::StartTimer(unsigned milliseconds) { timer_.Start(int(milliseconds)); }

void WxConsoleView::StopTimer() { timer_.Stop(); }

void WxConsoleView::OnTimer(wxTimerEvent&) { console_.OnTimer(); }

COutputPane::COutputPane(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  text_ = new wxTextCtrl(this, 1198, "", wxDefaultPosition, wxDefaultSize,
                         wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text_, 1, wxEXPAND);
  SetSizer(sizer);
  // The view pushes itself onto the control, so the control has to exist first; the console gets
  // the view last.
  view_ = std::make_unique<WxConsoleView>(*text_, console_);
  console_.Attach(view_.get());
}

// The console lets go of the view before the view is deleted. Both happen here in the body, while
// the text control is still alive: wx deletes child windows later, in the base class destructor.
COutputPane::~COutputPane() {
  console_.Detach();
  view_.reset();
}

// Adds text and brings the end into view. The flush comes before ShowPosition, so that the last
// position already counts the new text.
void COutputPane::AddText(const char* text) {
  if (!text_ || !text) return;
  view_->SetRedraw(false);
  console_.AppendText(text, true);
  console_.Flush(true);
  text_->ShowPosition(text_->GetLastPosition());
  view_->SetRedraw(true);
}

COutputDlg::COutputDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Output", wxDefaultPosition, wxSize(648, 146),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  pane_ = new COutputPane(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(pane_, 1, wxEXPAND);
  SetSizer(sizer);
}

CProfilerPane::CProfilerPane(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  SetFont(wxFont(7, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Tahoma"));
  label_ = new wxStaticText(this, 1181, profileText_);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(label_, 1, wxEXPAND);
  SetSizer(sizer);
}

void CProfilerPane::RefreshText() {
  profileText_ = wxString::FromUTF8(ProfilerWindowText());
  label_->SetLabel(profileText_);
}

CProfilerDlg::CProfilerDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Profiler", wxDefaultPosition, wxSize(332, 682),
               wxDEFAULT_DIALOG_STYLE) {
  SetFont(wxFont(7, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Tahoma"));
  pane_ = new CProfilerPane(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(pane_, 1, wxEXPAND);
  SetSizer(sizer);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RefreshText(); });
  // The timer follows the window's visibility, so a hidden profiler costs no refreshes. The event
  // is skipped for the sake of other handlers.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    FollowShow();
  });
}

void CProfilerDlg::SetRefreshInterval(unsigned milliseconds) {
  interval_ = milliseconds;
  FollowShow();
}

// Keeps the timer going exactly while the dialog is shown and has an interval; 0 turns refreshing
// off. A timer already running is not started again, so repeated calls do not put off its next
// tick.
void CProfilerDlg::FollowShow() {
  if (interval_ && IsShown()) {
    if (!timer_.IsRunning()) timer_.Start(int(interval_));
  } else {
    timer_.Stop();
  }
}

namespace {

// The references become null by themselves when a dialog is destroyed, so the Open functions can
// tell that a new one is needed.
wxWeakRef<COutputDlg> gOutput;
wxWeakRef<CProfilerDlg> gProfiler;

void BringUp(wxDialog* dialog) {
  dialog->Show();
  dialog->Raise();
}

}  // namespace

COutputDlg* OutputWindow() { return gOutput.get(); }

CProfilerDlg* ProfilerWindow() { return gProfiler.get(); }

COutputDlg* OpenOutputWindow() {
  if (!gOutput) gOutput = new COutputDlg(nullptr);
  BringUp(gOutput);
  return gOutput;
}

CProfilerDlg* OpenProfilerWindow() {
  if (!gProfiler) {
    gProfiler = new CProfilerDlg(nullptr);
    gProfiler->SetRefreshInterval(1000);
  }
  // Brings the text up to date before the window appears, also when it was hidden and its timer
  // stood still.
  gProfiler->RefreshText();
  BringUp(gProfiler);
  return gProfiler;
}

void DestroyToolWindows() {
  // At once, not at the next idle time: the program may be past its loop.
  delete gOutput.get();
  delete gProfiler.get();
}

namespace {

// Moves a window's start into [low, high - length] as far as it fits; a
// window longer than the range starts at its low end.
int KeepInside(int start, int length, int low, int high) {
  // A window 332 wide that should start at 1800 in a range from 0 to 1920 is moved back to 1588.
  if (start + length > high) start = high - length;
  return start < low ? low : start;
}

}  // namespace

// The usable area of the display that holds the centre of the given window. A centre outside every
// display falls back to the first one; with no display at all the result is empty, and
// DockedPosition then does no clamping.
wxRect ScreenAreaOf(const wxRect& beside) {
  if (wxDisplay::GetCount() == 0) return wxRect();
  const int index =
      wxDisplay::GetFromPoint(wxPoint(beside.x + beside.width / 2, beside.y + beside.height / 2));
  return wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
}

// Tries the wanted side first and changes to the opposite one only if the window would leave the
// screen there and fits here. On a screen 1920 wide, a window 332 wide left of one at x 100 and
// 1024 wide would start at -232; right of it, it ends at 1456, so it starts at 1124. If neither
// side fits, it is pushed inside the screen and may overlap.
wxPoint DockedPosition(const wxRect& beside, const wxSize& size, DockSide side,
                       const wxRect& screen) {
  wxPoint at;
  if (side == kDockLeft) {
    at = wxPoint(beside.GetLeft() - size.x, beside.GetTop());
    if (at.x < screen.GetLeft() && beside.GetRight() + 1 + size.x <= screen.GetRight() + 1)
      at.x = beside.GetRight() + 1;
  } else {
    at = wxPoint(beside.GetLeft(), beside.GetBottom() + 1);
    if (at.y + size.y > screen.GetBottom() + 1 && beside.GetTop() - size.y >= screen.GetTop())
      at.y = beside.GetTop() - size.y;
  }
  if (screen.IsEmpty()) return at;
  at.x = KeepInside(at.x, size.x, screen.GetLeft(), screen.GetRight() + 1);
  at.y = KeepInside(at.y, size.y, screen.GetTop(), screen.GetBottom() + 1);
  return at;
}

// The profiler decides whether anything is docked: without it, the output window stays where it is
// as well.
void DockToolWindows(const wxRect& beside) {
  if (!gProfiler) return;
  const wxRect screen = ScreenAreaOf(beside);
  if (gOutput) gOutput->Move(DockedPosition(beside, gOutput->GetSize(), kDockBelow, screen));
  gProfiler->Move(DockedPosition(beside, gProfiler->GetSize(), kDockLeft, screen));
  if (gOutput) gOutput->Refresh();
  gProfiler->Refresh();
}
