#pragma once
// The host's two tool windows: the output window (a read-only multi-line
// text control fed through a console control and its stream buffer) and
// the profiler window (the engine profiler's text and the network byte
// counters). The host keeps one of each for the whole run
// (HostToolWindows); the dedicated-server launcher opens them and keeps
// them docked beside itself.
//
// WxConsoleView is the console control's view of a wxTextCtrl: it sits in
// the control's chain of event handlers (pushed by Attach, removed by
// Detach from wherever it is in the chain, so handlers pushed after it keep
// working), takes the notice and the flush timer on the window's thread and
// freezes the control while text goes in out of the reader's view.

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <memory>

#include "editor/output/OutputConsole.h"
#include "editor/output/OutputStreamBuf.h"

class WxConsoleView : public wxEvtHandler, public ConsoleView {
 public:
  WxConsoleView(wxTextCtrl& text, COutputConsole& console);
  ~WxConsoleView() override;

  void GetSelection(long& start, long& end) override;
  long GetCaret() override;
  long GetLength() override;
  void GetScroll(long& maximum, long& page, long& position) override;
  long GetFirstVisibleLine() override;
  void SetSelection(long start, long end) override;
  void InsertAtCaret(const std::string& text) override;
  void ScrollLines(long lines) override;
  void SetRedraw(bool on) override;
  void RemoveTextLimit() override;
  void PostNotice() override;
  void StartTimer(unsigned milliseconds) override;
  void StopTimer() override;

 private:
  void OnTimer(wxTimerEvent&);
  long LineHeight();

  wxTextCtrl& text_;
  COutputConsole& console_;
  wxTimer timer_;
};

// The output window's contents: the text control, its console and stream
// buffer. Docked in the editor's frame, or filling COutputDlg.
class COutputPane : public wxPanel {
 public:
  explicit COutputPane(wxWindow* parent);
  ~COutputPane() override;
  // Appends text (line feeds as they are) and scrolls to its end.
  void AddText(const char* text);
  COutputConsole& Console() { return console_; }
  std::streambuf& Stream() { return stream_; }
  wxTextCtrl* Text() { return text_; }

 private:
  COutputConsole console_{nullptr, 500};
  COutputStreamBuf stream_{console_};
  wxTextCtrl* text_ = nullptr;
  std::unique_ptr<WxConsoleView> view_;
};

class COutputDlg : public wxDialog {
 public:
  explicit COutputDlg(wxWindow* parent);
  // Appends text (line feeds as they are) and scrolls to its end; nothing
  // before the window exists.
  void AddText(const char* text) { pane_->AddText(text); }
  COutputConsole& Console() { return pane_->Console(); }
  std::streambuf& Stream() { return pane_->Stream(); }
  wxTextCtrl* Text() { return pane_->Text(); }

 private:
  COutputPane* pane_ = nullptr;
};

// The profiler window's contents: the text, refreshed by whoever shows it.
class CProfilerPane : public wxPanel {
 public:
  explicit CProfilerPane(wxWindow* parent);
  void RefreshText();
  wxString ProfileText() const { return profileText_; }

 private:
  wxString profileText_ = "txt";
  wxStaticText* label_ = nullptr;
};

class CProfilerDlg : public wxDialog {
 public:
  explicit CProfilerDlg(wxWindow* parent);
  // The timer's work: the text refreshed from the engine.
  void RefreshText() { pane_->RefreshText(); }
  wxString ProfileText() const { return pane_->ProfileText(); }
  // While shown, the text is refreshed at this interval (0: never).
  void SetRefreshInterval(unsigned milliseconds);

 private:
  void FollowShow();
  CProfilerPane* pane_ = nullptr;
  wxTimer timer_{this};
  unsigned interval_ = 0;
};

// The host's tool windows. Each window is made the first time it is opened
// and lives until DestroyToolWindows at the program's end; closing one only
// hides it.
COutputDlg* OutputWindow();    // null until opened
CProfilerDlg* ProfilerWindow();  // null until opened
// Makes the window when there is none, shows it and brings it up. The
// profiler window refreshes its text every second while shown.
COutputDlg* OpenOutputWindow();
CProfilerDlg* OpenProfilerWindow();
void DestroyToolWindows();
// Docks the tool windows beside a window's rectangle, keeping their sizes:
// the output window's top-left corner at the rectangle's bottom-left one,
// the profiler window's top-right corner at the rectangle's top-left one,
// each kept on the rectangle's screen (DockedPosition). Nothing while the
// profiler window does not exist.
void DockToolWindows(const wxRect& beside);

// Where a docked window of the size goes beside the rectangle on a screen
// area: left of it (its top-right corner at the rectangle's top-left), or
// to its right when the screen has no room on the left; below it (its
// top-left corner at the rectangle's bottom-left), or above it when the
// screen has no room below; then moved onto the screen as far as it fits.
// An empty screen area keeps the docked place as it is.
enum DockSide { kDockLeft, kDockBelow };
// The screen area the rectangle is on (its centre's display, else the
// first one); empty without a display.
wxRect ScreenAreaOf(const wxRect& beside);
wxPoint DockedPosition(const wxRect& beside, const wxSize& size, DockSide side,
                       const wxRect& screen);
