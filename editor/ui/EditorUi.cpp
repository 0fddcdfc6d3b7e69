#include "editor/ui/EditorUi.h"

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/utils.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/MessageSink.h"
#include "core/system/window/WindowEmbedding.h"
#include "editor/game/HostLuaFunctions.h"
#include "editor/game/PlayFromEditor.h"
#include "editor/game/ScriptErrorReport.h"
#include "editor/host/HostShell.h"
#include "editor/host/StopSignals.h"
#include "editor/host/VexEditorApp.h"
#include "editor/ui/LauncherDialog.h"
#include "editor/ui/MainFrame.h"
#include "editor/ui/NativeView.h"
#include "editor/ui/OutputWindows.h"
#include "system/ORVSystem.h"

namespace {

// Messages posted to the main window (EDITOR.PostMessage): the message
// number as the event's id, wParam and lParam as its integers.
wxDEFINE_EVENT(EVT_HOST_MESSAGE, wxCommandEvent);

class WxShell : public HostShell {
 public:
  bool CreateMainFrame() override {
    frame = new CMainFrame(scripts, "config.ini");
    frame->Bind(EVT_HOST_MESSAGE, [](wxCommandEvent& event) {
      HandleMainWindowMessage(unsigned(event.GetId()), event.GetInt(), event.GetExtraLong());
    });
    wxTheApp->SetTopWindow(frame);
    return true;
  }
  bool ShowMainFrame() override {
    if (!frame || frame->IsShown()) return false;
    frame->Show();
    return true;
  }
  void PostClose() override {
    closing = true;
    wxTheApp->CallAfter([this] {
      // The frame's close ends the program; a hidden frame's destruction
      // does not end the loop by itself.
      if (frame) frame->Close(true);
      if (launcherWindow) launcherWindow->Hide();
      wxTheApp->ExitMainLoop();
    });
  }
  void PostMainWindowMessage(unsigned message, intptr_t w, intptr_t l) override {
    if (!frame) return;
    auto* event = new wxCommandEvent(EVT_HOST_MESSAGE, int(message));
    event->SetInt(int(w));
    event->SetExtraLong(long(l));
    frame->GetEventHandler()->QueueEvent(event);
  }
  MainFrameState GetMainFrameState() override {
    MainFrameState state;
    if (!frame) return state;
    state.exists = true;
    state.foreground = frame->IsActive();
    state.minimized = frame->IsIconized();
    state.hostsViews = engineInView;
    state.hasActiveChild = frame->Views() && frame->Views()->GetCurrentPage() != nullptr;
    return state;
  }
  ChildView ActiveChildView() override {
    if (!frame || !frame->IsShown()) return {};
    return frame->ActiveViewWindow();
  }
  void SetEngineInView(bool in) override { engineInView = in; }
  bool HasDisplay() override { return true; }
  bool ShowLauncher(CDedicatedServerLauncher& launcher) override {
    auto* dialog = new CDedicatedServerDlg(launcher);
    launcherWindow = dialog;
    wxTheApp->SetTopWindow(dialog);
    GetHostLuaSettings().console = dialog;
    dialog->Show();
    return true;
  }

  EngineFrameScripts scripts;
  wxWeakRef<CMainFrame> frame;
  wxWeakRef<wxDialog> launcherWindow;
  bool engineInView = false;
  // Set once the close is asked for: no more engine passes, and the idle
  // handler stops asking for more idle time (wxGTK keeps calling it
  // without returning to its loop while more is asked and no event waits,
  // so the loop's end would never be seen).
  bool closing = false;
};

// A box: the text, an icon when the flags ask for one, and its buttons in
// the order Windows gives them (Abort, Retry, Ignore; OK, Cancel; Yes, No),
// the first the default; each answers with its own value, Escape with the
// last one's. Made at once, so that its window can be a dialog of the
// game's window before it shows (wx's message dialogs make theirs only when
// shown, with a parent of wx's choice).
class BoxDialog : public wxDialog {
 public:
  // What the box needs beside its text: the window's title bar and borders,
  // the margins and the row of buttons (device-independent pixels).
  static constexpr int kBoxFrameHeight = 140;

  BoxDialog(const char* text, const char* caption, unsigned flags, uint64_t owner) {
    long style = wxDEFAULT_DIALOG_STYLE;
    if (flags & kMsgTopMost) style |= wxSTAY_ON_TOP;
    if (owner) style |= wxDIALOG_NO_PARENT;
    Create(nullptr, wxID_ANY, wxString::FromUTF8(caption ? caption : ""), wxDefaultPosition,
           wxDefaultSize, style);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    const wxArtID icon = (flags & 0x70) == kMsgIconError     ? wxART_ERROR
                         : (flags & 0x70) == kMsgIconWarning ? wxART_WARNING
                         : (flags & 0x70) == kMsgIconInfo    ? wxART_INFORMATION
                         : (flags & 0x70) == kMsgIconQuestion ? wxART_QUESTION
                                                             : wxArtID();
    if (!icon.empty())
      body->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(icon, wxART_MESSAGE_BOX)),
                0, wxALL, 10);
    // The text scrolls where it is taller than the screen leaves room for,
    // so the buttons stay on the screen.
    auto* scroller = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxVSCROLL);
    auto* label = new wxStaticText(scroller, wxID_ANY, wxString::FromUTF8(text ? text : ""));
    label->Wrap(FromDIP(560));
    auto* scrolled = new wxBoxSizer(wxVERTICAL);
    scrolled->Add(label, 1, wxEXPAND);
    scroller->SetSizer(scrolled);
    scroller->SetScrollRate(0, FromDIP(16));
    const wxSize textSize = label->GetBestSize();
    const int display = wxDisplay::GetFromPoint(wxGetMousePosition());
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0 : unsigned(display)).GetClientArea();
    const int room = std::max(screen.height - FromDIP(kBoxFrameHeight), FromDIP(100));
    const bool scrolls = textSize.y > room;
    scroller->SetMinSize(wxSize(textSize.x + (scrolls ? wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) : 0),
                                std::min(textSize.y, room)));
    body->Add(scroller, 1, wxALL | wxEXPAND, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    for (const Button& button : Buttons(flags & 0xF)) {
      const int id = int(wxID_HIGHEST) + button.answer;
      auto* control = new wxButton(this, id, button.label);
      control->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); });
      if (row->GetItemCount() == 1) control->SetDefault();
      row->Add(control, 0, wxLEFT, 6);
      SetEscapeId(id);
    }
    auto* all = new wxBoxSizer(wxVERTICAL);
    // Wide enough for its caption.
    all->SetMinSize(FromDIP(wxSize(320, -1)));
    all->Add(body, 1, wxEXPAND);
    all->Add(row, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(all);
    CentreOnScreen();
    if (owner) MakeDialogOf(this, owner);
  }

  // The box's answer (a MessageBoxAnswer).
  int Answer(int shown) const {
    const int answer = shown - int(wxID_HIGHEST);
    return answer >= kAnswerOk && answer <= kAnswerNo ? answer : kAnswerCancel;
  }

 private:
  struct Button {
    int answer;
    const char* label;
  };
  static std::vector<Button> Buttons(unsigned kind) {
    switch (kind) {
      case kMsgOkCancel:
        return {{kAnswerOk, "OK"}, {kAnswerCancel, "Cancel"}};
      case kMsgAbortRetryIgnore:
        return {{kAnswerAbort, "&Abort"}, {kAnswerRetry, "&Retry"}, {kAnswerIgnore, "&Ignore"}};
      case kMsgYesNo:
        return {{kAnswerYes, "&Yes"}, {kAnswerNo, "&No"}};
      default:
        return {{kAnswerOk, "OK"}};
    }
  }
};

// Boxes as wx dialogs, except where no one can answer them: those become
// lines in the log (the default sink). A box shown is logged too, so the
// terminal and the log file keep what it said. Once the program is told to
// stop (StopSignals.h) no one will answer either: a box is not shown, and
// one that is up is closed (StopWatch), each answering as the log does. A
// box shows at most kMaxBoxTextBytes of its text, in whole lines, and
// scrolls a text taller than the screen.
class WxMessageSink : public MessageSink {
 public:
  static constexpr size_t kMaxBoxTextBytes = 8 * 1024;

  explicit WxMessageSink(MessageSink* log) : log_(log) {}
  int Show(const char* text, const char* caption, unsigned flags) override {
    return ShowLogged(text, "", caption, flags);
  }
  // The line in the log leaves the box's note out.
  int ShowWithBoxNote(const char* text, const char* boxNote, const char* caption,
                      unsigned flags) override {
    return ShowLogged(text, boxNote, caption, flags);
  }

 private:
  int ShowLogged(const char* text, const char* boxNote, const char* caption, unsigned flags) {
    const int logged = log_->ShowWithBoxNote(text, boxNote, caption, flags);
    if (BoxesGoToTheLog() || StopSignalled()) return logged;
    // The box shows the start of a long text (the log has it whole): one
    // of thousands of lines took the box seconds to build.
    const std::string whole =
        CutRecordText(text ? text : "", kMaxBoxTextBytes) + (boxNote ? boxNote : "");
    text = whole.c_str();
    // A box raised during play is the game window's: the window manager
    // puts it in front of that window (kept above the others) and gives it
    // the keyboard, where as the editor frame's dialog (wx's choice of a
    // parent) it stayed behind that window, unfocused. And the pointer,
    // which relative mode keeps in the game's window, is let go.
    BoxDialog box(text, caption, flags, WindowSystemId(PlayersWindow()));
    MouseLetGo mouse;
    const int shown = box.ShowModal();
    if (StopSignalled()) return logged;
    return box.Answer(shown);
  }

  MessageSink* log_;
};

class EditorWxApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// A stop (SIGTERM, SIGINT) reaches a program that waits in a modal loop or
// has no engine to tick: the signal's handler only sets a flag, which the
// idle pass reads while an engine runs. The watch looks at the flag a few
// times a second from whatever loop runs (the main one, a box's, a
// dialog's): it closes every modal dialog, so the pass or the start-up that
// opened it goes on to the close, and asks the main window to close when
// no engine's pass will.
class StopWatch : public wxTimer {
 public:
  explicit StopWatch(WxShell& shell) : shell_(shell) { Start(kPeriodMs); }
  void Notify() override {
    if (!StopSignalled()) return;
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
        dialog->EndModal(wxID_CANCEL);
    wxEventLoopBase* main = wxTheApp->GetMainLoop();
    if (!GEngine && !shell_.closing && main && main->IsRunning()) shell_.PostClose();
  }

 private:
  static constexpr int kPeriodMs = 100;
  WxShell& shell_;
};

}  // namespace

bool RunWithWindows(CVexEditorApp& host, int argc, char** argv, int& exitCode) {
  // wx sees only the program's name: the host's options are not its own.
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  auto* app = new EditorWxApp;
  wxApp::SetInstance(app);
  if (!wxEntryStart(wxArgc, wxArgv)) return false;  // deletes the application object
  app->CallOnInit();
  WxShell shell;
  MessageSink* log = SetMessageSink(nullptr);
  WxMessageSink sink(log);
  SetMessageSink(&sink);
  app->Bind(wxEVT_IDLE, [&host, &shell](wxIdleEvent& event) {
    if (!shell.closing && host.OnIdle() && !shell.closing) event.RequestMore();
  });
  StopWatch stopWatch(shell);
  // A close asked for during the start-up (a stop, the scripts' Exit) has
  // no loop to end: the loop does not start.
  if (host.InitInstance(argc, argv, shell) && !shell.closing) app->OnRun();
  stopWatch.Stop();
  exitCode = host.ExitInstance();
  SetMessageSink(log);
  if (shell.frame) shell.frame->Destroy();
  if (shell.launcherWindow) {
    if (GetHostLuaSettings().console == static_cast<CDedicatedServerDlg*>(shell.launcherWindow.get()))
      GetHostLuaSettings().console = nullptr;
    shell.launcherWindow->Destroy();
  }
  DestroyToolWindows();
  app->OnExit();
  wxEntryCleanup();
  return true;
}
